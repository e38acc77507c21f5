// The package's WASI shim on a memory of its own: output split inside a character arrives whole,
// the environment is the one given, clocks and random bytes are filled in.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createWasi } from '../src/wasi.js';

function shim(options) {
  const memory = new WebAssembly.Memory({ initial: 1 });
  const wasi = createWasi(options);
  wasi.start({ exports: { memory, _initialize() {} } });
  return { calls: wasi.imports.wasi_snapshot_preview1, memory, data: new DataView(memory.buffer), bytes: new Uint8Array(memory.buffer) };
}

test('writes reach the callbacks as text, a character split across writes whole', () => {
  const out = [];
  const err = [];
  const { calls, data, bytes } = shim({ stdout: (text) => out.push(text), stderr: (text) => err.push(text) });
  const text = new TextEncoder().encode('Sæl 🦭\n');
  bytes.set(text, 1000);
  // Two writes to standard output, the second starting inside the seal's four bytes; then one to
  // standard error with two pieces.
  const write = (fd, pieces) => {
    pieces.forEach(([start, length], index) => {
      data.setUint32(100 + index * 8, 1000 + start, true);
      data.setUint32(104 + index * 8, length, true);
    });
    assert.equal(calls.fd_write(fd, 100, pieces.length, 200), 0);
    return data.getUint32(200, true);
  };
  assert.equal(write(1, [[0, 7]]), 7);
  assert.equal(write(1, [[7, text.length - 7]]), text.length - 7);
  assert.equal(out.join(''), 'Sæl 🦭\n');
  assert.equal(write(2, [[0, 3], [3, 2]]), 5);
  assert.deepEqual(err, ['Sæl ']);
  assert.equal(calls.fd_write(5, 100, 1, 200), 8); // no such stream
});

test('the environment, the clocks and random bytes', () => {
  const { calls, data, bytes } = shim({ stdout: null, stderr: null, env: { NO_COLOR: '1' } });
  assert.equal(calls.environ_sizes_get(0, 4), 0);
  assert.deepEqual([data.getUint32(0, true), data.getUint32(4, true)], [1, 11]);
  assert.equal(calls.environ_get(16, 64), 0);
  assert.equal(data.getUint32(16, true), 64);
  assert.equal(new TextDecoder().decode(bytes.subarray(64, 75)), 'NO_COLOR=1\0');

  assert.equal(calls.clock_time_get(0, 1000n, 32), 0);
  const now = Number(data.getBigUint64(32, true) / 1000000n);
  assert.ok(Math.abs(now - Date.now()) < 60000);
  assert.equal(calls.clock_time_get(1, 1000n, 40), 0);
  assert.ok(data.getBigUint64(40, true) > 0n);

  assert.equal(calls.random_get(1024, 4096), 0);
  assert.ok(new Set(bytes.subarray(1024, 5120)).size > 200);
  assert.equal(calls.fd_write(1, 100, 0, 200), 0); // nothing written, discarded stream
  assert.throws(() => calls.proc_exit(3), { name: 'WasiExit', code: 3 });
  assert.equal(calls.path_open(), 52); // not supported
});
