// The first layer: the library's C functions under their own names, taking and returning JavaScript
// numbers and strings (UTF-8 inside the module). What the library writes to standard output and
// error reaches the `stdout` and `stderr` callbacks.
import { createWasi, WasiExit } from './wasi.js';

// Each function's result and parameters: d a double, s a text, v nothing (results only).
export const signatures = Object.freeze({
    vorlane_initialize_export: 'v',
    vorlane_free: 'v',
    lexer_create_export: 'dss',
    lexer_report_errors_export: 'dd',
    lexer_print_tokens_export: 'vd',
    parser_create_export: 'dds',
    parser_report_errors_export: 'dd',
    parser_print_export: 'vd',
    interpreter_create_export: 'dds',
    interpreter_start_tale_export: 'sds',
    interpreter_advance_export: 'dd',
    interpreter_choose_dialogue_option_export: 'vdd',
    interpreter_get_number_of_function_calls_export: 'dd',
    interpreter_get_function_call_id_export: 'ddd',
    interpreter_get_function_call_name_export: 'sdd',
    interpreter_get_function_call_actor_export: 'ddd',
    interpreter_get_function_call_arguments_length_export: 'ddd',
    interpreter_get_function_call_argument_type_export: 'dddd',
    interpreter_get_function_call_argument_number_export: 'dddd',
    interpreter_get_function_call_argument_string_export: 'sddd',
    interpreter_function_calls_clear_export: 'vd',
    interpreter_get_asynchronous_action_calls_length_export: 'dd',
    interpreter_get_asynchronous_action_call_actor_export: 'ddd',
    interpreter_get_asynchronous_action_call_action_export: 'sdd',
    interpreter_get_asynchronous_action_call_arguments_length_export: 'ddd',
    interpreter_get_asynchronous_action_call_argument_type_export: 'dddd',
    interpreter_get_asynchronous_action_call_argument_number_export: 'dddd',
    interpreter_get_asynchronous_action_call_argument_string_export: 'sddd',
    interpreter_get_asynchronous_action_call_duration_export: 'ddd',
    interpreter_asynchronous_action_calls_delete_call_export: 'vdd',
    interpreter_asynchronous_action_calls_clear_export: 'vd',
    interpreter_get_synchronous_action_call_actor_export: 'dd',
    interpreter_get_synchronous_action_call_action_export: 'sd',
    interpreter_get_synchronous_action_call_arguments_length_export: 'dd',
    interpreter_get_synchronous_action_call_argument_type_export: 'ddd',
    interpreter_get_synchronous_action_call_argument_number_export: 'ddd',
    interpreter_get_synchronous_action_call_argument_string_export: 'sdd',
    interpreter_get_synchronous_action_call_duration_export: 'dd',
    interpreter_get_dialogue_line_export: 'sd',
    interpreter_get_number_of_options_export: 'dd',
    interpreter_get_dialogue_option_export: 'sdd',
    interpreter_get_dialogue_actor_identifier_export: 'sd',
    interpreter_get_dialogue_actor_number_of_keys_export: 'dd',
    interpreter_get_dialogue_actor_field_key_export: 'sdd',
    interpreter_get_dialogue_actor_field_value_type_export: 'dds',
    interpreter_get_dialogue_actor_field_value_number_export: 'dds',
    interpreter_get_dialogue_actor_field_value_string_export: 'sds',
    interpreter_get_number_of_global_symbols_export: 'dd',
    interpreter_get_global_key_export: 'sdd',
    interpreter_get_global_key_type_export: 'ddd',
    interpreter_get_status_export: 'dd',
    interpreter_get_locking_statement_export: 'dd',
    interpreter_get_current_scope_id_export: 'dd',
    interpreter_get_wait_duration_export: 'dd',
    interpreter_is_executing_export: 'dd',
    interpreter_bind_function_export: 'sdsd',
    interpreter_bind_actor_export: 'sdsd',
    interpreter_analise_code_export: 'vd',
    interpreter_run: 'vd',
    interpreter_print_global_symbols_export: 'vd',
    interpreter_should_continue_getting_options_export: 'dd',
    interpreter_get_dialogue_condition_export: 'dd',
    interpreter_get_dialogue_option_condition_export: 'ddd',
    interpreter_get_global_type_export: 'dds',
    interpreter_get_global_number_export: 'dds',
    interpreter_get_global_string_export: 'sds',
    interpreter_set_global_number_export: 'sdsd',
    interpreter_set_global_string_export: 'sdss',
    interpreter_save_state_export: 'sd',
    interpreter_load_state_export: 'sds',
    interpreter_get_dialogue_line_id_export: 'sd',
    interpreter_get_dialogue_option_id_export: 'sdd',
    interpreter_get_string_table_export: 'sd',
    interpreter_get_global_kind_export: 'sds',
    interpreter_load_state_into_edited_script_export: 'sdss',
    // Level 2: tags of lines and options, answers to awaited calls.
    interpreter_get_dialogue_tags_export: 'sd',
    interpreter_get_dialogue_option_tags_export: 'sdd',
    interpreter_answer_function_call_export: 'sdd',
    interpreter_answer_function_call_string_export: 'sds',
    // The module's own: the analysis of a script as JSON text, output without colour, and the ids of a
    // level-2 script's once-only options.
    vorlane_wasm_analyse: 'ssss',
    vorlane_wasm_set_plain_output: 'vd',
    vorlane_wasm_once_options: 'sd',
});

// The parameters that may be null (the option texts): null and undefined pass NULL.
const nullable = new Set(['lexer_create_export:1', 'parser_create_export:1', 'interpreter_create_export:1',
  'interpreter_load_state_into_edited_script_export:2']);

let compiled = null;

async function compile(wasm) {
  if (wasm instanceof WebAssembly.Module) return wasm;
  if (wasm instanceof ArrayBuffer || ArrayBuffer.isView(wasm)) return WebAssembly.compile(wasm);
  if (wasm === undefined && compiled) return compiled;
  const url = wasm === undefined ? new URL('../vorlane.wasm', import.meta.url) : new URL(String(wasm), globalThis.location?.href);
  let module;
  if (url.protocol === 'file:') {
    // Node only: kept from bundlers, which would otherwise try to pack the module for a browser.
    const fileSystem = 'node:fs/promises';
    const { readFile } = await import(/* webpackIgnore: true */ /* @vite-ignore */ fileSystem);
    module = await WebAssembly.compile(await readFile(url));
  } else {
    const response = await fetch(url);
    if (!response.ok) throw new Error(`cannot fetch ${url}: ${response.status} ${response.statusText}`);
    module = await WebAssembly.compile(await response.arrayBuffer());
  }
  if (wasm === undefined) compiled = module;
  return module;
}

function defaultSink(stream) {
  const process = globalThis.process;
  if (process && process[stream] && typeof process[stream].write === 'function') {
    return (text) => process[stream].write(text);
  }
  // A browser: whole lines to the console.
  let pending = '';
  const log = stream === 'stderr' ? console.error : console.log;
  return (text) => {
    pending += text;
    const end = pending.lastIndexOf('\n');
    if (end < 0) return;
    for (const line of pending.slice(0, end).split('\n')) log(line);
    pending = pending.slice(end + 1);
  };
}

/**
 * Instantiates the module and wraps each export as a JavaScript function of the same name that takes
 * and returns numbers and strings. Used by both layers.
 * @internal
 */
export async function instantiate(options = {}) {
  // null discards the stream's text unread; undefined sends it to the process's stream (Node) or
  // the console (browsers).
  const stdout = options.stdout === null ? null : options.stdout ?? defaultSink('stdout');
  const stderr = options.stderr === null ? null : options.stderr ?? defaultSink('stderr');
  if ((stdout !== null && typeof stdout !== 'function') || (stderr !== null && typeof stderr !== 'function')) {
    throw new TypeError('stdout and stderr must be functions that take a text, or null');
  }
  const wasi = createWasi({ stdout, stderr, env: options.env ?? {} });
  const instance = await WebAssembly.instantiate(await compile(options.wasm), wasi.imports);
  wasi.start(instance);
  const exports = instance.exports;
  const memory = exports.memory;
  const encoder = new TextEncoder();
  const decoder = new TextDecoder('utf-8');
  let failure = null;
  // Script texts given to lexer_create_export stay in the module until vorlane_free.
  let retained = [];

  // The view of linear memory, made again after the memory grew: that detaches the old buffer, and a
  // view of a detached buffer has length 0.
  let heap = new Uint8Array(memory.buffer);
  const bytes = () => (heap.length !== 0 ? heap : (heap = new Uint8Array(memory.buffer)));

  // In Node a Buffer over the memory decodes short texts quicker than a TextDecoder.
  const NodeBuffer = typeof globalThis.Buffer === 'function' ? globalThis.Buffer : null;
  let nodeBuffer = NodeBuffer !== null ? NodeBuffer.from(memory.buffer) : null;

  const readText = (address) => {
    if (address === 0) return '';
    const view = bytes();
    const end = view.indexOf(0, address);
    if (end === address) return '';
    if (nodeBuffer !== null) {
      if (nodeBuffer.length === 0) nodeBuffer = NodeBuffer.from(memory.buffer);
      return nodeBuffer.toString('utf8', address, end);
    }
    return decoder.decode(view.subarray(address, end));
  };

  // Texts passed in are only read during the call: they share one scratch block, grown as needed.
  let scratch = 0;
  let scratchSize = 0;
  const reserveScratch = (size) => {
    if (size <= scratchSize) return;
    if (scratch !== 0) exports.vorlane_wasm_release(scratch);
    scratchSize = Math.max(size, 2 * scratchSize, 4096);
    scratch = exports.vorlane_wasm_allocate(scratchSize);
    if (scratch === 0) {
      scratchSize = 0;
      throw new RangeError('the module is out of memory');
    }
  };
  // Writes `text` and its NUL at `address` (room for 3 bytes per UTF-16 unit and the NUL).
  const writeAt = (text, address, room) => {
    const { written } = encoder.encodeInto(text, bytes().subarray(address, address + room - 1));
    bytes()[address + written] = 0;
    return written + 1;
  };
  // The script text stays in the module until vorlane_free: reports read it again.
  const keepText = (text) => {
    const room = text.length * 3 + 1;
    const address = exports.vorlane_wasm_allocate(room);
    if (address === 0) throw new RangeError('the module is out of memory');
    writeAt(text, address, room);
    retained.push(address);
    return address;
  };

  const stopped = () => new Error(`the module stopped after an earlier failure (${failure.message})`);
  const call = (exported, values) => {
    if (failure) throw stopped();
    try {
      return exported(...values);
    } catch (error) {
      failure = error instanceof Error ? error : new Error(String(error));
      throw error;
    }
  };

  const functions = {};
  for (const [name, signature] of Object.entries(signatures)) {
    const exported = exports[name];
    if (typeof exported !== 'function') throw new Error(`the module lacks ${name}`);
    const result = signature[0];
    const parameters = signature.slice(1);
    const finish = result === 's' ? readText : result === 'v' ? () => undefined : (value) => value;
    let wrapped;
    if (!parameters.includes('s')) {
      // Numbers only: no marshalling (the engine converts each argument to a double).
      const failed = (error) => {
        if (!failure) failure = error instanceof Error ? error : new Error(String(error));
        return error;
      };
      if (parameters.length === 0) {
        wrapped = () => {
          if (failure) throw stopped();
          try { return finish(exported()); } catch (error) { throw failed(error); }
        };
      } else if (parameters.length === 1) {
        wrapped = (a) => {
          if (failure) throw stopped();
          try { return finish(exported(a)); } catch (error) { throw failed(error); }
        };
      } else if (parameters.length === 2) {
        wrapped = (a, b) => {
          if (failure) throw stopped();
          try { return finish(exported(a, b)); } catch (error) { throw failed(error); }
        };
      } else {
        wrapped = (a, b, c) => {
          if (failure) throw stopped();
          try { return finish(exported(a, b, c)); } catch (error) { throw failed(error); }
        };
      }
    } else {
      const mayBeNull = parameters.split('').map((_, index) => nullable.has(`${name}:${index}`));
      const keeps = name === 'lexer_create_export';
      wrapped = (...args) => {
        if (failure) throw stopped();
        const values = new Array(parameters.length);
        let room = 0;
        for (let index = 0; index < parameters.length; index += 1) {
          const value = args[index];
          if (parameters[index] === 'd') continue;
          if (value == null && mayBeNull[index]) continue;
          if (typeof value !== 'string') throw new TypeError(`${name}: argument ${index + 1} must be a string`);
          if (!(keeps && index === 0)) room += value.length * 3 + 1;
        }
        reserveScratch(room);
        let at = scratch;
        for (let index = 0; index < parameters.length; index += 1) {
          const value = args[index];
          if (parameters[index] === 'd') {
            values[index] = value;
          } else if (value == null) {
            values[index] = 0;
          } else if (keeps && index === 0) {
            values[index] = keepText(value);
          } else {
            values[index] = at;
            at += writeAt(value, at, value.length * 3 + 1);
          }
        }
        return finish(call(exported, values));
      };
    }
    if (name === 'vorlane_free') {
      const free = wrapped;
      wrapped = () => {
        free();
        releaseRetained();
      };
    }
    Object.defineProperty(wrapped, 'name', { value: name });
    functions[name] = wrapped;
  }
  function releaseRetained() {
    for (const address of retained) exports.vorlane_wasm_release(address);
    retained = [];
  }
  return { functions, failed: () => failure, wasi };
}

/**
 * Resolves to an object whose methods are the library's C functions under their exact names, plus
 * the module's `vorlane_wasm_analyse` and `vorlane_wasm_set_plain_output`.
 */
export async function createVorlane(options = {}) {
  const { functions } = await instantiate(options);
  return Object.freeze(functions);
}
