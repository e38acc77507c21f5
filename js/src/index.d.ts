// Vorlane for JavaScript: the library's C functions (createVorlane) and scripts, stories and events
// (loadVorlane).

export interface LoadOptions {
  /**
   * Receives what the library writes to standard output (reports, trace lines, `print`); null
   * discards it unread; by default it goes to the process's standard output (Node) or the console.
   */
  stdout?: ((text: string) => void) | null;
  /** Receives what the library writes to standard error; null discards it. */
  stderr?: ((text: string) => void) | null;
  /** The module itself, when it is not beside the package's code: bytes, a compiled module or a URL. */
  wasm?: BufferSource | WebAssembly.Module | URL | string;
  /** The environment the module sees (NO_COLOR, TERM, ...). */
  env?: Record<string, string>;
}

/** A lexer, parser or interpreter handle: an opaque nonzero whole number, 0 for none. */
export type Handle = number;

/** The library's C functions under their own names; texts are JavaScript strings. */
export interface VorlaneExports {
  vorlane_initialize_export(): void;
  vorlane_free(): void;
  lexer_create_export(source: string, options: string | null): Handle;
  lexer_report_errors_export(lexer: Handle): number;
  lexer_print_tokens_export(lexer: Handle): void;
  parser_create_export(lexer: Handle, options: string | null): Handle;
  parser_report_errors_export(parser: Handle): number;
  parser_print_export(parser: Handle): void;
  interpreter_create_export(parser: Handle, options: string | null): Handle;
  interpreter_start_tale_export(interpreter: Handle, name: string): string;
  interpreter_advance_export(interpreter: Handle): number;
  interpreter_choose_dialogue_option_export(interpreter: Handle, option: number): void;
  interpreter_get_number_of_function_calls_export(interpreter: Handle): number;
  interpreter_get_function_call_id_export(interpreter: Handle, call: number): number;
  interpreter_get_function_call_name_export(interpreter: Handle, call: number): string;
  interpreter_get_function_call_actor_export(interpreter: Handle, call: number): number;
  interpreter_get_function_call_arguments_length_export(interpreter: Handle, call: number): number;
  interpreter_get_function_call_argument_type_export(interpreter: Handle, call: number, argument: number): number;
  interpreter_get_function_call_argument_number_export(interpreter: Handle, call: number, argument: number): number;
  interpreter_get_function_call_argument_string_export(interpreter: Handle, call: number, argument: number): string;
  interpreter_function_calls_clear_export(interpreter: Handle): void;
  interpreter_get_asynchronous_action_calls_length_export(interpreter: Handle): number;
  interpreter_get_asynchronous_action_call_actor_export(interpreter: Handle, call: number): number;
  interpreter_get_asynchronous_action_call_action_export(interpreter: Handle, call: number): string;
  interpreter_get_asynchronous_action_call_arguments_length_export(interpreter: Handle, call: number): number;
  interpreter_get_asynchronous_action_call_argument_type_export(interpreter: Handle, call: number, argument: number): number;
  interpreter_get_asynchronous_action_call_argument_number_export(interpreter: Handle, call: number, argument: number): number;
  interpreter_get_asynchronous_action_call_argument_string_export(interpreter: Handle, call: number, argument: number): string;
  interpreter_get_asynchronous_action_call_duration_export(interpreter: Handle, call: number): number;
  interpreter_asynchronous_action_calls_delete_call_export(interpreter: Handle, call: number): void;
  interpreter_asynchronous_action_calls_clear_export(interpreter: Handle): void;
  interpreter_get_synchronous_action_call_actor_export(interpreter: Handle): number;
  interpreter_get_synchronous_action_call_action_export(interpreter: Handle): string;
  interpreter_get_synchronous_action_call_arguments_length_export(interpreter: Handle): number;
  interpreter_get_synchronous_action_call_argument_type_export(interpreter: Handle, argument: number): number;
  interpreter_get_synchronous_action_call_argument_number_export(interpreter: Handle, argument: number): number;
  interpreter_get_synchronous_action_call_argument_string_export(interpreter: Handle, argument: number): string;
  interpreter_get_synchronous_action_call_duration_export(interpreter: Handle): number;
  interpreter_get_dialogue_line_export(interpreter: Handle): string;
  interpreter_get_number_of_options_export(interpreter: Handle): number;
  interpreter_get_dialogue_option_export(interpreter: Handle, option: number): string;
  interpreter_get_dialogue_actor_identifier_export(interpreter: Handle): string;
  interpreter_get_dialogue_actor_number_of_keys_export(interpreter: Handle): number;
  interpreter_get_dialogue_actor_field_key_export(interpreter: Handle, key: number): string;
  interpreter_get_dialogue_actor_field_value_type_export(interpreter: Handle, field: string): number;
  interpreter_get_dialogue_actor_field_value_number_export(interpreter: Handle, field: string): number;
  interpreter_get_dialogue_actor_field_value_string_export(interpreter: Handle, field: string): string;
  interpreter_get_number_of_global_symbols_export(interpreter: Handle): number;
  interpreter_get_global_key_export(interpreter: Handle, index: number): string;
  interpreter_get_global_key_type_export(interpreter: Handle, index: number): number;
  interpreter_get_status_export(interpreter: Handle): number;
  interpreter_get_locking_statement_export(interpreter: Handle): number;
  interpreter_get_current_scope_id_export(interpreter: Handle): number;
  interpreter_get_wait_duration_export(interpreter: Handle): number;
  interpreter_is_executing_export(interpreter: Handle): number;
  interpreter_bind_function_export(interpreter: Handle, name: string, id: number): string;
  interpreter_bind_actor_export(interpreter: Handle, name: string, id: number): string;
  interpreter_analise_code_export(interpreter: Handle): void;
  interpreter_run(interpreter: Handle): void;
  interpreter_print_global_symbols_export(interpreter: Handle): void;
  interpreter_should_continue_getting_options_export(interpreter: Handle): number;
  interpreter_get_dialogue_condition_export(interpreter: Handle): number;
  interpreter_get_dialogue_option_condition_export(interpreter: Handle, option: number): number;
  interpreter_get_global_type_export(interpreter: Handle, name: string): number;
  interpreter_get_global_number_export(interpreter: Handle, name: string): number;
  interpreter_get_global_string_export(interpreter: Handle, name: string): string;
  interpreter_set_global_number_export(interpreter: Handle, name: string, value: number): string;
  interpreter_set_global_string_export(interpreter: Handle, name: string, text: string): string;
  interpreter_save_state_export(interpreter: Handle): string;
  interpreter_load_state_export(interpreter: Handle, text: string): string;
  interpreter_get_dialogue_line_id_export(interpreter: Handle): string;
  interpreter_get_dialogue_option_id_export(interpreter: Handle, option: number): string;
  interpreter_get_string_table_export(interpreter: Handle): string;
  interpreter_get_global_kind_export(interpreter: Handle, name: string): string;
  interpreter_load_state_into_edited_script_export(interpreter: Handle, text: string, policy: string | null): string;
  /** Level 2: the tags of the line the tale stands on, without their `#`, one space between them ("" for none). */
  interpreter_get_dialogue_tags_export(interpreter: Handle): string;
  /** Level 2: the tags of the line's option `option` (from 0), as the line's are given. */
  interpreter_get_dialogue_option_tags_export(interpreter: Handle, option: number): string;
  /**
   * Level 2: answers the call an `await` waits on (locking statement 6) with a number, handed to the
   * script by the next advance; "" or, when the tale awaits no call, a message.
   */
  interpreter_answer_function_call_export(interpreter: Handle, value: number): string;
  /** Level 2: the same with a text. */
  interpreter_answer_function_call_string_export(interpreter: Handle, text: string): string;
  /**
   * The module's own: lexes and parses `source` quietly and, unless `checks` is "", checks it (its
   * first line the tale a play starts from, further lines the tales the game starts itself); the
   * records as JSON text.
   */
  vorlane_wasm_analyse(source: string, file: string, checks: string): string;
  /** The module's own: with 1, what the library prints loses its colour sequences. */
  vorlane_wasm_set_plain_output(plain: number): void;
  /**
   * The module's own: the ids of the options written `-> once` in the script `parser` read, one per
   * line ("" for none and at level 1).
   */
  vorlane_wasm_once_options(parser: Handle): string;
}

export function createVorlane(options?: LoadOptions): Promise<Readonly<VorlaneExports>>;

export interface Diagnostic {
  file: string;
  /** From 1, in bytes, where the report puts it. */
  line: number;
  column: number;
  /** Just past the last byte it covers. */
  endLine: number;
  endColumn: number;
  severity: 'error' | 'warning';
  category: 'lexical' | 'syntax' | 'semantic';
  /** Stable: L001, L002, P001, P002, V001... */
  code: string;
  message: string;
  /** A warning's suggestion ("did you mean 'wait'?"), "" where it has none. */
  hint: string;
  /** Token kind names, "" where there are none. */
  expected: string;
  found: string;
}

export interface Declaration {
  name: string;
  kind: 'variable' | 'enum' | 'function' | 'actor' | 'tale';
}

export interface OutlineTale {
  name: string;
  /** Dialogue lines anywhere in the tale. */
  lines: number;
  /** Some path through it reaches its end (or a jump to a declaration that is not a tale). */
  canEnd: boolean;
}

export interface OutlineJump {
  from: string;
  to: string;
  /** The options (their text, after `if <condition> then`) and `if`s around the jump, outermost first. */
  rows: string[];
}

export interface Outline {
  /** In source order. */
  tales: readonly OutlineTale[];
  /** In source order. */
  jumps: readonly OutlineJump[];
}

export interface CompileOptions {
  /** The name reports and records give the script. */
  file?: string;
  /**
   * Run the checker for warnings (default true); an object names the tale a play starts from
   * (default main) and the tales the game starts itself.
   */
  check?: boolean | { startTale?: string; entries?: string[] };
  /** Text the script's `print` writes before each of its lines. */
  printPrefix?: string;
  /** The most statements one step runs before it hands control back (0: no bound). */
  maximumStatementsPerStep?: number;
}

/**
 * What a function of `functions` gives back. It answers the call when the script awaits it: a number,
 * a text, true (1) or false (0), or a promise of one, which answers when it settles; nothing leaves
 * the call unanswered (the script receives 0). Calls the script does not await ignore it.
 */
export type Answer = number | string | boolean | null | undefined | void;

export interface StartOptions {
  /**
   * Script functions performed by JavaScript, by name: each is called with the call's arguments just
   * before its call event (or, for an awaited call, its await event) is given.
   */
  functions?: Record<string, (...args: Value[]) => Answer | PromiseLike<Answer>>;
  /**
   * 'honour' (default): a line whose condition is not true is skipped and an option whose condition
   * is not true cannot be chosen. 'offer': every line and option, as the library offers them.
   */
  conditions?: 'honour' | 'offer';
  /** Globals set before the tale's first step (Script.start only). */
  globals?: Record<string, number | string>;
}

/** A number or a string; null for an argument of another kind. */
export type Value = number | string | null;

export interface StringEntry {
  id: string;
  tale: string;
  speaker: string;
  kind: string;
  /** As written, placeholders (`{coins}`) and doubled braces included. */
  text: string;
  /** Its tags without `#` ([] at level 1). */
  tags: readonly string[];
}

export interface OptionInfo {
  index: number;
  id: string;
  /** As the tale built it when it reached the line (values in `{...}` filled in). */
  text: string;
  /** Its tags, without `#` (`#mood:cross` gives "mood:cross"), in the order written. */
  tags: readonly string[];
  /** False when its condition is not true, or it is a once-only option already chosen at this line. */
  available: boolean;
  /**
   * Written `-> once` (level 2): once chosen at its line it is not available again. A game that hides
   * such options once taken, as `vorlane play --honour-conditions` does, hides `once && !available`.
   */
  once: boolean;
}

export interface LineEvent {
  type: 'line';
  /** The stable id, "<tale>.<hash>". */
  id: string;
  /** The speaking actor as the line names it. */
  actor: string;
  /** Its `name` field when it has one, else `actor`. */
  speaker: string;
  /** As the tale built it when it reached the line (values in `{...}` filled in). */
  text: string;
  /** Its tags, without `#`, in the order written. */
  tags: readonly string[];
  options: readonly OptionInfo[];
  /** The speaking actor's fields, read while the line stands (throws once the tale moved on). */
  readonly fields: Record<string, Value>;
}

export interface CallEvent {
  type: 'call';
  /** The script function's name. */
  name: string | null;
  args: Value[];
}

export interface ActionEvent {
  type: 'action';
  /** instant: nothing to wait for; synchronous: the tale waits; background: runs beside the tale. */
  mode: 'instant' | 'synchronous' | 'background';
  /** The acting actor's declared name. */
  actor: string | null;
  name: string;
  args: Value[];
  /** In the script's units: millionths of a second when written with seconds(). */
  duration: number;
  seconds?: number;
  /** Background actions: tells the story the game has finished it. */
  finish?: () => void;
}

export interface WaitEvent {
  type: 'wait';
  duration: number;
  seconds: number;
}

export interface JoinEvent {
  type: 'join';
  /** The background actions still running; advancing past the join finishes them. */
  pending: readonly ActionEvent[];
}

/**
 * The tale waits for the game to answer a call (`await f(args)`): answer(value) answers and moves on;
 * moving on without an answer gives the script 0.
 */
export interface AwaitEvent {
  type: 'await';
  /** The awaited script function's name. */
  name: string | null;
  args: Value[];
  /** A function of `functions` answers it: the story moves on with its answer by itself. */
  handled: boolean;
}

/** The step ran its statement bound (maximumStatementsPerStep); the tale goes on at the next event. */
export interface PauseEvent {
  type: 'pause';
}

export interface EndEvent {
  type: 'end';
}

export type StoryEvent = LineEvent | CallEvent | ActionEvent | WaitEvent | JoinEvent | AwaitEvent | PauseEvent | EndEvent;

export class VorlaneError extends Error {
  /** Stable: script-has-errors, cannot-start, choice-needed, no-choice, bad-option, unavailable, ended, ... */
  code: string;
}

export class Vorlane {
  compile(source: string, options?: CompileOptions): Script;
  /** Ends every script and story of this Vorlane and gives their memory back. */
  reset(): void;
}

export class Script {
  readonly source: string;
  readonly file: string;
  /** The language level the script is read at: 2 when its first line is `#language 2`, else 1. */
  readonly level: 1 | 2;
  /** False when the script has errors; it cannot be started then. */
  readonly ok: boolean;
  readonly diagnostics: readonly Diagnostic[];
  readonly errors: readonly Diagnostic[];
  readonly warnings: readonly Diagnostic[];
  /** The library's report of the errors as it prints it, colour sequences included. */
  readonly report: string;
  readonly declarations: readonly Declaration[];
  readonly tales: readonly string[];
  /** The story outline the story map draws (empty for a script compiled with check: false). */
  readonly outline: Outline;
  readonly strings: StringEntry[];
  readonly stringTable: string;
  start(tale?: string, options?: StartOptions): Story;
  start(options: StartOptions): Story;
  load(state: string, options?: StartOptions): Story;
}

export class Story implements Iterable<StoryEvent>, AsyncIterable<StoryEvent> {
  readonly ended: boolean;
  readonly current: LineEvent | WaitEvent | JoinEvent | ActionEvent | AwaitEvent | PauseEvent | null;
  readonly running: readonly ActionEvent[];
  readonly globals: Record<string, number | string>;
  readonly stringTable: string;
  next(): StoryEvent;
  /** The next event, once the answer a function of `functions` promised has arrived. */
  nextAsync(): Promise<StoryEvent>;
  advance(): void;
  choose(index: number): void;
  /** Answers the await the tale stands on and moves on. */
  answer(value: number | string | boolean): void;
  finish(action: ActionEvent): void;
  get(name: string): number | string;
  set(name: string, value: number | string): void;
  kind(name: string): string | null;
  save(): string;
  load(state: string): void;
  [Symbol.iterator](): Iterator<StoryEvent>;
  [Symbol.asyncIterator](): AsyncIterator<StoryEvent>;
}

export function loadVorlane(options?: LoadOptions): Promise<Vorlane>;
