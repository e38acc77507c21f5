// Builds the playground into dist/: the WebAssembly module of ../js (with its CMake build), the page's
// code bundled by esbuild into one classic script with the module inlined (so the page also opens
// from file://), and the map drawer in a script of its own, loaded when the first map is drawn.
import { execFileSync } from 'node:child_process';
import { copyFileSync, mkdirSync, readdirSync, readFileSync, rmSync, statSync } from 'node:fs';
import { gzipSync } from 'node:zlib';
import { fileURLToPath } from 'node:url';
import * as esbuild from 'esbuild';

const webFolder = fileURLToPath(new URL('..', import.meta.url));
const packageFolder = fileURLToPath(new URL('../../js/', import.meta.url));
const examplesFolder = fileURLToPath(new URL('../../examples/', import.meta.url));
const pageExamplesFolder = fileURLToPath(new URL('../examples/', import.meta.url));
const dist = `${webFolder}dist/`;

if (process.env.VORLANE_WEB_SKIP_WASM !== '1') {
  execFileSync('npm', ['run', 'build'], { cwd: packageFolder, stdio: 'inherit' });
}

// The bundled examples: the stories first (the page's own level-2 tour after them), then one script
// per feature.
function examples() {
  const list = [];
  const add = (folder, prefix) => {
    for (const name of readdirSync(folder).sort()) {
      const path = `${folder}${name}`;
      if (name.endsWith('.vl') && statSync(path).isFile()) {
        list.push({ name: `${prefix}${name.slice(0, -3)}`, source: readFileSync(path, 'utf8') });
      }
    }
  };
  add(examplesFolder, '');
  add(pageExamplesFolder, '');
  add(`${examplesFolder}features/`, 'features/');
  list.sort((a, b) => (a.name === 'lighthouse' ? -1 : b.name === 'lighthouse' ? 1 : 0));
  return list;
}

const examplesPlugin = {
  name: 'examples',
  setup(build) {
    build.onResolve({ filter: /\/examples\.js$/ }, () => ({ path: 'examples', namespace: 'examples' }));
    build.onLoad({ filter: /.*/, namespace: 'examples' }, () => ({
      contents: `export const examples = ${JSON.stringify(examples())};`,
      loader: 'js',
      watchFiles: [examplesFolder, pageExamplesFolder],
    }));
  },
};

rmSync(dist, { recursive: true, force: true });
mkdirSync(dist, { recursive: true });
const common = { bundle: true, minify: true, format: 'iife', target: 'es2022', logLevel: 'warning', legalComments: 'eof' };
await esbuild.build({
  ...common,
  entryPoints: [`${webFolder}src/main.js`],
  outfile: `${dist}playground.js`,
  loader: { '.wasm': 'binary' },
  plugins: [examplesPlugin],
  // The package finds its module beside its code when none is given; the page always gives it.
  define: { 'import.meta.url': '"about:blank"' },
});
await esbuild.build({
  ...common,
  stdin: { contents: "export { instance } from '@viz-js/viz';", resolveDir: webFolder },
  globalName: 'VorlaneViz',
  outfile: `${dist}viz.js`,
});
for (const file of ['index.html', 'playground.css']) copyFileSync(`${webFolder}src/${file}`, `${dist}${file}`);

const size = (file) => {
  const bytes = readFileSync(`${dist}${file}`);
  return { raw: bytes.length, gzip: gzipSync(bytes, { level: 9 }).length };
};
const kb = (bytes) => `${(bytes / 1024).toFixed(0)} KB`;
const first = ['index.html', 'playground.css', 'playground.js'].map(size);
const firstRaw = first.reduce((sum, entry) => sum + entry.raw, 0);
const firstGzip = first.reduce((sum, entry) => sum + entry.gzip, 0);
const map = size('viz.js');
console.log(`web/dist: first load ${kb(firstRaw)} (${kb(firstGzip)} gzipped); the map drawer, loaded with the first map, ${kb(map.raw)} (${kb(map.gzip)} gzipped)`);
