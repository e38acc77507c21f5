// The module reads numbers as the native library does: every decimal in a script to the correctly
// rounded double (JavaScript's own reading is the reference), and every double through a saved state
// and back to the same bits.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createVorlane } from '../src/index.js';

// A small seeded generator (mulberry32), so a failure repeats.
function generator(seed) {
  let state = seed >>> 0;
  return () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let mixed = Math.imul(state ^ (state >>> 15), 1 | state);
    mixed = (mixed + Math.imul(mixed ^ (mixed >>> 7), 61 | mixed)) ^ mixed;
    return ((mixed ^ (mixed >>> 14)) >>> 0) / 4294967296;
  };
}

async function library() {
  const vorlane = await createVorlane({ stdout: () => {}, stderr: () => {} });
  vorlane.vorlane_initialize_export();
  const interpreterOf = (source) => {
    const lexer = vorlane.lexer_create_export(source, null);
    assert.equal(vorlane.lexer_report_errors_export(lexer), 1);
    const parser = vorlane.parser_create_export(lexer, null);
    assert.equal(vorlane.parser_report_errors_export(parser), 1);
    return vorlane.interpreter_create_export(parser, null);
  };
  return { vorlane, interpreterOf };
}

test('every number in a script reads to the correctly rounded double', async () => {
  const { vorlane, interpreterOf } = await library();
  const random = generator(20261221);
  const digit = () => String(Math.floor(random() * 10));
  const numbers = ['1.', '0.5', '9007199254740993', '900719925474099.3', '123456789012345.6', '0.000000000000001',
    `1${'0'.repeat(400)}`, `0.${'0'.repeat(400)}1`, '179769313486231580793728971405303415079934132710037826936173778980444968292764750946649017977587207096330286416692887910946555547851940402630657488671505820681908902000708383676273854845817711531764475730270069855571366959622842914819860834936475292719074168444365510704342711559699508093042880177904174497792',
    `0.${'0'.repeat(323)}247`, `0.${'0'.repeat(323)}2470328229206232720882`, `0.${'0'.repeat(307)}22250738585072011`];
  for (let round = 0; round < 40000; round += 1) {
    let number = digit();
    const digits = Math.floor(random() * 24);
    const period = random() < 0.5 ? Math.floor(random() * (digits + 1)) : -1;
    for (let at = 0; at < digits; at += 1) number += (at === period ? '.' : '') + digit();
    numbers.push(number);
  }
  for (let start = 0; start < numbers.length; start += 2000) {
    const batch = numbers.slice(start, start + 2000);
    const interpreter = interpreterOf(batch.map((number, index) => `var n${index} = ${number}\n`).join(''));
    batch.forEach((number, index) => {
      assert.equal(vorlane.interpreter_get_global_number_export(interpreter, `n${index}`), Number(number), number);
    });
    vorlane.vorlane_free();
  }
});

test('every double comes back from a saved state with the same bits', async () => {
  const { vorlane, interpreterOf } = await library();
  const random = generator(20261220);
  const bits = new DataView(new ArrayBuffer(8));
  const source = Array.from({ length: 500 }, (_, index) => `var n${index} = 0\n`).join('');
  for (let round = 0; round < 40; round += 1) {
    const saving = interpreterOf(source);
    const values = [];
    for (let index = 0; index < 500; index += 1) {
      let value;
      do {
        bits.setUint32(0, Math.floor(random() * 4294967296));
        bits.setUint32(4, Math.floor(random() * 4294967296));
        value = bits.getFloat64(0);
      } while (!Number.isFinite(value));
      values.push(value);
      assert.equal(vorlane.interpreter_set_global_number_export(saving, `n${index}`, value), '');
    }
    const state = vorlane.interpreter_save_state_export(saving);
    const loading = interpreterOf(source);
    assert.equal(vorlane.interpreter_load_state_export(loading, state), '');
    values.forEach((value, index) => {
      assert.ok(Object.is(vorlane.interpreter_get_global_number_export(loading, `n${index}`), value), String(value));
    });
    vorlane.vorlane_free();
  }
});
