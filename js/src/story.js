// The second layer: scripts compiled into records, tales played as a sequence of events, and clear
// errors for every call that cannot be served.
import { instantiate } from './core.js';

/** Every misuse and every refusal of the library arrives as a VorlaneError with a stable `code`. */
export class VorlaneError extends Error {
  constructor(code, message, details = {}) {
    super(message);
    this.name = 'VorlaneError';
    this.code = code;
    Object.assign(this, details);
  }
}

const Locking = { None: 0, Dialogue: 1, Join: 2, Wait: 3, Synchronous: 4, Await: 6 };
const pause = Object.freeze({ type: 'pause' });

// The library gives a line's or an option's tags without their `#`, one space between them.
const noTags = Object.freeze([]);
const tagsOf = (text) => (text === '' ? noTags : Object.freeze(text.split(' ')));

// The line a script opts in to language level 2 with, as its first.
const levelTwoOpening = '#language 2\n';

const isThenable = (value) => value !== null && (typeof value === 'object' || typeof value === 'function')
  && typeof value.then === 'function';

// What a game may answer an awaited call with: a number or a text (true and false as 1 and 0); null
// and undefined leave it unanswered, so the script receives 0.
function answerOf(what, value) {
  if (typeof value === 'number' || typeof value === 'string' || value === undefined || value === null) return value ?? null;
  if (typeof value === 'boolean') return value ? 1 : 0;
  throw new TypeError(`${what} must be a number, a string or a boolean (or nothing, for no answer)`);
}

const quoted = (text) => `"${text.replace(/["\\]/g, '\\$&').replace(/\n/g, '\\n')}"`;

function checkName(what, name) {
  if (typeof name !== 'string' || name === '') throw new TypeError(`${what} must be a non-empty string`);
}

// A line of the string table (RFC 4180, CRLF) into its fields.
function parseCsv(text) {
  const rows = [];
  let row = [];
  let field = '';
  let quotedField = false;
  for (let at = 0; at < text.length; at += 1) {
    const character = text[at];
    if (quotedField) {
      if (character === '"' && text[at + 1] === '"') {
        field += '"';
        at += 1;
      } else if (character === '"') {
        quotedField = false;
      } else {
        field += character;
      }
    } else if (character === '"') {
      quotedField = true;
    } else if (character === ',') {
      row.push(field);
      field = '';
    } else if (character === '\r' && text[at + 1] === '\n') {
      row.push(field);
      rows.push(row);
      row = [];
      field = '';
      at += 1;
    } else {
      field += character;
    }
  }
  if (field !== '' || row.length > 0) {
    row.push(field);
    rows.push(row);
  }
  return rows;
}

/**
 * Loads the module and resolves to a Vorlane: compiles scripts and plays their tales.
 * @param {{stdout?: ((text: string) => void) | null, stderr?: ((text: string) => void) | null, wasm?: any}} [options]
 */
export async function loadVorlane(options = {}) {
  const core = await instantiate(options);
  const lib = core.functions;
  lib.vorlane_initialize_export();
  // Reports are caught while a script is compiled, whatever standard output is given to.
  const captured = (action) => {
    const previous = core.wasi.output(1);
    const texts = [];
    core.wasi.redirect(1, (text) => texts.push(text));
    try {
      action();
      return texts.join('');
    } finally {
      core.wasi.redirect(1, previous);
    }
  };
  return new Vorlane(lib, captured, core.failed);
}

export class Vorlane {
  #lib;
  #captured;
  #failed;
  #generation = 0;

  /** @internal Use loadVorlane(). */
  constructor(lib, captured, failed) {
    this.#lib = lib;
    this.#captured = captured;
    this.#failed = failed;
  }

  /** @internal */
  get lib() {
    if (this.#failed()) throw new VorlaneError('module-failed', `The module stopped after a failure: ${this.#failed().message}`);
    return this.#lib;
  }

  /** @internal */
  get generation() {
    return this.#generation;
  }

  /** @internal */
  captured(action) {
    return this.#captured(action);
  }

  /**
   * Reads a script: its errors and warnings as records, its tales and declarations. A script with
   * errors cannot be started; one with warnings can.
   */
  compile(source, options = {}) {
    if (typeof source !== 'string') throw new TypeError('compile: the source must be a string');
    if (source.includes('\0')) {
      throw new VorlaneError('invalid-source', 'The script holds a NUL byte: the text would end there.');
    }
    if (source.startsWith('\uFEFF')) source = source.slice(1);
    const file = options.file ?? '';
    if (typeof file !== 'string') throw new TypeError('compile: file must be a string');
    const lib = this.lib;
    let lexer = 0;
    let parser = 0;
    let clean = false;
    const report = this.captured(() => {
      lexer = lib.lexer_create_export(source, `{filepath: ${quoted(file)}, error_context_amount: 2, maximum_amount_of_errors_to_print: -1}`);
      const lexicallyClean = lib.lexer_report_errors_export(lexer) === 1;
      parser = lib.parser_create_export(lexer, null);
      clean = lib.parser_report_errors_export(parser) === 1 && lexicallyClean;
    });
    let analysis = null;
    const check = options.check ?? true;
    if (check !== true && check !== false && (typeof check !== 'object' || check === null)) {
      throw new TypeError('compile: check must be true, false or {startTale, entries}');
    }
    if (!clean || check !== false) {
      const checks = check === false ? '' : [check.startTale ?? 'main', ...(check.entries ?? [])].join('\n');
      analysis = JSON.parse(lib.vorlane_wasm_analyse(source, file, checks));
    }
    return new Script(this, { source, file, parser, clean, report, analysis, options });
  }

  /**
   * Ends every script and story of this Vorlane at once and gives their memory back to the module.
   * Using one of them afterwards throws.
   */
  reset() {
    this.lib.vorlane_free();
    this.#generation += 1;
  }
}

export class Script {
  #vorlane;
  #generation;
  #parser;
  #interpreter = 0;
  #onceIds = null;

  /** @internal Use Vorlane.compile(). */
  constructor(vorlane, { source, file, parser, clean, report, analysis, options }) {
    this.#vorlane = vorlane;
    this.#generation = vorlane.generation;
    this.#parser = parser;
    this.source = source;
    this.file = file;
    /** The language level the script is read at: 2 when its first line is `#language 2`, else 1. */
    this.level = source.startsWith(levelTwoOpening) ? 2 : 1;
    /** The library's own report of the errors, as it prints it (with colour sequences). */
    this.report = report;
    const diagnostics = analysis ? analysis.diagnostics : [];
    this.diagnostics = Object.freeze(diagnostics.map((diagnostic) => Object.freeze(diagnostic)));
    this.errors = Object.freeze(this.diagnostics.filter((diagnostic) => diagnostic.severity === 'error'));
    this.warnings = Object.freeze(this.diagnostics.filter((diagnostic) => diagnostic.severity === 'warning'));
    // The library's own verdict decides; the records say why.
    this.ok = clean && this.errors.length === 0;
    this.declarations = Object.freeze((analysis ? analysis.declarations : []).map((name) => Object.freeze(name)));
    this.tales = Object.freeze((analysis ? analysis.tales : []).map((tale) => tale.name));
    /** The story outline the story map draws: tales with their line counts, jumps with their options and ifs. */
    this.outline = Object.freeze({
      tales: Object.freeze((analysis ? analysis.tales : []).map((tale) => Object.freeze(tale))),
      jumps: Object.freeze((analysis?.jumps ?? []).map((jump) => Object.freeze(jump))),
    });
    this.options = options;
  }

  /** @internal */
  live() {
    if (this.#generation !== this.#vorlane.generation) {
      throw new VorlaneError('reset', 'This script was ended by Vorlane.reset(); compile it again.');
    }
    return this.#vorlane.lib;
  }

  /** @internal A new interpreter on the script, its declarations run. */
  createInterpreter() {
    const lib = this.live();
    if (!this.ok) {
      const first = this.errors[0];
      const where = first ? ` (${first.file || 'script'}:${first.line}:${first.column}: ${first.message})` : '';
      throw new VorlaneError('script-has-errors', `The script has errors and cannot be played${where}.`, { errors: this.errors });
    }
    const settings = [];
    if (this.options.printPrefix !== undefined) settings.push(`print_prefix: ${quoted(String(this.options.printPrefix))}`);
    if (this.options.maximumStatementsPerStep !== undefined) {
      const bound = Number(this.options.maximumStatementsPerStep);
      if (!Number.isInteger(bound)) throw new TypeError('maximumStatementsPerStep must be an integer');
      settings.push(`maximum_statements_per_step: ${bound}`);
    }
    const interpreter = lib.interpreter_create_export(this.#parser, `{${settings.join(', ')}}`);
    if (interpreter === 0) throw new VorlaneError('cannot-create', 'The library could not create an interpreter.');
    return interpreter;
  }

  /** @internal The ids of the options written `-> once`. */
  get onceIds() {
    if (this.#onceIds === null) {
      const ids = this.live().vorlane_wasm_once_options(this.#parser);
      this.#onceIds = new Set(ids === '' ? [] : ids.split('\n'));
    }
    return this.#onceIds;
  }

  /**
   * Every line and option of the script: [{id, tale, speaker, kind, text, tags}], the text as written
   * (placeholders and all), the tags as an array (a level-2 table has a column of them).
   */
  get strings() {
    return parseCsv(this.stringTable).slice(1).map(([id, tale, speaker, kind, text, tags = '']) => (
      { id, tale, speaker, kind, text, tags: tagsOf(tags) }));
  }

  /**
   * The same as CSV text (id,tale,speaker,kind,text, and tags at level 2; RFC 4180, CRLF), as
   * translators receive it.
   */
  get stringTable() {
    const lib = this.live();
    if (this.#interpreter === 0) this.#interpreter = this.createInterpreter();
    return lib.interpreter_get_string_table_export(this.#interpreter);
  }

  /**
   * Starts the tale `tale` (default: main, or the script's only tale) and returns its Story.
   * `functions` maps a script function's name to the JavaScript function that performs it;
   * `conditions` is 'honour' (the default: a line whose condition is false is skipped, an option whose
   * condition is false cannot be chosen) or 'offer' (every line and option, as the library offers them);
   * `globals` sets globals (numbers and strings) before the tale's first step.
   */
  start(tale, options = {}) {
    if (typeof tale === 'object' && tale !== null) {
      options = tale;
      tale = undefined;
    }
    if (tale === undefined) tale = this.tales.length === 1 && !this.tales.includes('main') ? this.tales[0] : 'main';
    checkName('start: the tale', tale);
    const story = new Story(this, options);
    for (const [name, value] of Object.entries(options.globals ?? {})) story.set(name, value);
    story.begin(tale);
    return story;
  }

  /** A story resumed from `state` (the text of Story.save()), on a new interpreter of this script. */
  load(state, options = {}) {
    const story = new Story(this, options);
    story.load(state);
    return story;
  }
}

// A line event. Its id and the speaker's fields are read from the library when first asked for (the
// table of ids is built for the whole script on first use), so they must be read while the line
// stands; the id is kept once read.
class Line {
  #standing;
  #lib;
  #interpreter;
  #id = null;
  #fields;

  constructor(standing, lib, interpreter, actor, speaker, text, tags, options, fields) {
    this.#standing = standing;
    this.#lib = lib;
    this.#interpreter = interpreter;
    this.#fields = fields;
    this.type = 'line';
    this.actor = actor;
    this.speaker = speaker;
    this.text = text;
    this.tags = tags;
    this.options = options;
  }

  /** The stable id, "<tale>.<hash>". */
  get id() {
    if (this.#id === null) {
      this.#standing();
      this.#id = this.#lib.interpreter_get_dialogue_line_id_export(this.#interpreter);
    }
    return this.#id;
  }

  /** The speaking actor's fields as they are while the line stands. */
  get fields() {
    this.#standing();
    return this.#fields();
  }

  toJSON() {
    return { type: this.type, actor: this.actor, speaker: this.speaker, text: this.text, tags: this.tags, options: this.options };
  }
}

class Option {
  #standing;
  #lib;
  #interpreter;
  #id = null;

  constructor(standing, lib, interpreter, index, text, tags, available, once) {
    this.#standing = standing;
    this.#lib = lib;
    this.#interpreter = interpreter;
    this.index = index;
    this.text = text;
    this.tags = tags;
    this.available = available;
    this.once = once;
  }

  get id() {
    if (this.#id === null) {
      this.#standing();
      this.#id = this.#lib.interpreter_get_dialogue_option_id_export(this.#interpreter, this.index);
    }
    return this.#id;
  }
}

export class Story {
  #script;
  #lib;
  #interpreter;
  #functions;
  #honour;
  #functionNames = new Map();
  #actorNames = new Map();
  #queue = [];
  #stop = null;
  #stopReturned = false;
  #ended = false;
  #endReturned = false;
  #step = 0;
  #background = []; // mirrors the library's list of background actions, same order
  #serial = 0;
  // The answer a function of `functions` gave the await the tale stands on:
  // { settled, failed, value, error, done }, null while there is none.
  #awaiting = null;

  /** @internal Use Script.start() or Script.load(). */
  constructor(script, options) {
    const { functions = {}, conditions = 'honour' } = options;
    if (conditions !== 'honour' && conditions !== 'offer') {
      throw new TypeError("conditions must be 'honour' or 'offer'");
    }
    for (const [name, implementation] of Object.entries(functions)) {
      if (typeof implementation !== 'function') throw new TypeError(`functions.${name} must be a function`);
    }
    this.#script = script;
    this.#lib = script.live();
    this.#functions = functions;
    this.#honour = conditions === 'honour';
    this.#interpreter = script.createInterpreter();
    this.#bind();
  }

  #live() {
    this.#script.live();
    return this.#lib;
  }

  // Every actor and every function the script declares gets a number of its own.
  #bind() {
    const lib = this.#lib;
    let next = 1;
    for (const { name, kind } of this.#script.declarations) {
      if (kind !== 'actor' || lib.interpreter_get_global_kind_export(this.#interpreter, name) !== 'actor') continue;
      if (lib.interpreter_bind_actor_export(this.#interpreter, name, next) === '') this.#actorNames.set(next++, name);
    }
    for (const { name, kind } of this.#script.declarations) {
      if (kind !== 'function' || lib.interpreter_get_global_kind_export(this.#interpreter, name) !== 'function') continue;
      if (lib.interpreter_bind_function_export(this.#interpreter, name, next) === '') this.#functionNames.set(next++, name);
    }
    for (const name of Object.keys(this.#functions)) {
      if (![...this.#functionNames.values()].includes(name)) {
        throw new VorlaneError('unknown-function', `functions.${name}: the script declares no function '${name}'.`);
      }
    }
  }

  /** @internal */
  begin(tale) {
    const message = this.#live().interpreter_start_tale_export(this.#interpreter, tale);
    if (message !== '') throw new VorlaneError('cannot-start', message, { tale });
    this.#collect();
  }

  #actor(id) {
    return this.#actorNames.get(id) ?? null;
  }

  #arguments(count, typeOf, numberOf, textOf) {
    const values = [];
    for (let index = 0; index < count; index += 1) {
      const type = typeOf(index);
      values.push(type === 0 ? numberOf(index) : type === 1 ? textOf(index) : null);
    }
    return values;
  }

  // Reads what the step that just ran asked for: queued calls, new background actions, then the stop.
  #collect() {
    const lib = this.#lib;
    const interpreter = this.#interpreter;
    this.#step += 1;
    this.#awaiting = null;
    for (;;) {
      const queued = this.#queue.length;
      const calls = lib.interpreter_get_number_of_function_calls_export(interpreter);
      for (let call = 0; call < calls; call += 1) {
        const args = this.#arguments(
          lib.interpreter_get_function_call_arguments_length_export(interpreter, call),
          (argument) => lib.interpreter_get_function_call_argument_type_export(interpreter, call, argument),
          (argument) => lib.interpreter_get_function_call_argument_number_export(interpreter, call, argument),
          (argument) => lib.interpreter_get_function_call_argument_string_export(interpreter, call, argument));
        const actor = lib.interpreter_get_function_call_actor_export(interpreter, call);
        if (actor === -1) {
          const name = this.#functionNames.get(lib.interpreter_get_function_call_id_export(interpreter, call)) ?? null;
          this.#queue.push(Object.freeze({ type: 'call', name, args }));
        } else {
          this.#queue.push(Object.freeze({
            type: 'action', mode: 'instant', actor: this.#actor(actor),
            name: lib.interpreter_get_function_call_name_export(interpreter, call), args, duration: 0,
          }));
        }
      }
      // A save taken while the tale awaits holds the awaited call all the same, and a load queues it
      // again, so the calls are taken off the library's queue as they are read.
      if (calls > 0) lib.interpreter_function_calls_clear_export(interpreter);

      const length = lib.interpreter_get_asynchronous_action_calls_length_export(interpreter);
      for (let call = this.#background.length; call < length; call += 1) {
        const action = this.#backgroundAction(call);
        this.#background.push(action);
        this.#queue.push(action);
      }

      if (lib.interpreter_is_executing_export(interpreter) !== 1) {
        this.#ended = true;
        this.#stop = null;
        return;
      }
      const locking = lib.interpreter_get_locking_statement_export(interpreter);
      if (locking === Locking.Dialogue) {
        if (this.#honour && lib.interpreter_get_dialogue_condition_export(interpreter) !== 1) {
          lib.interpreter_advance_export(interpreter);
          continue;
        }
        this.#stop = this.#line();
      } else if (locking === Locking.Wait) {
        const duration = lib.interpreter_get_wait_duration_export(interpreter);
        this.#stop = Object.freeze({ type: 'wait', duration, seconds: duration / 1e6 });
      } else if (locking === Locking.Join) {
        this.#stop = Object.freeze({ type: 'join', pending: Object.freeze([...this.#background]) });
      } else if (locking === Locking.Synchronous) {
        const duration = lib.interpreter_get_synchronous_action_call_duration_export(interpreter);
        this.#stop = Object.freeze({
          type: 'action', mode: 'synchronous',
          actor: this.#actor(lib.interpreter_get_synchronous_action_call_actor_export(interpreter)),
          name: lib.interpreter_get_synchronous_action_call_action_export(interpreter),
          args: this.#arguments(
            lib.interpreter_get_synchronous_action_call_arguments_length_export(interpreter),
            (argument) => lib.interpreter_get_synchronous_action_call_argument_type_export(interpreter, argument),
            (argument) => lib.interpreter_get_synchronous_action_call_argument_number_export(interpreter, argument),
            (argument) => lib.interpreter_get_synchronous_action_call_argument_string_export(interpreter, argument)),
          duration, seconds: duration / 1e6,
        });
      } else if (locking === Locking.Await) {
        this.#stop = this.#awaitEvent(queued);
      } else {
        // The step ran its statement bound (maximumStatementsPerStep): the tale goes on at the next
        // advance, and the game gets its turn first.
        this.#stop = pause;
      }
      this.#stopReturned = false;
      return;
    }
  }

  // The awaited call is the last function call the step queued: it is given as the await event, in
  // place of its call event.
  #awaitEvent(queued) {
    let name = null;
    let args = [];
    for (let index = this.#queue.length - 1; index >= queued; index -= 1) {
      if (this.#queue[index].type === 'call') {
        ({ name, args } = this.#queue[index]);
        this.#queue.splice(index, 1);
        break;
      }
    }
    const handled = name !== null && Object.hasOwn(this.#functions, name);
    return Object.freeze({ type: 'await', name, args, handled });
  }

  // Performs the awaited call with its function of `functions`; a promise it returns answers when it
  // settles.
  #perform(event) {
    const result = this.#functions[event.name](...event.args);
    const what = `functions.${event.name}`;
    if (!isThenable(result)) {
      this.#awaiting = { settled: true, failed: false, value: answerOf(what, result) };
      return;
    }
    const awaiting = { settled: false, failed: false, value: null, error: null, done: null };
    awaiting.done = Promise.resolve(result).then((value) => {
      try {
        awaiting.value = answerOf(what, value);
      } catch (error) {
        awaiting.failed = true;
        awaiting.error = error;
      }
      awaiting.settled = true;
    }, (error) => {
      awaiting.failed = true;
      awaiting.error = error;
      awaiting.settled = true;
    });
    this.#awaiting = awaiting;
  }

  #backgroundAction(call) {
    const lib = this.#lib;
    const interpreter = this.#interpreter;
    const duration = lib.interpreter_get_asynchronous_action_call_duration_export(interpreter, call);
    const serial = ++this.#serial;
    const action = {
      type: 'action', mode: 'background',
      actor: this.#actor(lib.interpreter_get_asynchronous_action_call_actor_export(interpreter, call)),
      name: lib.interpreter_get_asynchronous_action_call_action_export(interpreter, call),
      args: this.#arguments(
        lib.interpreter_get_asynchronous_action_call_arguments_length_export(interpreter, call),
        (argument) => lib.interpreter_get_asynchronous_action_call_argument_type_export(interpreter, call, argument),
        (argument) => lib.interpreter_get_asynchronous_action_call_argument_number_export(interpreter, call, argument),
        (argument) => lib.interpreter_get_asynchronous_action_call_argument_string_export(interpreter, call, argument)),
      duration, seconds: duration / 1e6,
      finish: () => this.finish(action),
    };
    Object.defineProperty(action, 'serial', { value: serial });
    return Object.freeze(action);
  }

  #line() {
    const lib = this.#lib;
    const interpreter = this.#interpreter;
    const identifier = lib.interpreter_get_dialogue_actor_identifier_export(interpreter);
    const speaker = lib.interpreter_get_dialogue_actor_field_value_type_export(interpreter, 'name') === 1
      ? lib.interpreter_get_dialogue_actor_field_value_string_export(interpreter, 'name')
      : identifier;
    const count = lib.interpreter_get_number_of_options_export(interpreter);
    const standing = () => this.#standing(line);
    const options = [];
    // A level-1 line has no tags and no once-only options: nothing to ask the library.
    const levelTwo = this.#script.level === 2;
    const onceIds = levelTwo && count > 0 ? this.#script.onceIds : null;
    for (let index = 0; index < count; index += 1) {
      const once = onceIds !== null && onceIds.size > 0
        && onceIds.has(lib.interpreter_get_dialogue_option_id_export(interpreter, index));
      // An option whose condition is false, or a once-only option already chosen at this line, is
      // not available: the library answers 0 for both.
      options.push(new Option(standing, lib, interpreter, index,
        lib.interpreter_get_dialogue_option_export(interpreter, index),
        levelTwo ? tagsOf(lib.interpreter_get_dialogue_option_tags_export(interpreter, index)) : noTags,
        lib.interpreter_get_dialogue_option_condition_export(interpreter, index) === 1, once));
    }
    const line = new Line(standing, lib, interpreter, identifier, speaker,
      lib.interpreter_get_dialogue_line_export(interpreter),
      levelTwo ? tagsOf(lib.interpreter_get_dialogue_tags_export(interpreter)) : noTags,
      Object.freeze(options), () => this.#fields());
    return line;
  }

  // Whether the tale still stands on `line`; what is read of it lazily must be read then.
  #standing(line) {
    if (this.#stop !== line || this.#ended) {
      throw new VorlaneError('stale', 'The tale has moved past this line; read it while it stands.');
    }
  }

  #fields() {
    const lib = this.#lib;
    const interpreter = this.#interpreter;
    const fields = {};
    const keys = lib.interpreter_get_dialogue_actor_number_of_keys_export(interpreter);
    for (let key = 0; key < keys; key += 1) {
      const name = lib.interpreter_get_dialogue_actor_field_key_export(interpreter, key);
      const type = lib.interpreter_get_dialogue_actor_field_value_type_export(interpreter, name);
      fields[name] = type === 0 ? lib.interpreter_get_dialogue_actor_field_value_number_export(interpreter, name)
        : type === 1 ? lib.interpreter_get_dialogue_actor_field_value_string_export(interpreter, name) : null;
    }
    return fields;
  }

  /** True once the tale has ended. */
  get ended() {
    return this.#ended;
  }

  /** The event the tale stands on (a line, a wait, a join, a synchronous action, an await), or null. */
  get current() {
    return this.#stop;
  }

  /** The background actions still running, oldest first. */
  get running() {
    return Object.freeze([...this.#background].sort((a, b) => a.serial - b.serial));
  }

  /**
   * The next event. Calls and actions the last step queued come first, then what the tale stops on.
   * Asking again past a line without options, a wait, a join or a synchronous action moves on (the
   * game has shown or done it); past a line with options, choose() first. After the end event, the
   * story has nothing more and next() throws.
   */
  next() {
    this.#live();
    for (;;) {
      if (this.#queue.length > 0) {
        const event = this.#queue.shift();
        // A function the game gave is performed as its call is reached.
        if (event.type === 'call' && event.name !== null && Object.hasOwn(this.#functions, event.name)) {
          this.#functions[event.name](...event.args);
        }
        return event;
      }
      if (this.#ended) {
        if (this.#endReturned) throw new VorlaneError('ended', 'The tale has ended: there is no next event.');
        this.#endReturned = true;
        return Object.freeze({ type: 'end' });
      }
      if (this.#stop !== null && !this.#stopReturned) {
        this.#stopReturned = true;
        if (this.#stop.type === 'await' && this.#stop.handled) this.#perform(this.#stop);
        return this.#stop;
      }
      this.advance();
    }
  }

  /**
   * The next event, once the answer a function of `functions` promised for the await the tale stands
   * on has arrived. `for await` uses it.
   */
  async nextAsync() {
    const awaiting = this.#awaiting;
    if (awaiting !== null && !awaiting.settled) await awaiting.done;
    return this.next();
  }

  /**
   * Moves past what the tale stands on: a line without options, a wait, a synchronous action, a join
   * (which ends every background action still running) or a pause.
   */
  advance() {
    const lib = this.#live();
    if (this.#ended) throw new VorlaneError('ended', 'The tale has ended: there is nothing to advance past.');
    if (this.#stop !== null && this.#stop.type === 'line' && this.#stop.options.length > 0) {
      throw new VorlaneError('choice-needed', 'The tale stands on a line with options: call choose(index).', { line: this.#stop });
    }
    if (this.#stop !== null && this.#stop.type === 'join') {
      for (const action of [...this.#background]) this.finish(action);
    }
    const awaiting = this.#stop !== null && this.#stop.type === 'await' ? this.#awaiting : null;
    if (awaiting !== null) {
      if (!awaiting.settled) {
        throw new VorlaneError('answer-pending', `The answer of ${this.#stop.name}() has not arrived yet: wait for it (nextAsync(), for await) or call answer().`);
      }
      this.#awaiting = null;
      // The function's failure comes out here once; the await then stands unanswered.
      if (awaiting.failed) throw awaiting.error;
      if (awaiting.value !== null) {
        this.#answer(awaiting.value);
        return;
      }
    }
    lib.interpreter_advance_export(this.#interpreter);
    this.#collect();
  }

  /**
   * Answers the await the tale stands on with `value` (a number or a text; true and false are 1 and
   * 0) and moves on. Moving on without an answer (advance(), next()) gives the script 0.
   */
  answer(value) {
    this.#live();
    if (this.#ended) throw new VorlaneError('ended', 'The tale has ended: there is nothing to answer.');
    if (this.#stop === null || this.#stop.type !== 'await') {
      throw new VorlaneError('no-await', 'The tale does not stand on an await: there is nothing to answer.');
    }
    if (value === undefined || value === null) throw new TypeError('answer: the value must be a number, a string or a boolean');
    const answer = answerOf('answer: the value', value);
    this.#awaiting = null;
    this.#answer(answer);
  }

  #answer(value) {
    const lib = this.#lib;
    const message = typeof value === 'number' ? lib.interpreter_answer_function_call_export(this.#interpreter, value)
      : lib.interpreter_answer_function_call_string_export(this.#interpreter, value);
    if (message !== '') throw new VorlaneError('cannot-answer', message);
    lib.interpreter_advance_export(this.#interpreter);
    this.#collect();
  }

  /** Answers the line the tale stands on with its option `index` (from 0). */
  choose(index) {
    const lib = this.#live();
    if (this.#ended) throw new VorlaneError('ended', 'The tale has ended: there is no line to answer.');
    const line = this.#stop;
    if (line === null || line.type !== 'line' || line.options.length === 0) {
      throw new VorlaneError('no-choice', 'The tale does not stand on a line with options.');
    }
    if (!Number.isInteger(index) || index < 0 || index >= line.options.length) {
      throw new VorlaneError('bad-option', `Choose an option from 0 to ${line.options.length - 1}; got ${String(index)}.`, { line });
    }
    if (this.#honour && !line.options[index].available) {
      throw new VorlaneError('unavailable', `Option ${index} ("${line.options[index].text}") is not available.`, { line });
    }
    lib.interpreter_choose_dialogue_option_export(this.#interpreter, index);
    this.#collect();
  }

  /** Ends a background action the game has finished. */
  finish(action) {
    const lib = this.#live();
    const index = this.#background.indexOf(action);
    if (index < 0) throw new VorlaneError('not-running', 'That action is not a running background action of this story.');
    lib.interpreter_asynchronous_action_calls_delete_call_export(this.#interpreter, index);
    this.#background[index] = this.#background[this.#background.length - 1];
    this.#background.pop();
  }

  /** The value of the global `name`: a number or a string. */
  get(name) {
    checkName('get: the name', name);
    const lib = this.#live();
    const kind = lib.interpreter_get_global_kind_export(this.#interpreter, name);
    if (kind === '') throw new VorlaneError('not-declared', `'${name}' is not a global of the script.`);
    if (kind === 'number') return lib.interpreter_get_global_number_export(this.#interpreter, name);
    if (kind === 'string') return lib.interpreter_get_global_string_export(this.#interpreter, name);
    throw new VorlaneError('wrong-kind', `'${name}' holds a ${kind}, not a number or a string.`, { kind });
  }

  /** Sets the global `name`, which holds a number or a string, to `value` (a number or a string). */
  set(name, value) {
    checkName('set: the name', name);
    const lib = this.#live();
    let message;
    if (typeof value === 'number') message = lib.interpreter_set_global_number_export(this.#interpreter, name, value);
    else if (typeof value === 'string') message = lib.interpreter_set_global_string_export(this.#interpreter, name, value);
    else throw new TypeError('set: the value must be a number or a string');
    if (message !== '') throw new VorlaneError('cannot-set', message, { name });
  }

  /** The kind of what the global `name` holds ("number", "string", "actor", ...), or null. */
  kind(name) {
    checkName('kind: the name', name);
    return this.#live().interpreter_get_global_kind_export(this.#interpreter, name) || null;
  }

  /** Every global that holds a number or a string, by name. */
  get globals() {
    const lib = this.#live();
    const globals = {};
    const count = lib.interpreter_get_number_of_global_symbols_export(this.#interpreter);
    for (let index = 0; index < count; index += 1) {
      const type = lib.interpreter_get_global_key_type_export(this.#interpreter, index);
      if (type > 1) continue;
      const name = lib.interpreter_get_global_key_export(this.#interpreter, index);
      globals[name] = type === 0 ? lib.interpreter_get_global_number_export(this.#interpreter, name)
        : lib.interpreter_get_global_string_export(this.#interpreter, name);
    }
    return globals;
  }

  /** The whole state as JSON text, to give to Script.load() or Story.load() later. */
  save() {
    return this.#live().interpreter_save_state_export(this.#interpreter);
  }

  /**
   * Puts this story in the saved `state`. Background actions that were running are announced again,
   * as events, for the game to start.
   */
  load(state) {
    if (typeof state !== 'string') throw new TypeError('load: the state must be the text save() gave');
    const lib = this.#live();
    const message = lib.interpreter_load_state_export(this.#interpreter, state);
    if (message !== '') throw new VorlaneError('cannot-load', message);
    this.#queue = [];
    this.#background = [];
    this.#ended = false;
    this.#endReturned = false;
    this.#collect();
  }

  /** The script's lines and options as CSV, as Script.stringTable gives it. */
  get stringTable() {
    return this.#live().interpreter_get_string_table_export(this.#interpreter);
  }

  *[Symbol.iterator]() {
    while (!this.#endReturned) yield this.next();
  }

  // Waits for the answers functions promise.
  async *[Symbol.asyncIterator]() {
    while (!this.#endReturned) yield await this.nextAsync();
  }
}
