// Loads the package as a browser would: the module fetched over HTTP, and texts decoded without
// Node's Buffer. Prints a small story played by each. Run by browser_paths.test.js in a process of
// its own.
import { createServer } from 'node:http';
import { readFileSync } from 'node:fs';
import { loadVorlane } from '../../src/index.js';

const wasm = readFileSync(new URL('../../vorlane.wasm', import.meta.url));
const source = 'actor Seal { name = "Sæl 🦭" }\ntale main {\n    print("Ærø")\n    Seal: "Hvad så, 船長?"\n}\n';

async function play(options) {
  let output = '';
  const vorlane = await loadVorlane({ ...options, stdout: (text) => { output += text; } });
  for (const event of vorlane.compile(source).start()) {
    if (event.type === 'line') output += `${event.speaker}: ${event.text}\n`;
  }
  return output;
}

const server = createServer((request, response) => {
  response.setHeader('content-type', 'application/wasm');
  response.end(wasm);
});
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
const fetched = await play({ wasm: `http://127.0.0.1:${server.address().port}/vorlane.wasm` });
server.close();

const buffer = globalThis.Buffer;
globalThis.Buffer = undefined;
let decoded;
try {
  decoded = await play({ wasm });
} finally {
  globalThis.Buffer = buffer;
}
process.stdout.write(fetched + decoded);
