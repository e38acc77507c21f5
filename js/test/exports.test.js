// The first layer as the embedding guide describes the C functions: texts in and out as UTF-8,
// output to the callbacks, neutral answers for dead handles, and the script text kept by reference.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createVorlane } from '../src/index.js';

async function started(source, output = [], options = null) {
  const vorlane = await createVorlane({ stdout: (text) => output.push(text), stderr: (text) => output.push(`[stderr] ${text}`) });
  vorlane.vorlane_initialize_export();
  const lexer = vorlane.lexer_create_export(source, options);
  const interpreter = vorlane.interpreter_create_export(vorlane.parser_create_export(lexer, ''), null);
  return { vorlane, lexer, interpreter };
}

test('texts cross the boundary as UTF-8 both ways', async () => {
  const output = [];
  const { vorlane, interpreter } = await started(
    'var name = "Ærø"\nactor Seal { name = "Sæl 🦭" }\ntale main {\n    print(name, "→")\n    Seal: "Hvad så, 船長?"\n}\n', output);
  assert.equal(vorlane.interpreter_start_tale_export(interpreter, 'main'), '');
  assert.equal(output.join(''), 'Ærø → \n');
  assert.equal(vorlane.interpreter_get_dialogue_line_export(interpreter), 'Hvad så, 船長?');
  assert.equal(vorlane.interpreter_get_dialogue_actor_identifier_export(interpreter), 'Seal');
  assert.equal(vorlane.interpreter_get_dialogue_actor_field_value_string_export(interpreter, 'name'), 'Sæl 🦭');
  assert.equal(vorlane.interpreter_set_global_string_export(interpreter, 'name', 'Ø'.repeat(5000) + '🦭'), '');
  assert.equal(vorlane.interpreter_get_global_string_export(interpreter, 'name'), 'Ø'.repeat(5000) + '🦭');
});

test('a dead handle gets the neutral answer', async () => {
  const { vorlane, interpreter } = await started('tale main { wait 5 }');
  for (const handle of [0, NaN, -1, 2.5, 123456, undefined]) {
    assert.equal(vorlane.interpreter_start_tale_export(handle, 'main'), 'The handle is not a live interpreter.');
    assert.equal(vorlane.interpreter_get_dialogue_line_export(handle), '');
    assert.equal(vorlane.interpreter_get_function_call_actor_export(handle, 0), -1);
  }
  vorlane.vorlane_free();
  assert.equal(vorlane.interpreter_is_executing_export(interpreter), 0);
  assert.equal(vorlane.lexer_report_errors_export(1), 0);
});

test('the script text stays for reports after the call that gave it', async () => {
  const output = [];
  const { vorlane, lexer } = await started('var x = 1.2.3\n', output, '{maximum_amount_of_errors_to_print: -1}');
  vorlane.interpreter_set_global_string_export(0, 'x', 'y'.repeat(100000)); // reuses the scratch memory
  output.length = 0;
  assert.equal(vorlane.lexer_report_errors_export(lexer), 0);
  vorlane.vorlane_wasm_set_plain_output(1);
  assert.equal(vorlane.lexer_report_errors_export(lexer), 0);
  assert.match(output.join(''), /Invalid number format '1\.2\.3'[\s\S]*var x = 1\.2\.3/);
});

test('texts are refused unless they are strings; only option texts may be null', async () => {
  const { vorlane, interpreter } = await started('tale main {}');
  assert.throws(() => vorlane.interpreter_start_tale_export(interpreter, null), TypeError);
  assert.throws(() => vorlane.interpreter_get_global_number_export(interpreter, 7), TypeError);
  assert.throws(() => vorlane.lexer_create_export(undefined, null), TypeError);
  assert.ok(Object.isFrozen(vorlane));
});

test('a level-2 script gives its tags and takes the answer to an awaited call', async () => {
  const { vorlane, interpreter } = await started(
    '#language 2\nactor Mira {}\nfunction ask(string)\nvar got = 0\ntale main {\n    Mira: "Hi." #mood:happy #vo_1 {\n        -> "A." #a\n        -> "B."\n    }\n    got = await ask("q")\n    Mira: "{got}"\n}\n');
  assert.equal(vorlane.interpreter_bind_function_export(interpreter, 'ask', 1), '');
  assert.equal(vorlane.interpreter_start_tale_export(interpreter, 'main'), '');
  assert.equal(vorlane.interpreter_get_dialogue_tags_export(interpreter), 'mood:happy vo_1');
  assert.deepEqual([0, 1].map((option) => vorlane.interpreter_get_dialogue_option_tags_export(interpreter, option)), ['a', '']);
  assert.notEqual(vorlane.interpreter_answer_function_call_export(interpreter, 1), '');
  vorlane.interpreter_choose_dialogue_option_export(interpreter, 1);
  assert.equal(vorlane.interpreter_get_locking_statement_export(interpreter), 6);
  assert.equal(vorlane.interpreter_get_function_call_argument_string_export(interpreter, 0, 0), 'q');
  assert.equal(vorlane.interpreter_answer_function_call_string_export(interpreter, 'Åse'), '');
  vorlane.interpreter_advance_export(interpreter);
  assert.equal(vorlane.interpreter_get_dialogue_line_export(interpreter), 'Åse');
});
