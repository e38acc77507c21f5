// Scripts that begin with `#language 2` through the second layer: lines and options with their tags
// and built texts, once-only options treated as conditions are, and awaited calls answered by the
// game, by a function of `functions` (a promise included) or not at all, saved and loaded while
// the tale waits.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { loadVorlane, VorlaneError } from '../src/index.js';
import { summary } from './support/summary.js';

const quiet = { stdout: () => {}, stderr: () => {} };
const levelTwo = (body) => `#language 2\nactor Mira { name = "Mira" }\n${body}`;

// The events of a play, each as summary() writes it, awaits with their call.
const shown = (event) => (event.type === 'await' ? `await ${event.name}(${event.args.map((arg) => JSON.stringify(arg)).join(', ')})` : summary(event));

test('lines and options give their tags and the texts the tale built', async () => {
  const vorlane = await loadVorlane(quiet);
  const script = vorlane.compile(levelTwo(`var coins = 3
tale main {
    Mira: "You have {coins} coins, {{so to speak}}." #vo:mira_01 #happy
    Mira: "Spend {coins - 1}?" {
        -> "Yes, {coins - 1}." #shop #price:2
            coins -= 2
        -> "No."
    }
    Mira: "Left: {coins}."
}
`));
  assert.equal(script.ok, true, script.report);
  assert.equal(script.level, 2);
  const story = script.start();
  const first = story.next();
  const ids = [first.id];
  assert.equal(first.text, 'You have 3 coins, {so to speak}.');
  assert.deepEqual(first.tags, ['vo:mira_01', 'happy']);
  assert.ok(Object.isFrozen(first.tags));
  assert.deepEqual(JSON.parse(JSON.stringify(first)).tags, ['vo:mira_01', 'happy']);
  const second = story.next();
  assert.equal(second.text, 'Spend 2?');
  assert.deepEqual(second.tags, []);
  assert.deepEqual(second.options.map((option) => [option.text, option.tags]), [['Yes, 2.', ['shop', 'price:2']], ['No.', []]]);
  ids.push(second.options[0].id);
  // The string table keeps the source text, placeholders and all.
  const entries = new Map(script.strings.map((entry) => [entry.id, entry.text]));
  assert.deepEqual(ids.map((id) => entries.get(id)), ['You have {coins} coins, {{so to speak}}.', 'Yes, {coins - 1}.']);
  assert.deepEqual(script.strings.map((entry) => entry.tags), [['vo:mira_01', 'happy'], [], ['shop', 'price:2'], [], []]);
  assert.match(script.stringTable, /^id,tale,speaker,kind,text,tags\r\n/);
  story.choose(0);
  assert.equal(story.next().text, 'Left: 1.');

  // A level-1 line has no tags.
  const levelOne = vorlane.compile('actor Mira { name = "Mira" }\ntale main { Mira: "Hi." { -> "Bye." } }');
  assert.equal(levelOne.level, 1);
  const plain = levelOne.start();
  const line = plain.next();
  assert.deepEqual([line.tags, line.options[0].tags, line.options[0].once], [[], [], false]);
});

test('a once-only option already taken is unavailable, as a false condition is, and stays so through a save', async () => {
  const vorlane = await loadVorlane(quiet);
  const script = vorlane.compile(levelTwo(`tale main {
    Mira: "Well?" {
        -> once "Tell me a story." Mira: "Once upon a time." jump main
        -> "Bye."
    }
}
`));
  assert.equal(script.ok, true, script.report);
  const story = script.start();
  assert.deepEqual(story.next().options.map((option) => [option.available, option.once]), [[true, true], [true, false]]);
  story.choose(0);
  assert.equal(story.next().text, 'Once upon a time.');
  const again = story.next();
  assert.equal(again.text, 'Well?');
  assert.deepEqual(again.options.map((option) => option.available), [false, true]);
  assert.throws(() => story.choose(0), { code: 'unavailable' });

  const resumed = script.load(story.save());
  assert.deepEqual(resumed.next().options.map((option) => option.available), [false, true]);
  // Offered anyway, as the library offers every option, it can be chosen again.
  const offered = script.load(story.save(), { conditions: 'offer' });
  offered.next();
  offered.choose(0);
  assert.equal(offered.next().text, 'Once upon a time.');
});

// A tale declared again is never played: its options, ids and all, say nothing of the played one's.
test('only the once-only options of the tale that is played are once-only', async () => {
  const vorlane = await loadVorlane(quiet);
  const script = vorlane.compile(levelTwo(`tale main {
    Mira: "Which?" {
        -> "Again." jump main
        -> once "Once." jump main
    }
}
tale main {
    Mira: "Which?" { -> once "Again." }
}
`));
  const story = script.start();
  assert.deepEqual(story.next().options.map((option) => [option.text, option.once]), [['Again.', false], ['Once.', true]]);
  story.choose(0);
  assert.deepEqual(story.next().options.map((option) => option.available), [true, true]);
});

const asking = levelTwo(`function ask(string)
function note(string)
var answer = -1
tale main {
    note("before")
    answer = await ask("Your name?")
    Mira: "Got {answer}."
    await ask("Again?")
}
`);

test('an awaited call stops the tale until the game answers with a number, a text or nothing', async () => {
  const vorlane = await loadVorlane(quiet);
  const script = vorlane.compile(asking);
  assert.equal(script.ok, true, script.report);
  const rows = [
    ['a number', (story) => story.answer(42), 42, 'Mira: Got 42.'],
    ['a text', (story) => story.answer('Ada'), 'Ada', 'Mira: Got Ada.'],
    ['true', (story) => story.answer(true), 1, 'Mira: Got 1.'],
    ['nothing, by next()', () => {}, 0, 'Mira: Got 0.'],
    ['nothing, by advance()', (story) => story.advance(), 0, 'Mira: Got 0.'],
  ];
  for (const [what, answer, value, line] of rows) {
    const story = script.start();
    assert.deepEqual([shown(story.next()), shown(story.next())], ['call note("before")', 'await ask("Your name?")'], what);
    assert.equal(story.current.type, 'await', what);
    assert.equal(story.current.handled, false, what);
    answer(story);
    const next = story.next();
    assert.equal(summary(next), line, what);
    assert.equal(story.get('answer'), value, what);
    assert.equal(shown(story.next()), 'await ask("Again?")', what);
    assert.equal(story.next().type, 'end', what);
  }

  const story = script.start();
  story.next();
  story.next();
  assert.throws(() => story.answer({}), TypeError);
  assert.throws(() => story.answer(), TypeError);
  assert.throws(() => story.choose(0), { code: 'no-choice' });
  story.answer(1);
  assert.throws(() => story.answer(2), { code: 'no-await' });
  assert.equal(story.get('answer'), 1);
});

test('a function of functions answers an awaited call, a promise when it settles', async () => {
  const vorlane = await loadVorlane(quiet);
  const script = vorlane.compile(asking);
  const rows = [
    ['a number', () => 7, 7],
    ['a text', () => 'Ada', 'Ada'],
    ['false', () => false, 0],
    ['nothing', () => undefined, 0],
    ['a promise of a text', () => new Promise((resolve) => setTimeout(() => resolve('Bo'), 5)), 'Bo'],
    ['a promise of nothing', async () => {}, 0],
  ];
  for (const [what, ask, value] of rows) {
    const asked = [];
    const story = script.start({ functions: { ask: (...args) => { asked.push(args); return ask(); } } });
    const events = [];
    for await (const event of story) {
      events.push(shown(event));
      if (event.type === 'await') assert.equal(event.handled, true, what);
      if (event.type === 'line') assert.equal(story.get('answer'), value, what);
    }
    assert.deepEqual(events, ['call note("before")', 'await ask("Your name?")', `Mira: Got ${value}.`, 'await ask("Again?")', 'end'], what);
    assert.deepEqual(asked, [['Your name?'], ['Again?']], what);
  }

  // Played without waiting, a promise that has not settled cannot be moved past; its answer can be
  // waited for with nextAsync().
  let resolve;
  const story = script.start({ functions: { ask: () => new Promise((settle) => { resolve = settle; }) } });
  story.next();
  assert.equal(story.next().type, 'await');
  assert.throws(() => story.next(), (error) => error instanceof VorlaneError && error.code === 'answer-pending');
  const arriving = story.nextAsync();
  resolve(12);
  assert.equal(summary(await arriving), 'Mira: Got 12.');

  // A rejected promise, or an answer of the wrong kind, comes out of the call that moves past the
  // await, once; the await then stands unanswered.
  for (const [what, ask, expected] of [
    ['a rejection', () => Promise.reject(new Error('no network')), /no network/],
    ['an object', () => ({ name: 'Ada' }), TypeError],
    ['a promise of an object', async () => [1], TypeError],
  ]) {
    const failing = script.start({ functions: { ask } });
    failing.next();
    let thrown = null;
    try {
      failing.next();
      await failing.nextAsync();
    } catch (error) {
      thrown = error;
    }
    assert.throws(() => { if (thrown) throw thrown; }, expected, what);
    assert.equal(failing.current.type, 'await', what);
    assert.equal(summary(failing.next()), 'Mira: Got 0.', what);
  }
});

test('a save taken while the tale awaits loads on the same await, answered afresh', async () => {
  const vorlane = await loadVorlane(quiet);
  const script = vorlane.compile(asking);
  const story = script.start();
  story.next();
  assert.equal(story.next().type, 'await');
  const state = story.save();
  // The state records the awaited call (the queue was read, note() and ask() given, before the save),
  // and a load queues it again for any host to perform.
  assert.deepEqual(JSON.parse(state).function_calls, []);
  assert.deepEqual(JSON.parse(state).awaited.arguments, [{ string: 'Your name?' }]);

  const other = await loadVorlane(quiet);
  const resumed = other.compile(asking).load(state);
  assert.equal(shown(resumed.next()), 'await ask("Your name?")');
  resumed.answer('Cy');
  assert.equal(summary(resumed.next()), 'Mira: Got Cy.');

  // A function answers the await after a load as well.
  const answered = script.load(state, { functions: { ask: async () => 5 } });
  const events = [];
  for await (const event of answered) events.push(shown(event));
  assert.deepEqual(events, ['await ask("Your name?")', 'Mira: Got 5.', 'await ask("Again?")', 'end']);
  // The story saved keeps waiting: the answers of its loads are theirs.
  assert.equal(story.current.type, 'await');
});
