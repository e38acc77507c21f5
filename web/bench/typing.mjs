// Typing in a 3,000-line script: how long a keystroke takes to reach the screen, how long one check
// of the whole script takes and how many checks the typing caused. Run after `npm run build`:
//     node bench/typing.mjs
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { launch, serve } from '../test/support.mjs';

const story = readFileSync(fileURLToPath(new URL('../../examples/lighthouse.vl', import.meta.url)), 'utf8');
const [head, ...tales] = story.split(/\n(?=tale )/);
// The lighthouse's tales again and again under new names, until the script has 3,000 lines.
let source = head;
for (let copy = 0; source.split('\n').length < 3000; copy += 1) {
  for (const tale of tales) source += `\n${tale.replace(/\b(tale|jump) (main|lamp|bell)\b/g, (_, word, name) => `${word} ${name}${copy}`)}`;
}
const lines = source.split('\n').length;

const server = await serve();
const { browser, close } = await launch();
try {
  const page = await browser.newPage();
  await page.goto(server.url);
  await page.waitForSelector('body[data-ready="true"]');
  await page.evaluate((text) => {
    const { editor } = window.playground;
    editor.dispatch({ changes: { from: 0, to: editor.state.doc.length, insert: text } });
  }, source);
  await page.waitForFunction((tales) => document.querySelectorAll('#map g.node').length >= tales, { timeout: 120000 }, 3);
  await new Promise((resolve) => setTimeout(resolve, 500));
  const mapTime = await page.evaluate(() => window.playground.mapTime);
  const taleCount = await page.$$eval('#map g.node', (nodes) => nodes.length);
  // A keystroke's time: from its keydown to the next frame after it.
  await page.evaluate(() => {
    window.keystrokes = [];
    window.longTasks = [];
    document.addEventListener('keydown', (event) => {
      const start = event.timeStamp;
      requestAnimationFrame(() => setTimeout(() => window.keystrokes.push(performance.now() - start), 0));
    }, true);
    new PerformanceObserver((list) => window.longTasks.push(...list.getEntries().map((entry) => entry.duration)))
      .observe({ type: 'longtask' });
    window.playground.checks.length = 0;
    const { editor } = window.playground;
    const line = editor.state.doc.line(1500);
    editor.dispatch({ selection: { anchor: line.to } });
    editor.focus();
  });
  const typed = ' // the keeper climbs the stairs again, slower this time';
  await page.keyboard.type(typed, { delay: 30 });
  await new Promise((resolve) => setTimeout(resolve, 1000));
  const figures = await page.evaluate(() => ({ keystrokes: window.keystrokes, checks: window.playground.checks, longTasks: window.longTasks }));
  const sorted = (values) => [...values].sort((a, b) => a - b);
  const median = (values) => sorted(values)[Math.floor(values.length / 2)] ?? 0;
  const most = (values) => sorted(values).at(-1) ?? 0;
  const ms = (value) => `${value.toFixed(1)} ms`;
  console.log(`${lines} lines, ${source.length} bytes; ${typed.length} keystrokes 30 ms apart`);
  console.log(`the map of its ${taleCount} tales drawn in ${ms(mapTime)}`);
  console.log(`keystroke to frame: median ${ms(median(figures.keystrokes))}, slowest ${ms(most(figures.keystrokes))}`);
  console.log(`one check of the script: median ${ms(median(figures.checks))}, slowest ${ms(most(figures.checks))}; ${figures.checks.length} checks while typing`);
  console.log(`main-thread tasks over 50 ms while typing: ${figures.longTasks.length}${figures.longTasks.length ? ` (longest ${ms(most(figures.longTasks))})` : ''}`);
} finally {
  await close();
  await server.close();
}
