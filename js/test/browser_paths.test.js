// The paths a browser takes: the module fetched from a URL, texts decoded by TextDecoder.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';

test('the package loads its module from a URL and reads texts without Node Buffer', () => {
  const script = new URL('./support/browser_like.mjs', import.meta.url).pathname;
  const played = 'Ærø \nSæl 🦭: Hvad så, 船長?\n"Hvad så, 船長?" is popping: ';
  assert.equal(execFileSync(process.execPath, [script], { encoding: 'utf8' }), played + played);
});
