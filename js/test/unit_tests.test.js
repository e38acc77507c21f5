// The library's unit tests of number reading and writing, the lexer and the JSON5 reader, built for
// the module's target by `npm run build` (where GoogleTest's sources are installed) and run under
// Node: the round-trip properties hold in the module as they do natively.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import { fileURLToPath } from 'node:url';

const program = fileURLToPath(new URL('../build/vorlane_wasm_unit_tests.wasm', import.meta.url));
const runner = fileURLToPath(new URL('../scripts/run_wasi.mjs', import.meta.url));

test('the unit tests pass in the module', { skip: !existsSync(program) && 'no GoogleTest sources: not built' }, () => {
  // One thread: Node 20 was seen to crash on its way out after the long property tests while its
  // background compiler threads were still at work on the module.
  const run = spawnSync(process.execPath, ['--no-warnings', '--single-threaded', runner, program, '--gtest_brief=1'],
                        { encoding: 'utf8' });
  assert.equal(run.status, 0, run.stdout + run.stderr);
  assert.match(run.stdout, /\[  PASSED  \] \d+ tests?/);
});
