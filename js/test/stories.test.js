// The second layer as a web developer uses it: compiling with records, events, choices, globals, host
// functions, saved states, line ids and the string table.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { loadVorlane, VorlaneError } from '../src/index.js';
import { playThrough, summary } from './support/summary.js';

const example = (name) => readFileSync(new URL(`../../examples/${name}`, import.meta.url), 'utf8');
const quiet = { stdout: () => {}, stderr: () => {} };

test('the examples play as events', async () => {
  const vorlane = await loadVorlane(quiet);
  const rows = [
    ['features/actions.vl', undefined, [], [
      'instant Cat.stretch()',
      'synchronous Cat.walk(3, 4) 2 s',
      'background Cat.purr("loudly") 5 s',
      'Soot: Mrrp.',
      'instant Cat.blink()',
      'join purr',
      'end',
    ]],
    ['harbour.vl', 'harbour', [0], [
      'call play_sound("gulls")',
      "Mira: The tide is out. Are you sailing today? [Yes, if the price is right. | (x) I can't afford it. | Not today.]",
      'synchronous Mira.walk(3, 4) 2 s',
      'Mira: Three coins for the crossing.',
      'wait 1.5 s',
      'Oskar: Paid in full. Climb aboard.',
      'background Oskar.wave() 3 s',
      'join wave',
      'end',
    ]],
    ['harbour.vl', 'harbour', [2], [
      'call play_sound("gulls")',
      "Mira: The tide is out. Are you sailing today? [Yes, if the price is right. | (x) I can't afford it. | Not today.]",
      'Oskar: Suit yourself.',
      'end',
    ]],
    // A line whose condition is false is skipped.
    ['features/conditions.vl', undefined, [], [
      'The innkeeper: Back again? Your usual table.',
      'The innkeeper: Goodnight.',
      'end',
    ]],
    ['features/host_functions.vl', undefined, [], [
      'call play_sound("door")',
      'Mira: Here, take these.',
      'call give_item("apple", 3)',
      'call give_item("pear", 1)',
      'call shake_screen()',
      'end',
    ]],
  ];
  for (const [file, tale, choices, expected] of rows) {
    const script = vorlane.compile(example(file), { file });
    assert.ok(script.ok, file);
    assert.deepEqual(playThrough(script.start(tale), [...choices]), expected, `${file} ${choices}`);
  }
});

test('conditions offered as the library offers them', async () => {
  const vorlane = await loadVorlane(quiet);
  const story = vorlane.compile(example('features/conditions.vl')).start({ conditions: 'offer' });
  const lines = playThrough(story).filter((line) => line.startsWith('The innkeeper'));
  assert.deepEqual(lines, [
    'The innkeeper: A new face! Welcome.',
    'The innkeeper: Back again? Your usual table.',
    'The innkeeper: You must like the soup.',
    'The innkeeper: Mind the step.',
    'The innkeeper: Goodnight.',
  ].filter((line) => lines.includes(line)));
  assert.ok(lines.length > 2);
});

test('async iteration gives the same events, and background actions are finished by the game', async () => {
  const vorlane = await loadVorlane(quiet);
  const story = vorlane.compile(example('features/waits_and_joins.vl')).start();
  const events = [];
  for await (const event of story) {
    events.push(summary(event));
    if (event.type === 'action' && event.name === 'sound_horn') event.finish();
    if (event.type === 'join') assert.deepEqual(event.pending.map((action) => action.name), ['fly_off']);
  }
  assert.deepEqual(events, [
    'background Ferry.sound_horn() 3 s',
    'background Gull.fly_off(10, 2) 4 s',
    'wait 1.5 s',
    'The ferry: All aboard!',
    'join fly_off',
    'wait 60 s',
    'The ferry: Next stop: the island.',
    'end',
  ]);
  assert.equal(story.ended, true);
  assert.deepEqual(story.running, []);
});

test('a tale that never stops on its own hands control back at its statement bound', async () => {
  const vorlane = await loadVorlane(quiet);
  const script = vorlane.compile('var laps = 0\ntale main {\n    laps += 1\n    jump main\n}\n', { maximumStatementsPerStep: 100 });
  const story = script.start();
  const events = [story.next().type, story.next().type, story.next().type];
  assert.deepEqual(events, ['pause', 'pause', 'pause']);
  assert.ok(story.get('laps') >= 100 && story.get('laps') <= 200, String(story.get('laps')));
});

test('host functions are called with their arguments as the tale reaches them', async () => {
  const vorlane = await loadVorlane(quiet);
  const calls = [];
  const story = vorlane.compile(example('features/host_functions.vl')).start({
    functions: { give_item: (item, count) => calls.push(`${item} x${count}`) },
  });
  assert.deepEqual(calls, []);
  story.next();
  story.next();
  assert.deepEqual(calls, []); // still on Mira's line
  playThrough(story);
  assert.deepEqual(calls, ['apple x3', 'pear x1']);
  assert.equal(story.get('reward'), 5);

  // A function that throws fails the next() that reached its call; the story goes on after it.
  const failing = vorlane.compile(example('features/host_functions.vl')).start({
    functions: { play_sound: () => { throw new Error('no audio'); } },
  });
  assert.throws(() => failing.next(), /no audio/);
  assert.equal(summary(failing.next()), 'Mira: Here, take these.');
});

test('lines carry the speaker, the actor, fields and stable ids found in the string table', async () => {
  const vorlane = await loadVorlane(quiet);
  const script = vorlane.compile(example('harbour.vl'));
  const story = script.start('harbour');
  story.next();
  const line = story.next();
  assert.equal(line.actor, 'Mira');
  assert.deepEqual(line.fields, { name: 'Mira', mood: 0 });
  const strings = new Map(script.strings.map((entry) => [entry.id, entry]));
  assert.equal(strings.get(line.id).text, line.text);
  assert.equal(strings.get(line.id).kind, 'line');
  for (const option of line.options) assert.equal(strings.get(option.id).text, option.text);
  assert.match(script.stringTable, /^id,tale,speaker,kind,text\r\n/);
  story.choose(0);
  assert.throws(() => line.fields, { code: 'stale' });
  story.next();
  const moody = story.next();
  assert.equal(moody.text, 'Three coins for the crossing.');
  assert.equal(moody.fields.mood, 1);
});

test('globals are read and set by name', async () => {
  const vorlane = await loadVorlane(quiet);
  const story = vorlane.compile(example('harbour.vl')).start('harbour');
  assert.equal(story.get('coins'), 3);
  assert.equal(story.kind('Mira'), 'actor');
  assert.equal(story.kind('nothing_here'), null);
  story.set('coins', 1);
  story.set('coins', 2.5);
  assert.equal(story.get('coins'), 2.5);
  assert.deepEqual(story.globals, { coins: 2.5, crossings: 0 });
  // Availability is as the tale found it when it reached the line; globals given at the start are
  // set before the tale's first step.
  const poor = vorlane.compile(example('harbour.vl')).start('harbour', { globals: { coins: 0 } });
  poor.next();
  assert.deepEqual(poor.next().options.map((option) => option.available), [true, true, true]);
});

test('a state saved in one instance loads in another and plays on the same', async () => {
  const source = example('harbour.vl');
  const first = await loadVorlane(quiet);
  const whole = playThrough(first.compile(source).start('harbour'), [0]);

  const story = first.compile(source).start('harbour');
  const before = [summary(story.next()), summary(story.next())];
  story.choose(0);
  before.push(summary(story.next()));
  story.set('coins', 7);
  const state = story.save();

  const second = await loadVorlane(quiet);
  const resumed = second.compile(source).load(state);
  assert.equal(resumed.get('coins'), 7);
  resumed.set('coins', 3);
  // The synchronous action the tale waits on is announced again.
  const after = playThrough(resumed);
  assert.deepEqual([...before, ...after.slice(1)], whole);
  assert.equal(after[0], before[2]);
});

test('errors and warnings arrive as records', async () => {
  const vorlane = await loadVorlane(quiet);
  const broken = vorlane.compile('actor Mira { name = "Mira" }\nvar coins 3\n', { file: 'broken.vl' });
  assert.equal(broken.ok, false);
  const { line, column, endLine, endColumn, code, category, expected, found, file } = broken.errors[0];
  assert.deepEqual({ line, column, endLine, endColumn, code, category, expected, found, file },
    { line: 2, column: 11, endLine: 2, endColumn: 12, code: 'P002', category: 'syntax', expected: 'Equal', found: 'Number_Literal', file: 'broken.vl' });
  assert.ok(broken.errors.every((error) => error.severity === 'error' && error.category === 'syntax'));
  assert.match(broken.report.replace(/\x1b\[[0-9;]*m/g, ''), /^broken\.vl\(2:11\) .*Error.*: Expected '=', got a number\n/);
  assert.throws(() => broken.start(), { code: 'script-has-errors' });
  // The report is kept also where standard output is discarded, and it reaches no callback.
  const printed = [];
  const discarding = await loadVorlane({ stdout: null, stderr: (text) => printed.push(text) });
  assert.equal(discarding.compile(broken.source, { file: 'broken.vl' }).report, broken.report);
  assert.deepEqual(printed, []);

  const lexical = vorlane.compile('var x = 1.2.3\n');
  assert.deepEqual(lexical.errors.map((error) => [error.code, error.category]), [['L002', 'lexical']]);

  const warned = vorlane.compile('actor Mira {}\ntale main {\n    Mira: "Hi."\n    jump mian\n}\n', { file: 'w.vl' });
  assert.equal(warned.ok, true);
  assert.ok(warned.warnings.length >= 1);
  for (const warning of warned.warnings) {
    assert.equal(warning.severity, 'warning');
    assert.match(warning.code, /^V\d{3}$/);
    assert.equal(warning.category, 'semantic');
  }
  assert.ok(warned.warnings.some((warning) => warning.line === 4 && /mian/.test(warning.message)));
  assert.equal(vorlane.compile(warned.source, { check: false }).warnings.length, 0);
});

test('misuse is refused with a clear error', async () => {
  const vorlane = await loadVorlane(quiet);
  const harbour = vorlane.compile(example('harbour.vl'));
  const onOptions = () => {
    const story = harbour.start('harbour');
    story.next();
    story.next();
    return story;
  };
  const ended = () => {
    const story = vorlane.compile('tale main {}').start();
    assert.equal(story.next().type, 'end');
    return story;
  };
  const rows = [
    ['start a tale not declared', () => harbour.start('nope'), 'cannot-start', "Tale 'nope' was not declared."],
    ['start what is not a tale', () => harbour.start('coins'), 'cannot-start'],
    ['next past a line with options', () => { const story = onOptions(); story.next(); }, 'choice-needed'],
    ['advance past a line with options', () => onOptions().advance(), 'choice-needed'],
    ['choose out of range', () => onOptions().choose(3), 'bad-option'],
    ['choose a fraction', () => onOptions().choose(0.5), 'bad-option'],
    ['choose a negative', () => onOptions().choose(-1), 'bad-option'],
    ['choose an unavailable option', () => onOptions().choose(1), 'unavailable'],
    ['choose on a wait', () => vorlane.compile('tale main { wait 5 }').start().choose(0), 'no-choice'],
    ['start with a global the script lacks', () => harbour.start('harbour', { globals: { gold: 1 } }), 'cannot-set'],
    ['next after the end', () => ended().next(), 'ended'],
    ['advance after the end', () => ended().advance(), 'ended'],
    ['choose after the end', () => ended().choose(0), 'ended'],
    ['get an undeclared global', () => onOptions().get('gold'), 'not-declared'],
    ['get an actor as a value', () => onOptions().get('Mira'), 'wrong-kind'],
    ['set an undeclared global', () => onOptions().set('gold', 1), 'cannot-set'],
    ['set a text into a number', () => onOptions().set('Mira', 'x'), 'cannot-set'],
    ['load a malformed state', () => harbour.load('{not json'), 'cannot-load'],
    ['load a state of another script', () => vorlane.compile('var coins = 3\ntale main {}').load(onOptions().save()), 'cannot-load'],
    ['bind a function the script lacks', () => harbour.start('harbour', { functions: { fly: () => {} } }), 'unknown-function'],
    ['finish an action twice', () => {
      const story = vorlane.compile(example('features/actions.vl')).start();
      let action;
      while ((action = story.next()).mode !== 'background');
      action.finish();
      action.finish();
    }, 'not-running'],
  ];
  for (const [what, misuse, code, message] of rows) {
    assert.throws(misuse, (error) => {
      assert.ok(error instanceof VorlaneError, `${what}: ${error}`);
      assert.equal(error.code, code, what);
      if (message) assert.equal(error.message, message, what);
      return true;
    }, what);
  }
  const typeRows = [
    ['compile a number', () => vorlane.compile(42)],
    ['set an object', () => onOptions().set('coins', {})],
    ['get without a name', () => onOptions().get()],
    ['unknown conditions', () => harbour.start('harbour', { conditions: 'sometimes' })],
    ['load a state that is not text', () => harbour.load({})],
  ];
  for (const [what, misuse] of typeRows) assert.throws(misuse, TypeError, what);
});

test('a reset ends every script and story of the instance', async () => {
  const vorlane = await loadVorlane(quiet);
  const script = vorlane.compile(example('harbour.vl'));
  const story = script.start('harbour');
  vorlane.reset();
  assert.throws(() => story.next(), { code: 'reset' });
  assert.throws(() => script.start('harbour'), { code: 'reset' });
  assert.equal(vorlane.compile(example('harbour.vl')).start('harbour').next().type, 'call');
});
