// The package's read-me plays its story as it says it does.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, writeFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { readmeExample } from '../scripts/readme_example.mjs';

test('the read-me example prints what the read-me shows', () => {
  const { code, output } = readmeExample(readFileSync(new URL('../README.md', import.meta.url), 'utf8'));
  const folder = mkdtempSync(`${tmpdir()}/vorlane-readme-`);
  try {
    const entry = new URL('../src/index.js', import.meta.url).href;
    writeFileSync(`${folder}/play.mjs`, code.replace("from 'vorlane'", `from '${entry}'`));
    assert.equal(execFileSync(process.execPath, [`${folder}/play.mjs`], { encoding: 'utf8' }), output);
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
});
