// The playground in a real browser: the built site served from 127.0.0.1 and driven through what a
// writer sees and clicks. Screenshots of the editor, the play and the map go to test-artifacts/.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, readFileSync, writeFileSync, mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { browserPath, dist, launch, screenshot, serve } from './support.mjs';

const broken = readFileSync(new URL('./fixtures/boats_broken.vl', import.meta.url), 'utf8');
const fixed = broken.replace('coins = = 2', 'coins = 2').replace('wiat', 'wait');
const vorlaneCommand = process.env.VORLANE ?? fileURLToPath(new URL('../../build/vorlane', import.meta.url));
// Skipped without a browser or a build, except in CI, where both must be there.
const missing = browserPath() === null ? 'chromium is not installed' : !existsSync(`${dist}index.html`) ? 'run npm run build first' : false;
const skip = process.env.CI ? false : missing;

let server;
let browser;
let closeBrowser;

const texts = (page, selector) => page.$$eval(selector, (elements) => elements.map((element) => element.textContent));
const shownLines = (page) => texts(page, '[role="log"] > *');
const problems = (page) => texts(page, '[role="list"][aria-label="Problems"] > li');
const optionButtons = (page) => page.$$('[role="group"][aria-label="Options"] button');

async function open(fragment = '') {
  const page = await browser.newPage();
  const failures = [];
  page.on('pageerror', (error) => failures.push(error.message));
  page.failures = failures;
  await page.goto(`${server.url}${fragment}`);
  await page.waitForSelector('body[data-ready="true"]', { timeout: 30000 });
  return page;
}

const sourceOf = (page) => page.evaluate(() => window.playground.editor.state.doc.toString());

// Waits until the problems list reads `expected` (the checks are debounced).
async function problemsBecome(page, predicate) {
  await page.waitForFunction((code) => {
    const items = [...document.querySelectorAll('[aria-label="Problems"] > li')].map((item) => item.textContent);
    return new Function('items', `return ${code}`)(items);
  }, { timeout: 10000 }, predicate);
  return problems(page);
}

async function clickButton(page, name) {
  const [button] = await page.$$(`xpath/.//button[normalize-space(.)="${name}"]`);
  assert.ok(button, `a button named ${name}`);
  await button.click();
}

// Waits for the play to stand on a line with options, or to end.
const settled = (page) => page.waitForFunction(() => {
  const notes = [...document.querySelectorAll('#notes > li')].map((item) => item.textContent);
  return document.querySelectorAll('[aria-label="Options"] button').length > 0 || notes.includes('[end]');
}, { timeout: 10000 });

// The dialogue lines `vorlane play --choose` shows for the same script and answers.
function commandLines(source, choices) {
  const folder = mkdtempSync(join(tmpdir(), 'vorlane-web-'));
  writeFileSync(join(folder, 'script.vl'), source);
  const output = execFileSync(vorlaneCommand, ['play', join(folder, 'script.vl'), '--choose', choices.join(',')], { encoding: 'utf8' });
  return output.split('\n').map((line) => line.replace(/^".*" is popping: /, '')).filter((line) => /^(Mira|Oskar): /.test(line));
}

describe('playground', { skip }, () => {
  before(async () => {
    server = await serve();
    ({ browser, close: closeBrowser } = await launch());
  });
  after(async () => {
    await closeBrowser?.();
    await server?.close();
  });

  test('a script from #source= shows its problems at their lines, and typing fixes them', async () => {
    const page = await open(`#source=${encodeURIComponent(broken)}`);
    assert.equal(await sourceOf(page), broken);
    let items = await problemsBecome(page, 'items.length > 0');
    assert.deepEqual(items.map((item) => item.split(' ')[0]), ['9:38', '9:40']);
    assert.match(items[0], /^9:38 Expected an expression/);
    // The error is underlined in the editor, with its message on hover.
    const underline = await (await page.$('.cm-lintRange-error')).boundingBox();
    await page.mouse.move(underline.x + 2, underline.y + underline.height / 2);
    await page.mouse.move(underline.x + 3, underline.y + underline.height / 2);
    await page.waitForFunction(() => document.querySelector('.cm-tooltip')?.textContent.includes('Expected an expression'));
    await screenshot(page, 'editor');

    // A click on a problem puts the cursor there.
    await page.click('[aria-label="Problems"] > li');
    const head = await page.evaluate(() => {
      const { state } = window.playground.editor;
      const position = state.selection.main.head;
      const line = state.doc.lineAt(position);
      return [line.number, position - line.from + 1];
    });
    assert.deepEqual(head, [9, 38]);

    // Typing: the second '=' goes, and the checker's warning on the misspelt wait shows.
    await page.keyboard.press('Delete');
    await page.keyboard.press('Delete');
    items = await problemsBecome(page, "items.length > 0 && items[0].startsWith('16:')");
    assert.equal(items.length, 1);
    assert.match(items[0], /^16:5 /);
    await page.click('[aria-label="Problems"] > li');
    for (let count = 0; count < 4; count += 1) await page.keyboard.press('Delete');
    await page.keyboard.type('wait');
    await problemsBecome(page, 'items.length === 0');
    assert.equal(await sourceOf(page), fixed);
    assert.deepEqual(page.failures, []);
    await page.close();
  });

  test('playing: options chosen by click and by number key show what vorlane play shows', async () => {
    const page = await open(`#source=${encodeURIComponent(fixed)}`);
    await page.click('#skip-waits');
    await clickButton(page, 'Play');
    await settled(page);
    assert.deepEqual(await shownLines(page), ['Mira: Morning. Sailing today?']);
    const buttons = await optionButtons(page);
    assert.deepEqual(await Promise.all(buttons.map((button) => button.evaluate((element) => element.textContent))), ['1. Yes.', '2. No.']);
    await buttons[0].click();
    await settled(page);
    // The play stands in harbour now, and the map marks it.
    assert.equal(await page.$eval('#map g.node.current title', (title) => title.textContent), 'harbour');
    await page.focus('[role="log"]');
    await page.keyboard.press('2');
    await page.waitForFunction(() => [...document.querySelectorAll('#notes > li')].some((item) => item.textContent === '[end]'));
    const lines = await shownLines(page);
    assert.deepEqual(lines, commandLines(fixed, [1, 2]));
    assert.deepEqual(lines, ['Mira: Morning. Sailing today?', 'Oskar: Which boat?', 'Oskar: She leaks.', 'Mira: Bye.']);
    const notes = await texts(page, '#notes > li');
    assert.ok(notes.includes('[wait 1 s]'), notes.join('\n'));
    assert.equal(await page.$eval('#clock', (clock) => clock.textContent), '1 s');
    await screenshot(page, 'play', '.play-pane');
    // The library's trace stays out of sight until asked for.
    assert.equal(await page.$eval('#trace-output', (trace) => trace.hidden), true);
    await page.click('#trace');
    assert.match(await page.$eval('#trace-output', (trace) => trace.textContent), /"She leaks\." is popping/);

    // Number keys typed in the editor stay in the editor.
    await clickButton(page, 'Restart');
    await settled(page);
    await page.click('.cm-content');
    await page.keyboard.press('1');
    assert.deepEqual(await shownLines(page), ['Mira: Morning. Sailing today?']);
    assert.notEqual(await sourceOf(page), fixed);
    await page.close();
  });

  test('honour conditions greys out an option whose condition is false', async () => {
    const source = 'actor Mira { name = "Mira" }\nvar coins = 1\ntale main {\n    Mira: "Ticket?" {\n        -> if coins >= 3 then "Buy one." Mira: "Here."\n        -> "Walk." Mira: "Bye."\n    }\n}\n';
    const page = await open(`#source=${encodeURIComponent(source)}`);
    await page.click('#honour');
    await clickButton(page, 'Play');
    await settled(page);
    const disabled = await page.$$eval('[aria-label="Options"] button', (buttons) => buttons.map((button) => button.disabled));
    assert.deepEqual(disabled, [true, false]);
    await page.focus('[role="log"]');
    await page.keyboard.press('1'); // refused
    assert.deepEqual(await shownLines(page), ['Mira: Ticket?']);
    await page.keyboard.press('2');
    await settled(page);
    assert.deepEqual(await shownLines(page), ['Mira: Ticket?', 'Mira: Bye.']);
    await page.close();
  });

  test('a tale that never ends leaves the page usable', async () => {
    const busy = 'var n = 0\ntale main { n += 1 jump main }\n';
    const talkative = 'actor Mira { name = "Mira" }\ntale main { Mira: "Again." jump main }\n';
    const page = await open(`#source=${encodeURIComponent(busy)}`);
    await clickButton(page, 'Play');
    await page.waitForFunction(() => [...document.querySelectorAll('#notes > li')].some((item) => item.textContent.startsWith('[pause]')));
    // The page still answers: a new script plays in place of the endless one.
    await page.evaluate((text) => {
      const { editor } = window.playground;
      editor.dispatch({ changes: { from: 0, to: editor.state.doc.length, insert: text } });
    }, talkative);
    await clickButton(page, 'Play');
    await page.waitForFunction(() => [...document.querySelectorAll('#notes > li')].some((item) => item.textContent.startsWith('[stopped]')), { timeout: 20000 });
    const lines = await shownLines(page);
    assert.equal(lines.length, 5000);
    assert.ok(lines.every((line) => line === 'Mira: Again.'));
    await page.close();
  });

  test('save and load in local storage resume the play where it stood', async () => {
    const page = await open(`#source=${encodeURIComponent(fixed)}`);
    await page.click('#skip-waits');
    await clickButton(page, 'Play');
    await settled(page);
    await (await optionButtons(page))[0].click();
    await page.waitForFunction(() => document.querySelector('[role="log"]').children.length === 2);
    await settled(page);
    await clickButton(page, 'Save');
    assert.ok(await page.evaluate(() => localStorage.getItem('vorlane-playground:save')));
    // Elsewhere in the story, then back.
    await clickButton(page, 'Restart');
    await settled(page);
    await (await optionButtons(page))[1].click();
    await settled(page);
    assert.deepEqual(await shownLines(page), ['Mira: Morning. Sailing today?', 'Oskar: Suit yourself.', 'Mira: Off you go then.']);
    await clickButton(page, 'Load');
    await settled(page);
    assert.deepEqual(await shownLines(page), ['Mira: Morning. Sailing today?', 'Oskar: Which boat?']);
    assert.equal((await optionButtons(page)).length, 2);
    await (await optionButtons(page))[0].click();
    await page.waitForFunction(() => [...document.querySelectorAll('#notes > li')].some((item) => item.textContent === '[end]'));
    assert.deepEqual(await shownLines(page), ['Mira: Morning. Sailing today?', 'Oskar: Which boat?', 'Oskar: Fine choice.', 'Mira: Bye.']);
    await page.close();
  });

  test('the story map draws every tale, and a click on one moves the editor there', async () => {
    const page = await open();
    await page.waitForSelector('#map svg g.node');
    const tales = await texts(page, '#map g.node title');
    assert.deepEqual(tales, ['main', 'lamp', 'bell']);
    await page.click('#map g.node[data-tale="bell"]');
    const line = await page.evaluate(() => {
      const { state } = window.playground.editor;
      return state.doc.lineAt(state.selection.main.head).text;
    });
    assert.match(line, /^tale bell\b/);
    await clickButton(page, 'Play');
    await settled(page);
    assert.equal(await page.$eval('#map g.node.current title', (title) => title.textContent), 'main');
    await screenshot(page, 'map', '.map-pane');
    await screenshot(page, 'playground');
    await page.close();
  });

  test('Share writes a link that opens the same script, compressed when long', async () => {
    for (const source of [fixed, `${'// a long script\n'.repeat(400)}${fixed}`]) {
      const page = await open(`#source=${encodeURIComponent(source)}`);
      await clickButton(page, 'Share');
      await page.waitForFunction(() => !document.getElementById('share-link').hidden);
      const link = await page.$eval('#share-link', (field) => field.value);
      assert.equal(link.includes('#deflate='), source !== fixed, link.slice(0, 80));
      assert.equal(await page.evaluate(() => location.href), link);
      const other = await browser.newPage();
      await other.goto(link);
      await other.waitForSelector('body[data-ready="true"]');
      assert.equal(await sourceOf(other), source);
      await other.close();
      await page.close();
    }
  });

  test('a level-2 script is checked as level 2 as you type', async () => {
    const source = '#language 2\nactor Mira {}\ntale main {\n    Mira: "Hi {}" #calm\n}\n';
    const page = await open(`#source=${encodeURIComponent(source)}`);
    const items = await problemsBecome(page, 'items.length > 0');
    assert.equal(items.length, 1);
    assert.match(items[0], /^4:\d+ Expected an expression, got '}'/);
    // Literal braces are fine, and so are they in a level-1 script, where `#` is no character.
    await page.evaluate(() => {
      const { editor } = window.playground;
      const at = editor.state.doc.toString().lastIndexOf('{}');
      editor.dispatch({ changes: { from: at, to: at + 2, insert: '{{}}' } });
    });
    await problemsBecome(page, 'items.length === 0');
    await page.evaluate(() => {
      const { editor } = window.playground;
      editor.dispatch({ changes: { from: 0, to: '#language 2\n'.length, insert: '' } });
    });
    assert.match((await problemsBecome(page, 'items.length > 0'))[0], /^3:21 Invalid character '#'/);
    assert.deepEqual(page.failures, []);
    await page.close();
  });

  test('a level-2 play shows tags, leaves out a once-only option taken and asks for an await\'s answer', async () => {
    const market = readFileSync(new URL('../examples/market_level2.vl', import.meta.url), 'utf8');
    const page = await open();
    await page.select('#examples', 'market_level2');
    assert.equal(await sourceOf(page), market);
    await problemsBecome(page, 'items.length === 0');
    // Level 2 is coloured: its words, the tags and the values in texts.
    const styled = await page.$$eval('.cm-line span', (spans) => spans.map((span) => span.textContent));
    for (const piece of ['#language 2', 'else', 'await', 'once', '#voice:mira_welcome', '{', '}', '{{']) {
      assert.ok(styled.includes(piece), `${piece} is coloured`);
    }
    await screenshot(page, 'editor_level2', '.editor-pane');
    await page.click('#skip-waits');
    await page.click('#honour');
    await clickButton(page, 'Play');
    // The tale waits for the player's name: a text box and a button, both named.
    const answer = await page.waitForSelector('input[aria-label="Answer"]:not([hidden])', { visible: true });
    assert.equal(await page.$eval('#answer-prompt', (prompt) => prompt.textContent), 'ask_name("What is your name?") waits for an answer');
    assert.equal(await page.evaluate(() => document.activeElement.getAttribute('aria-label')), 'Answer');
    await screenshot(page, 'await', '.play-pane');
    // Saved while it waits, the play loads on the same question.
    await clickButton(page, 'Save');
    await answer.type('Ada');
    await clickButton(page, 'Send answer');
    await settled(page);
    assert.equal(await page.$eval('#answer-form', (form) => form.hidden), true);
    const lines = await texts(page, '[role="log"] > *');
    assert.deepEqual(lines, ['Mira: Welcome to the market! #voice:mira_welcome #mood:cheerful', 'Mira: You have 5 coins. Apples are {2} a coin.']);
    assert.deepEqual(await texts(page, '[role="log"] .tags'), [' #voice:mira_welcome #mood:cheerful']);
    const optionTexts = () => page.$$eval('[aria-label="Options"] button', (buttons) => buttons.map((button) => [button.textContent, button.disabled]));
    assert.deepEqual(await optionTexts(), [['1. Tell me about the market. #lore', false], ['2. An apple, please. #shop', false], ['3. Goodbye. #mood:sad', false]]);
    assert.ok((await texts(page, '#notes > li')).includes('> "Ada"'));

    await (await optionButtons(page))[0].click();
    await page.waitForFunction(() => document.querySelector('[role="log"]').children.length === 5);
    await settled(page);
    const after = await shownLines(page);
    assert.deepEqual(after.slice(2), ['Mira: It opens at dawn, every 2 days.', 'Mira: Back again, Ada? #voice:mira_back', after[1]]);
    // Taken once, the first option is gone from the menu, as `vorlane play --honour-conditions` has it;
    // the others keep their numbers, and the number key of the gone one does nothing.
    await page.waitForFunction(() => document.querySelectorAll('[aria-label="Options"] button').length === 2);
    assert.deepEqual(await optionTexts(), [['2. An apple, please. #shop', false], ['3. Goodbye. #mood:sad', false]]);
    await page.focus('[role="log"]');
    await page.keyboard.press('1');
    assert.equal((await shownLines(page)).length, 5);
    await screenshot(page, 'level2', '.play-pane');

    await clickButton(page, 'Load');
    await page.waitForSelector('input[aria-label="Answer"]', { visible: true });
    assert.deepEqual(await shownLines(page), ['Mira: Welcome to the market! #voice:mira_welcome #mood:cheerful']);
    const notes = await texts(page, '#notes > li');
    assert.equal(notes.filter((text) => text.startsWith('[await]')).length, 1, notes.join('\n'));
    // A number is answered as a number; an empty answer answers nothing.
    await page.type('input[aria-label="Answer"]', '7');
    await page.keyboard.press('Enter');
    await settled(page);
    assert.ok((await texts(page, '#notes > li')).includes('> 7'));
    assert.equal((await shownLines(page))[0], 'Mira: Welcome to the market! #voice:mira_welcome #mood:cheerful');
    await clickButton(page, 'Restart');
    await page.waitForSelector('input[aria-label="Answer"]', { visible: true });
    await clickButton(page, 'Send answer');
    await settled(page);
    assert.ok((await texts(page, '#notes > li')).includes('> (no answer)'));
    await (await optionButtons(page))[2].click();
    await page.waitForFunction(() => [...document.querySelectorAll('#notes > li')].some((item) => item.textContent === '[end]'));
    // The script received 0 for the player's name.
    assert.equal((await shownLines(page)).at(-1), 'Mira: Safe travels, 0!');
    assert.deepEqual(page.failures, []);
    await page.close();
  });

  test('the page works from file:// too, and the examples picker loads an example', async () => {
    const page = await browser.newPage();
    await page.goto(pathToFileURL(`${dist}index.html`).href);
    await page.waitForSelector('body[data-ready="true"]', { timeout: 30000 });
    await page.select('#examples', 'harbour');
    assert.equal(await sourceOf(page), readFileSync(new URL('../../examples/harbour.vl', import.meta.url), 'utf8'));
    await page.waitForFunction(() => [...document.querySelectorAll('#map g.node title')].map((title) => title.textContent).join() === 'harbour,bargain');
    await page.select('#tale', 'harbour');
    await page.click('#skip-waits');
    await clickButton(page, 'Play');
    await settled(page);
    assert.deepEqual(await shownLines(page), ['Mira: The tide is out. Are you sailing today?']);
    await page.close();
  });
});
