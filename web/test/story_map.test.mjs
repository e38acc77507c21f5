// The page's story map is the command line's: the DOT it hands to Graphviz is byte for byte what
// `vorlane graph` writes for the same script.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { loadVorlane } from 'vorlane';
import { storyMapDot } from '../src/story_map.js';

const root = fileURLToPath(new URL('../../', import.meta.url));
const vorlaneCommand = process.env.VORLANE ?? `${root}build/vorlane`;

// Many tales in a ring with options around the jumps: the lighter map, its labels as tooltips.
const ring = Array.from({ length: 520 }, (_, index) =>
  `tale t${index} { Mira: "Step ${index}?" { -> "On to the next tale, hyphenated-and-rather-long-words." jump t${(index + 1) % 520} -> "Stop." } }`).join('\n');

const cases = [
  ...['lighthouse.vl', 'harbour.vl'].map((name) => ({ file: `examples/${name}` })),
  ...readdirSync(`${root}examples/features`).map((name) => ({ file: `examples/features/${name}` })),
  ...['branches', 'reachability'].map((name) => ({ file: `tests/golden/graph/${name}.input` })),
  { file: 'examples/harbour.vl', start: 'harbour' },
  { file: 'ring.vl', source: `actor Mira { name = "Mira" }\n${ring}\n`, start: 't0' },
];

test('the map the page draws is the DOT vorlane graph writes', { skip: !process.env.CI && !existsSync(vorlaneCommand) && 'build vorlane first' }, async () => {
  const vorlane = await loadVorlane({ stdout: null, stderr: null });
  const scratch = mkdtempSync(join(tmpdir(), 'vorlane-map-'));
  for (const { file, source, start } of cases) {
    const text = source ?? readFileSync(`${root}${file}`, 'utf8');
    const path = source === undefined ? file : join(scratch, file);
    if (source !== undefined) writeFileSync(path, source);
    const args = ['graph', path, ...(start ? ['--tale', start] : [])];
    const expected = execFileSync(vorlaneCommand, args, { cwd: root, encoding: 'utf8' });
    vorlane.reset();
    const script = vorlane.compile(text, { file: path });
    assert.equal(storyMapDot(script.outline, { file: path, start: start ?? 'main' }), expected, `${file} from ${start ?? 'main'}`);
  }
});
