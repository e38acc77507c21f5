// The playground: the editor on the left, the play in the middle, the story map on the right.
import { EditorView, keymap, lineNumbers, highlightActiveLine, drawSelection } from '@codemirror/view';
import { EditorState, EditorSelection } from '@codemirror/state';
import { defaultKeymap, history, historyKeymap, indentWithTab, toggleComment } from '@codemirror/commands';
import { bracketMatching, indentOnInput } from '@codemirror/language';
import { closeBrackets, closeBracketsKeymap } from '@codemirror/autocomplete';
import { linter, lintGutter, setDiagnostics } from '@codemirror/lint';
import { loadVorlane } from 'vorlane';
import wasmBytes from 'vorlane/vorlane.wasm';
import { vorlane as vorlaneLanguage } from './language.js';
import { storyMapDot } from './story_map.js';
import { fragmentFor, sourceFrom } from './share.js';
import { examples } from './examples.js';

const $ = (id) => document.getElementById(id);
const saveKey = 'vorlane-playground:save';
const checkDelay = 250;

// What the page knows, for the tests and the curious.
const playground = { checks: [], ready: false };
window.playground = playground;

// ---- The library: one instance checks as you type (reset before each check, so nothing piles up),
// another plays.

let printSink = () => {};
const printMark = '\u0002';
async function startLibrary() {
  const module = await WebAssembly.compile(wasmBytes);
  const checker = await loadVorlane({ wasm: module, stdout: null, stderr: null });
  const player = await loadVorlane({ wasm: module, stdout: (text) => printSink(text), stderr: (text) => printSink(text) });
  return { checker, player };
}

// ---- Positions: the library counts lines from 1 and columns from 1 in UTF-8 bytes.

function offsetOf(doc, line, column) {
  if (line < 1) return 0;
  if (line > doc.lines) return doc.length;
  const docLine = doc.line(line);
  let bytes = column - 1;
  let offset = 0;
  const text = docLine.text;
  while (bytes > 0 && offset < text.length) {
    const code = text.codePointAt(offset);
    bytes -= code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
    offset += code >= 0x10000 ? 2 : 1;
  }
  return docLine.from + offset;
}

// ---- Checking

let lastCheck = null;

function check(view) {
  const source = view.state.doc.toString();
  const startTale = chosenTale(null);
  let script;
  if (lastCheck !== null && lastCheck.source === source && lastCheck.startTale === startTale) {
    script = lastCheck.script; // the linter's first run, or a change that changed nothing
  } else {
    const started = performance.now();
    library.checker.reset();
    script = library.checker.compile(source, { file: 'script.vl', check: { startTale } });
    playground.checks.push(performance.now() - started);
    if (playground.checks.length > 200) playground.checks.shift();
    lastCheck = { source, startTale, script };
  }
  const doc = view.state.doc;
  const diagnostics = script.diagnostics.map((record) => {
    const from = offsetOf(doc, record.line, record.column);
    let to = offsetOf(doc, record.endLine, record.endColumn);
    if (to <= from) to = Math.min(doc.length, from + 1);
    const message = record.hint ? `${record.message} (${record.hint})` : record.message;
    return { from, to, severity: record.severity, message, source: record.code, record };
  });
  showProblems(script.diagnostics);
  showTales(script.tales);
  showMap(script);
  return diagnostics;
}

let shownProblems = '';

function showProblems(records) {
  const list = $('problems');
  // The same problems again leave the list as it is (and a click on it where it was).
  const key = JSON.stringify(records);
  if (key === shownProblems) return;
  shownProblems = key;
  list.replaceChildren(...records.map((record) => {
    const item = document.createElement('li');
    item.className = record.severity;
    item.tabIndex = 0;
    item.textContent = `${record.line}:${record.column} ${record.message}`;
    if (record.hint) item.title = record.hint;
    const go = () => moveCursor(offsetOf(editor.state.doc, record.line, record.column));
    item.addEventListener('click', go);
    item.addEventListener('keydown', (event) => { if (event.key === 'Enter') go(); });
    return item;
  }));
  const errors = records.filter((record) => record.severity === 'error').length;
  $('problem-count').textContent = records.length === 0 ? '(none)' : `(${errors} errors, ${records.length - errors} warnings)`;
}

function moveCursor(offset) {
  editor.dispatch({ selection: EditorSelection.cursor(offset), scrollIntoView: true });
  editor.focus();
}

// The tale the picker names, else main, else the first tale.
function chosenTale(tales) {
  const picked = $('tale').value;
  if (tales === null) return picked || 'main';
  if (tales.includes(picked)) return picked;
  if (tales.includes('main')) return 'main';
  return tales[0] ?? 'main';
}

function showTales(tales) {
  const picker = $('tale');
  if (tales.length === 0) tales = [picker.value || 'main']; // a broken script: the last choice stays
  const keep = chosenTale(tales);
  const names = [...picker.options].map((option) => option.value);
  if (names.join('\n') !== tales.join('\n')) {
    picker.replaceChildren(...tales.map((name) => new Option(name, name)));
  }
  picker.value = keep;
}

// ---- The story map, drawn with Graphviz loaded when first needed.

let viz = null;
let drawnDot = '';
let currentTale = null;

function loadViz() {
  if (viz === null) {
    viz = new Promise((resolve, reject) => {
      const script = document.createElement('script');
      script.src = 'viz.js';
      script.onload = () => window.VorlaneViz.instance().then(resolve, reject);
      script.onerror = () => reject(new Error('the map drawer did not load'));
      document.head.append(script);
    });
  }
  return viz;
}

async function showMap(script) {
  const map = $('map');
  if (script.outline.tales.length === 0 && !script.ok) {
    // A broken script keeps the last map; a page opened on one says when it will have one.
    if (drawnDot === '') map.textContent = 'The map is drawn once the script has no errors.';
    return;
  }
  const dot = storyMapDot(script.outline, { start: chosenTale(script.tales) });
  if (dot === drawnDot) return;
  drawnDot = dot;
  const graphviz = await loadViz();
  if (dot !== drawnDot) return;
  try {
    const started = performance.now();
    const svg = graphviz.renderSVGElement(dot);
    playground.mapTime = performance.now() - started;
    for (const node of svg.querySelectorAll('g.node')) {
      const name = node.querySelector('title')?.textContent ?? '';
      node.dataset.tale = name;
      node.setAttribute('role', 'button');
      node.setAttribute('aria-label', `tale ${name}`);
      node.addEventListener('click', () => goToTale(name));
    }
    map.replaceChildren(svg);
    markTale(currentTale);
  } catch (error) {
    const note = document.createElement('p');
    note.className = 'map-error';
    note.textContent = `The map could not be drawn: ${error.message}`;
    map.replaceChildren(note);
  }
  playground.mapDrawn = dot;
}

// Puts the cursor on the tale's declaration.
function goToTale(name) {
  const doc = editor.state.doc;
  const pattern = new RegExp(`^([^"]*?)\\btale\\s+${name.replace(/[^A-Za-z0-9_]/g, '')}\\b`);
  for (let number = 1; number <= doc.lines; number += 1) {
    const line = doc.line(number);
    const found = pattern.exec(line.text);
    if (found && !found[1].includes('//')) {
      moveCursor(line.from + line.text.indexOf('tale', found[1].length));
      return;
    }
  }
}

function markTale(name) {
  currentTale = name;
  for (const node of $('map').querySelectorAll('g.node')) {
    const current = node.dataset.tale === name;
    node.classList.toggle('current', current);
    if (current) node.setAttribute('aria-current', 'step');
    else node.removeAttribute('aria-current');
  }
}

// ---- Playing

let story = null;
let playTale = 'main';
let playSource = ''; // the text the story was compiled from
let playRun = 0;
let clock = 0; // seconds of the simulated clock
let running = []; // background actions: { event, ends }
let skipNextLine = false;
let skipNextAwait = false;
let pausedOnce = false;
let traceText = '';
let printText = '';

const showValue = (value) => (typeof value === 'string' ? JSON.stringify(value) : String(value));
const callText = (name, args) => `${name}(${args.map(showValue).join(', ')})`;
const secondsOf = (event) => event.seconds ?? event.duration / 1e6;
const showSeconds = (seconds) => `${Number(seconds.toFixed(3))} s`;

function note(text) {
  const item = document.createElement('li');
  item.textContent = text;
  item.dataset.clock = String(clock);
  $('notes').append(item);
  scrollToEnd($('notes'));
}

// Keeps a list scrolled to its newest child, once a frame however many children came.
const toScroll = new Set();
function scrollToEnd(element) {
  if (toScroll.size === 0) {
    requestAnimationFrame(() => {
      for (const list of toScroll) list.scrollTop = list.scrollHeight;
      toScroll.clear();
    });
  }
  toScroll.add(element);
}

function setClock(seconds) {
  clock = seconds;
  $('clock').textContent = showSeconds(clock);
}

// What the library writes while playing: the script's `print` (each of its lines starts with the
// print mark) becomes a note; the rest is the trace, shown when asked for.
printSink = (text) => {
  const lines = (printText + text).split('\n');
  printText = lines.pop();
  // A line the library never ends (its notes on lines passed have none) is cut into pieces.
  if (printText.length > mostTrace && !printText.includes(printMark)) {
    lines.push(printText);
    printText = '';
  }
  for (const line of lines) {
    const mark = line.indexOf(printMark);
    if (mark >= 0) {
      if (mark > 0) trace(line.slice(0, mark));
      note(`[print] ${line.slice(mark + 1).trimEnd()}`);
    } else {
      trace(line);
    }
  }
  if ($('trace').checked) scheduleTrace();
};

let traceScheduled = false;
function scheduleTrace() {
  if (traceScheduled) return;
  traceScheduled = true;
  requestAnimationFrame(() => {
    traceScheduled = false;
    showTrace();
  });
}

// The trace keeps its last stretch only, shown or not (ticking "trace" shows what came before).
const mostTrace = 200000;
function trace(line) {
  traceText += `${line}\n`;
  if (traceText.length > 2 * mostTrace) traceText = traceText.slice(-mostTrace);
}

// The trace so far, with the line the library has begun and not ended yet.
function showTrace() {
  const output = $('trace-output');
  output.hidden = !$('trace').checked;
  output.textContent = output.hidden ? '' : traceText + printText.split(printMark)[0];
}

// A line's or an option's tags, each with its `#`, after its text.
function tagsElement(tags) {
  const element = document.createElement('span');
  element.className = 'tags';
  element.textContent = ` ${tags.map((tag) => `#${tag}`).join(' ')}`;
  return element;
}

function addLine(text, tags = []) {
  const line = document.createElement('div');
  line.dataset.text = text;
  line.dataset.tags = tags.join(' ');
  const colon = text.indexOf(': ');
  if (colon > 0) {
    const speaker = document.createElement('span');
    speaker.className = 'speaker';
    speaker.textContent = text.slice(0, colon);
    line.append(speaker, text.slice(colon));
  } else {
    line.textContent = text;
  }
  if (tags.length > 0) line.append(tagsElement(tags));
  $('log').append(line);
  scrollToEnd($('log'));
}

const taleOfLine = (id) => id.slice(0, id.lastIndexOf('.'));

// Lets simulated time pass: in real time, unless waits are skipped (the switch is read as time goes).
async function pass(seconds, run) {
  const target = clock + seconds;
  while (clock < target) {
    if (run !== playRun) return;
    if ($('skip-waits').checked) break;
    await new Promise((resolve) => setTimeout(resolve, 50));
    setClock(Math.min(target, clock + 0.05));
    finishDue(run);
  }
  setClock(target);
  finishDue(run);
}

function finishDue(run) {
  if (run !== playRun) return;
  running.sort((a, b) => a.ends - b.ends);
  while (running.length > 0 && running[0].ends <= clock + 1e-9) {
    const { event } = running.shift();
    if (story.running.includes(event)) story.finish(event);
    note(`[${event.actor}] ${event.name} ends`);
  }
}

function showOptions(event) {
  const group = $('options');
  const honour = $('honour').checked;
  // Honouring conditions, a once-only option already taken is left out (the others keep their
  // numbers); an option whose condition is false is greyed out.
  const shown = event.options.filter((option) => !(honour && option.once && !option.available));
  group.replaceChildren(...shown.map((option) => {
    const button = document.createElement('button');
    button.type = 'button';
    button.textContent = `${option.index + 1}. ${option.text}`;
    if (option.tags.length > 0) button.append(tagsElement(option.tags));
    button.dataset.option = String(option.index + 1);
    button.disabled = honour && !option.available;
    button.addEventListener('click', () => choose(option.index));
    return button;
  }));
}

function choose(index) {
  if (story === null || story.ended) return;
  const line = story.current;
  if (line === null || line.type !== 'line' || index >= line.options.length) return;
  if ($('honour').checked && !line.options[index].available) return;
  $('options').replaceChildren();
  note(`> ${index + 1}`);
  story.choose(index);
  run(playRun);
}

// An await: the player answers in the answer box, with a number when the answer is written as one,
// else with the text as typed; an empty answer answers nothing (the script receives 0), as in
// `vorlane play`.
function askAnswer(event) {
  $('answer-prompt').textContent = `${callText(event.name ?? '?', event.args)} waits for an answer`;
  $('answer').value = '';
  $('answer-form').hidden = false;
  $('answer').focus();
}

// A number as `vorlane play` reads an answer: a sign, digits with a fraction and an exponent.
const numberAnswer = /^[+]?-?([0-9]+\.?[0-9]*|\.[0-9]+)([eE][+-]?[0-9]+)?$/;
// What typed text answers: its number when it reads as one, else the text as typed.
const answerValue = (typed) => {
  const text = typed.trim();
  const number = numberAnswer.test(text) ? Number(text.replace(/^\+/, '')) : NaN;
  return Number.isFinite(number) ? number : typed;
};

function sendAnswer() {
  if (story === null || story.ended || story.current?.type !== 'await') return;
  const typed = $('answer').value;
  $('answer-form').hidden = true;
  try {
    if (typed.trim() === '') {
      note('> (no answer)');
      story.advance();
    } else {
      const value = answerValue(typed);
      note(`> ${showValue(value)}`);
      story.answer(value);
    }
  } catch (error) {
    note(`[stopped] ${error.message}`);
    return;
  }
  run(playRun);
}

// A play gives the page back now and then, so that a tale that loops leaves it usable (Play and
// Restart stop it), and stops after this many shown lines.
const eventsBetweenBreaths = 200;
const mostLines = 5000;
const statementsPerStep = 20000;

async function run(current) {
  try {
    let events = 0;
    while (current === playRun) {
      events += 1;
      if (events % eventsBetweenBreaths === 0) {
        await new Promise((resolve) => setTimeout(resolve, 0));
        if (current !== playRun) return;
      }
      if ($('log').children.length >= mostLines) {
        note(`[stopped] ${mostLines} lines shown: the play stops here (Restart plays it again)`);
        $('options').replaceChildren();
        return;
      }
      const event = story.next();
      switch (event.type) {
        case 'line': {
          const tale = taleOfLine(event.id);
          markTale(tale);
          if (skipNextLine) skipNextLine = false;
          else addLine(`${event.speaker}: ${event.text}`, event.tags);
          if (event.options.length > 0) {
            showOptions(event);
            return;
          }
          break;
        }
        case 'call':
          note(`[call] ${callText(event.name ?? '?', event.args)}`);
          break;
        case 'await':
          if (skipNextAwait) skipNextAwait = false;
          else note(`[await] ${callText(event.name ?? '?', event.args)}`);
          askAnswer(event);
          return;
        case 'action': {
          const seconds = secondsOf(event);
          const actor = event.actor ?? '?';
          if (event.mode === 'instant') {
            note(`[${actor}] ${callText(event.name, event.args)}`);
          } else if (event.mode === 'synchronous') {
            note(`[${actor}] ${callText(event.name, event.args)} for ${showSeconds(seconds)}`);
            await pass(seconds, current);
          } else {
            note(`[${actor}] ${callText(event.name, event.args)} starts, ${showSeconds(seconds)} in the background`);
            running.push({ event, ends: clock + seconds });
          }
          break;
        }
        case 'wait':
          note(`[wait ${showSeconds(secondsOf(event))}]`);
          await pass(secondsOf(event), current);
          break;
        case 'join': {
          note('[join]');
          const last = running.reduce((latest, action) => Math.max(latest, action.ends), clock);
          await pass(last - clock, current);
          break;
        }
        case 'pause':
          // The step ran its statement bound: the tale goes on after the page has had its turn.
          if (!pausedOnce) note(`[pause] ${statementsPerStep} statements in one step; the tale goes on`);
          pausedOnce = true;
          await new Promise((resolve) => setTimeout(resolve, 0));
          break;
        case 'end':
          note('[end]');
          $('options').replaceChildren();
          return;
        default:
          break;
      }
    }
  } catch (error) {
    if (current === playRun) note(`[stopped] ${error.message}`);
  }
}

function resetPlay() {
  playRun += 1;
  story = null;
  running = [];
  skipNextLine = false;
  skipNextAwait = false;
  pausedOnce = false;
  traceText = '';
  printText = '';
  setClock(0);
  $('log').replaceChildren();
  $('options').replaceChildren();
  $('answer-form').hidden = true;
  $('notes').replaceChildren();
  showTrace();
}

// Compiles the editor's text in the playing instance; null (with a note) when it cannot be played.
function compileForPlay(source) {
  library.player.reset();
  const script = library.player.compile(source, { file: 'script.vl', printPrefix: printMark, maximumStatementsPerStep: statementsPerStep });
  if (!script.ok) {
    const first = script.errors[0];
    note(first ? `The script has errors: ${first.line}:${first.column} ${first.message}` : 'The script has errors.');
    return null;
  }
  return script;
}

function startPlay(tale) {
  resetPlay();
  const source = editor.state.doc.toString();
  const script = compileForPlay(source);
  if (script === null) return;
  playTale = tale;
  playSource = source;
  try {
    story = script.start(tale, { conditions: $('honour').checked ? 'honour' : 'offer' });
  } catch (error) {
    note(`[stopped] ${error.message}`);
    return;
  }
  markTale(tale);
  run(playRun);
}

function save() {
  if (story === null) {
    setStatus('Nothing to save: play first.');
    return;
  }
  const saved = {
    source: playSource,
    tale: playTale,
    state: story.save(),
    lines: [...$('log').children].map((line) => ({ text: line.dataset.text, tags: line.dataset.tags })),
    notes: [...$('notes').children].map((item) => item.textContent),
    clock,
    standingOnLine: story.current?.type === 'line',
    standingOnAwait: story.current?.type === 'await',
    honour: $('honour').checked,
  };
  localStorage.setItem(saveKey, JSON.stringify(saved));
  setStatus('Saved in this browser.');
}

function load() {
  const text = localStorage.getItem(saveKey);
  if (text === null) {
    setStatus('Nothing saved in this browser yet.');
    return;
  }
  const saved = JSON.parse(text);
  if (editor.state.doc.toString() !== saved.source) {
    editor.dispatch({ changes: { from: 0, to: editor.state.doc.length, insert: saved.source } });
  }
  resetPlay();
  $('honour').checked = saved.honour;
  const script = compileForPlay(saved.source);
  if (script === null) return;
  try {
    story = script.load(saved.state, { conditions: saved.honour ? 'honour' : 'offer' });
  } catch (error) {
    note(`[stopped] ${error.message}`);
    return;
  }
  playSource = saved.source;
  playTale = saved.tale;
  // Saves of earlier pages keep each line as its text.
  for (const line of saved.lines) {
    if (typeof line === 'string') addLine(line);
    else addLine(line.text, line.tags ? line.tags.split(' ') : []);
  }
  for (const text of saved.notes) note(text);
  setClock(saved.clock);
  skipNextLine = saved.standingOnLine;
  skipNextAwait = saved.standingOnAwait === true;
  setStatus('Loaded.');
  run(playRun);
}

function setStatus(text) {
  $('status').textContent = text;
}

// ---- Sharing and examples

async function share() {
  const fragment = await fragmentFor(editor.state.doc.toString());
  const link = `${location.href.split('#')[0]}${fragment}`;
  window.history.replaceState(null, '', fragment);
  const field = $('share-link');
  field.hidden = false;
  field.value = link;
  field.select();
  try {
    await navigator.clipboard.writeText(link);
    setStatus('Link copied.');
  } catch {
    setStatus('Link in the address bar.');
  }
}

function setSource(source) {
  editor.dispatch({ changes: { from: 0, to: editor.state.doc.length, insert: source }, selection: EditorSelection.cursor(0) });
}

async function sourceOfAddress() {
  try {
    return await sourceFrom(location.hash);
  } catch {
    setStatus('The link is damaged: its script could not be read.');
    return null;
  }
}

// ---- The page

let library = null;
let editor = null;

async function main() {
  library = await startLibrary();
  const initial = (await sourceOfAddress()) ?? examples[0].source;
  const picker = $('examples');
  for (const example of examples) picker.append(new Option(example.name, example.name));
  picker.addEventListener('change', () => {
    const example = examples.find((entry) => entry.name === picker.value);
    if (example) setSource(example.source);
  });

  editor = new EditorView({
    parent: $('editor'),
    state: EditorState.create({
      doc: initial,
      extensions: [
        lineNumbers(),
        history(),
        drawSelection(),
        highlightActiveLine(),
        indentOnInput(),
        bracketMatching(),
        closeBrackets(),
        vorlaneLanguage(),
        lintGutter(),
        linter((view) => check(view), { delay: checkDelay }),
        keymap.of([...closeBracketsKeymap, ...defaultKeymap, ...historyKeymap, indentWithTab, { key: 'Mod-/', run: toggleComment }]),
      ],
    }),
  });
  playground.editor = editor;
  // The first check at once rather than after the linter's delay.
  editor.dispatch(setDiagnostics(editor.state, check(editor)));

  $('play').addEventListener('click', () => startPlay(chosenTale(lastCheck?.script.tales ?? [])));
  $('restart').addEventListener('click', () => startPlay(playTale));
  $('save').addEventListener('click', save);
  $('load').addEventListener('click', load);
  $('share').addEventListener('click', share);
  $('answer-form').addEventListener('submit', (event) => {
    event.preventDefault();
    sendAnswer();
  });
  // Another start tale: the map and the checker's reachable tales start there.
  $('tale').addEventListener('change', () => editor.dispatch(setDiagnostics(editor.state, check(editor))));
  $('trace').addEventListener('change', showTrace);
  window.addEventListener('hashchange', async () => {
    const source = await sourceOfAddress();
    if (source !== null && source !== editor.state.doc.toString()) setSource(source);
  });
  // Number keys choose an option, except while typing in the editor or a field.
  document.addEventListener('keydown', (event) => {
    if (event.ctrlKey || event.metaKey || event.altKey) return;
    if (!/^[1-9]$/.test(event.key)) return;
    const target = event.target;
    if (target instanceof Element && target.closest('.cm-editor, input, select, textarea')) return;
    // The option of that number: a hidden one keeps its number.
    const button = $('options').querySelector(`button[data-option="${event.key}"]`);
    if (button && !button.disabled) {
      event.preventDefault();
      button.click();
    }
  });
  playground.ready = true;
  document.body.dataset.ready = 'true';
}

main().catch((error) => {
  setStatus(`The playground could not start: ${error.message}`);
  throw error;
});
