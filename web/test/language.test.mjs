// The editor's highlighting: the words, tags and values in texts of level 2 only where the script opts
// in, and texts that run over lines.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { StringStream } from '@codemirror/language';
import { tokeniser } from '../src/language.js';

// Each highlighted piece of `source` with its style, as the editor would colour it.
function tokens(source) {
  const state = tokeniser.startState(4);
  const pieces = [];
  for (const line of source.split('\n')) {
    if (line === '') {
      tokeniser.blankLine(state);
      continue;
    }
    const stream = new StringStream(line, 4, 4);
    while (!stream.eol()) {
      const style = tokeniser.token(stream, state);
      if (style) pieces.push(`${stream.current()}:${style}`);
      stream.start = stream.pos;
    }
  }
  return pieces;
}

const body = 'tale main {\n    Mira: "You have {coins % 2} coins, {{a}}." #mood:happy #vo_1\n    -> once "Hi {name}" x = await ask("q {no}")\n    if a and not b or c { } else { }\n}';

test('level 2 is highlighted only in a script that opts in', () => {
  assert.deepEqual(tokens(`#language 2\n${body}`).slice(0, 1), ['#language 2:meta']);
  const two = tokens(`#language 2\n${body}`);
  const one = tokens(body);
  const rows = [
    // [piece, at level 2, at level 1]
    ['once', 'keyword', 'variableName'],
    ['await', 'keyword', 'variableName'],
    ['and', 'keyword', 'variableName'],
    ['not', 'keyword', 'variableName'],
    ['or', 'keyword', 'variableName'],
    ['else', 'keyword', 'variableName'],
    ['#mood:happy', 'annotation', null],
    ['#vo_1', 'annotation', null],
    ['%', 'operator', null],
  ];
  for (const [piece, levelTwo, levelOne] of rows) {
    assert.ok(two.includes(`${piece}:${levelTwo}`), `${piece} at level 2: ${two.join(' ')}`);
    if (levelOne !== null) assert.ok(one.includes(`${piece}:${levelOne}`), `${piece} at level 1`);
  }
  // At level 1 a `#` is no character of the language.
  assert.ok(one.includes('#:invalid'));
  // `#language 2` anywhere but the first line opts in nothing.
  assert.ok(!tokens(`\n#language 2\n${body}`).includes('once:keyword'));
});

test('values in the texts of lines and options are code; other texts and level 1 stay text', () => {
  const two = tokens(`#language 2\n${body}`);
  const line = two.slice(two.indexOf('::punctuation'), two.indexOf('#mood:happy:annotation'));
  assert.deepEqual(line, ['::punctuation', '"You have :string', '{:interpolation', 'coins:variableName', '%:operator', '2:number',
    '}:interpolation', ' coins, :string', '{{:escape', 'a:string', '}}:escape', '.":string']);
  assert.ok(two.includes('"Hi :string') && two.includes('name:variableName'));
  // A call's argument is a plain text.
  assert.ok(two.includes('"q {no}":string'), two.join(' '));
  assert.ok(tokens(body).includes('"You have {coins % 2} coins, {{a}}.":string'));
  // A lone closing brace is marked, as the lexer reports it.
  assert.deepEqual(tokens('#language 2\ntale t { A: "a } b" }').slice(6, 9), ['"a :string', '}:invalid', ' b":string']);
});

test('a text runs over lines, and the braces inside it do not indent', () => {
  const pieces = tokens('tale main {\n    Mira: "Then the fog\ncan {wait}." jump main\n}');
  assert.deepEqual(pieces.slice(5, 8), ['"Then the fog:string', 'can {wait}.":string', 'jump:keyword']);
  const state = tokeniser.startState(4);
  for (const line of ['tale main {', '    Mira: "a {', 'b']) {
    const stream = new StringStream(line, 4, 4);
    while (!stream.eol()) {
      tokeniser.token(stream, state);
      stream.start = stream.pos;
    }
  }
  assert.equal(tokeniser.indent(state, '', { unit: 4 }), null);
});
