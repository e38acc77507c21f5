// The few WASI imports the module uses, for Node and browsers alike: standard output and error go to
// callbacks as text, the environment is the one given, clocks and random bytes come from the host,
// and there are no files or arguments. `proc_exit` and traps end the module for good.

const ERRNO_SUCCESS = 0;
const ERRNO_BADF = 8;
const ERRNO_SPIPE = 70;
const FILETYPE_CHARACTER_DEVICE = 2;

/** Thrown when the module asks to exit; the instance cannot be used afterwards. */
export class WasiExit extends Error {
  constructor(code) {
    super(`the module exited with status ${code}`);
    this.name = 'WasiExit';
    this.code = code;
  }
}

export function createWasi({ stdout, stderr, env = {} }) {
  let memory = null;
  const encoder = new TextEncoder();
  // One decoder per stream, so a character split across two writes still arrives whole.
  const sinks = {
    1: { write: stdout, decoder: new TextDecoder('utf-8') },
    2: { write: stderr, decoder: new TextDecoder('utf-8') },
  };
  const environment = Object.entries(env).map(([name, value]) => encoder.encode(`${name}=${value}\0`));

  // Views of linear memory, made again after it grew (which detaches the old buffer).
  let dataView = null;
  let byteView = null;
  // (A view of a detached buffer has length 0.)
  const bytes = () => (byteView !== null && byteView.length !== 0 ? byteView : (byteView = new Uint8Array(memory.buffer)));
  const view = () => {
    const current = bytes();
    if (dataView === null || dataView.buffer !== current.buffer) dataView = new DataView(current.buffer);
    return dataView;
  };

  const imports = {
    fd_write(fd, iovs, iovsLength, writtenAt) {
      const sink = sinks[fd];
      if (!sink) return ERRNO_BADF;
      const data = view();
      if (sink.write === null) {
        let length = 0;
        for (let index = 0; index < iovsLength; index += 1) length += data.getUint32(iovs + index * 8 + 4, true);
        data.setUint32(writtenAt, length, true);
        return ERRNO_SUCCESS;
      }
      let written = 0;
      let text = '';
      const memoryBytes = bytes();
      for (let index = 0; index < iovsLength; index += 1) {
        const base = data.getUint32(iovs + index * 8, true);
        const length = data.getUint32(iovs + index * 8 + 4, true);
        const chunk = memoryBytes.subarray(base, base + length);
        written += length;
        if (length > 0) text += sink.decoder.decode(chunk, { stream: true });
      }
      data.setUint32(writtenAt, written, true);
      if (text !== '') sink.write(text);
      return ERRNO_SUCCESS;
    },
    fd_fdstat_get(fd, statAt) {
      if (fd > 2) return ERRNO_BADF;
      const data = view();
      for (let offset = 0; offset < 24; offset += 4) data.setUint32(statAt + offset, 0, true);
      data.setUint8(statAt, FILETYPE_CHARACTER_DEVICE);
      return ERRNO_SUCCESS;
    },
    fd_seek() {
      return ERRNO_SPIPE;
    },
    fd_close(fd) {
      return fd > 2 ? ERRNO_BADF : ERRNO_SUCCESS;
    },
    environ_sizes_get(countAt, sizeAt) {
      const data = view();
      data.setUint32(countAt, environment.length, true);
      data.setUint32(sizeAt, environment.reduce((total, entry) => total + entry.length, 0), true);
      return ERRNO_SUCCESS;
    },
    environ_get(pointersAt, bufferAt) {
      const data = view();
      let at = bufferAt;
      environment.forEach((entry, index) => {
        data.setUint32(pointersAt + index * 4, at, true);
        bytes().set(entry, at);
        at += entry.length;
      });
      return ERRNO_SUCCESS;
    },
    args_sizes_get(countAt, sizeAt) {
      const data = view();
      data.setUint32(countAt, 0, true);
      data.setUint32(sizeAt, 0, true);
      return ERRNO_SUCCESS;
    },
    args_get() {
      return ERRNO_SUCCESS;
    },
    clock_res_get(clock, resolutionAt) {
      view().setBigUint64(resolutionAt, 1000n, true);
      return ERRNO_SUCCESS;
    },
    // The real-time clock (0) from the date, the others from the monotonic clock; in nanoseconds.
    clock_time_get(clock, precision, timeAt) {
      const nanoseconds = clock === 0 ? BigInt(Date.now()) * 1000000n : BigInt(Math.round(performance.now() * 1e6));
      view().setBigUint64(timeAt, nanoseconds, true);
      return ERRNO_SUCCESS;
    },
    random_get(bufferAt, length) {
      const target = bytes().subarray(bufferAt, bufferAt + length);
      const crypto = globalThis.crypto;
      if (crypto && typeof crypto.getRandomValues === 'function') {
        for (let at = 0; at < length; at += 65536) crypto.getRandomValues(target.subarray(at, Math.min(length, at + 65536)));
      } else {
        for (let at = 0; at < length; at += 1) target[at] = Math.floor(Math.random() * 256);
      }
      return ERRNO_SUCCESS;
    },
    sched_yield() {
      return ERRNO_SUCCESS;
    },
    proc_exit(code) {
      throw new WasiExit(code);
    },
  };

  // Anything else the module might name answers "not supported" rather than failing to link.
  const table = new Proxy(imports, {
    get(target, name) {
      return name in target ? target[name] : () => 52; // ERRNO_NOSYS
    },
  });

  return {
    imports: { wasi_snapshot_preview1: table },
    start(instance) {
      memory = instance.exports.memory;
      instance.exports._initialize();
    },
    // Where standard output (1) or error (2) goes from now on: a callback, or null to discard it.
    redirect(fd, write) {
      sinks[fd].write = write;
    },
    output(fd) {
      return sinks[fd].write;
    },
  };
}
