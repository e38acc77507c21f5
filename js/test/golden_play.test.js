// Every transcript of tests/golden/play/ played through the first layer: the same bytes as the
// `vorlane play` command prints for the same words, and the same exit status.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, readdirSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { createVorlane } from '../src/index.js';
import { play } from './support/play_host.js';

const root = fileURLToPath(new URL('../..', import.meta.url));
const golden = `${root}/tests/golden/play`;
const cases = readdirSync(golden).filter((name) => name.endsWith('.args')).map((name) => name.slice(0, -5)).sort();

test('there are transcripts to play', () => assert.ok(cases.length > 0));

for (const name of cases) {
  test(`play transcript ${name}`, async () => {
    const words = readFileSync(`${golden}/${name}.args`, 'utf8').split('\n')[0].split(' ').filter((word) => word);
    assert.equal(words.shift(), 'play');
    let output = '';
    const print = (text) => { output += text; };
    const vorlane = await createVorlane({ stdout: print, stderr: print });
    vorlane.vorlane_initialize_export();
    const status = play(vorlane, words, { root, print });
    assert.equal(output, readFileSync(`${golden}/${name}.expected`, 'utf8'));
    assert.equal(String(status), readFileSync(`${golden}/${name}.status`, 'utf8').split('\n')[0]);
  });
}
