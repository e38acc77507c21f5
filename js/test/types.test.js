// The TypeScript declarations compile against a program that uses both layers, and name exactly the
// library's C functions and the module's own.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { signatures } from '../src/core.js';

test('the declarations compile against their use', () => {
  const compiler = createRequire(import.meta.url).resolve('typescript/bin/tsc');
  const project = new URL('../typecheck/tsconfig.json', import.meta.url).pathname;
  execFileSync(process.execPath, [compiler, '-p', project], { encoding: 'utf8', stdio: 'pipe' });
});

test('the first layer declares every C function of the header and the module', () => {
  const header = readFileSync(new URL('../../include/vorlane.h', import.meta.url), 'utf8').replace(/\/\*[\s\S]*?\*\//g, '').replace(/^#.*$/gm, '');
  const exported = [...header.matchAll(/VORLANE_API\s+[^;(]*?\b([a-z_]+)\(/g)].map((match) => match[1]);
  assert.equal(exported.length, 79);
  const own = ['vorlane_wasm_analyse', 'vorlane_wasm_set_plain_output', 'vorlane_wasm_once_options'];
  assert.deepEqual(Object.keys(signatures).sort(), [...exported, ...own].sort());
  const typings = readFileSync(new URL('../src/index.d.ts', import.meta.url), 'utf8');
  const start = typings.indexOf('export interface VorlaneExports {');
  const declarations = typings.slice(start, typings.indexOf('\n}', start));
  const declared = [...declarations.matchAll(/^ {2}([a-z_]+)\(/gm)].map((match) => match[1]);
  assert.deepEqual(declared.sort(), [...exported, ...own].sort());
});
