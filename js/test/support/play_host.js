// The host loop of the `vorlane play` command, written against the first layer: after every step it
// performs the queued calls, starts and retires background actions and acts on what the tale is
// stopped on. It prints what the command prints for a transcript (no terminal, no colour) so the two
// can be compared byte for byte.
import { readFileSync } from 'node:fs';

const Locking = { None: 0, Dialogue: 1, Join: 2, Wait: 3, Synchronous_Action: 4, Awaiting: 6 };

// Shortest round-trip text of a double as C++'s to_chars writes it: fixed or scientific, whichever is
// shorter (fixed on a tie), with at least two exponent digits.
export function shortestNumber(value) {
  if (Number.isNaN(value)) return 'NaN';
  if (!Number.isFinite(value)) return value > 0 ? '+Inf' : '-Inf';
  if (value === 0) return Object.is(value, -0) ? '-0' : '0';
  const [mantissa, exponentText] = value.toExponential().split('e');
  const exponent = Number(exponentText);
  const negative = mantissa.startsWith('-');
  const digits = mantissa.replace('-', '').replace('.', '');
  const sign = negative ? '-' : '';
  const scientific = `${sign}${digits[0]}${digits.length > 1 ? '.' + digits.slice(1) : ''}e${exponent < 0 ? '-' : '+'}${String(Math.abs(exponent)).padStart(2, '0')}`;
  let fixed;
  if (exponent < 0) fixed = `${sign}0.${'0'.repeat(-exponent - 1)}${digits}`;
  else if (digits.length <= exponent + 1) fixed = `${sign}${digits}${'0'.repeat(exponent + 1 - digits.length)}`;
  else fixed = `${sign}${digits.slice(0, exponent + 1)}.${digits.slice(exponent + 1)}`;
  return scientific.length < fixed.length ? scientific : fixed;
}

// printf's %g: six significant digits, trailing zeros dropped.
export function printfG(value) {
  if (Number.isNaN(value)) return value < 0 ? '-nan' : 'nan';
  if (!Number.isFinite(value)) return value > 0 ? 'inf' : '-inf';
  if (value === 0) return Object.is(value, -0) ? '-0' : '0';
  const exponent = Number(value.toExponential(5).split('e')[1]);
  if (exponent < -4 || exponent >= 6) {
    let [mantissa, power] = value.toExponential(5).split('e');
    if (mantissa.includes('.')) mantissa = mantissa.replace(/0+$/, '').replace(/\.$/, '');
    const magnitude = Math.abs(Number(power));
    return `${mantissa}e${Number(power) < 0 ? '-' : '+'}${String(magnitude).padStart(2, '0')}`;
  }
  let fixed = value.toFixed(5 - exponent);
  if (fixed.includes('.')) fixed = fixed.replace(/0+$/, '').replace(/\.$/, '');
  return fixed;
}

const secondsText = (duration) => `${printfG(duration / 1000000)} s`;

// The number an answer names, spaces and tabs around it allowed; 0 for anything else.
function choiceNumber(answer) {
  const text = answer.replace(/^[ \t\r]+|[ \t\r]+$/g, '');
  if (!/^[0-9]+$/.test(text)) return 0;
  return Number(text);
}

// The tags of a line or an option as the script writes them, after two spaces ("  #vo:mira_01 #calm"),
// from the library's text of them; "" when there are none.
const tagsText = (tags) => {
  const words = tags.split(' ').filter((tag) => tag !== '');
  return words.length === 0 ? '' : `  ${words.map((tag) => `#${tag}`).join(' ')}`;
};

// The number an answer to an await reads as: an optional sign, then digits with an optional fraction
// and exponent; null for any other text.
function answerNumber(answer) {
  const text = answer.replace(/^[ \t\r]+|[ \t\r]+$/g, '');
  if (!/^[+]?-?([0-9]+\.?[0-9]*|\.[0-9]+)([eE][+-]?[0-9]+)?$/.test(text)) return null;
  const number = Number(text.replace(/^\+/, ''));
  return Number.isFinite(number) ? number : null;
}

function readOptions(args) {
  const options = { file: '', tale: 'main', taleGiven: false, choices: [], honourConditions: false, trace: false };
  for (let index = 0; index < args.length; index += 1) {
    const argument = args[index];
    if (argument === '--tale') {
      options.tale = args[++index];
      options.taleGiven = true;
    } else if (argument === '--choose') {
      options.choices = args[++index].split(',');
    } else if (argument === '--honour-conditions') {
      options.honourConditions = true;
    } else if (argument === '--trace') {
      options.trace = true;
    } else if (argument.startsWith('--')) {
      throw new Error(`the test host does not take ${argument}`);
    } else {
      options.file = argument;
    }
  }
  return options;
}

const quoted = (text) => `"${text.replace(/["\\]/g, '\\$&').replace(/\n/g, '\\n')}"`;

/**
 * Plays `args` (the words after `play`) with `vorlane`, the first layer, from the folder `root`; the
 * answers past the --choose list come from `input` lines (none: input ends). `print` takes what the
 * host prints. Returns the exit status.
 */
export function play(vorlane, args, { root, print, input = [] }) {
  const options = readOptions(args);
  let source = readFileSync(`${root}/${options.file}`, 'utf8');
  if (source.startsWith('\uFEFF')) source = source.slice(1);
  vorlane.vorlane_wasm_set_plain_output(1);

  const lexer = vorlane.lexer_create_export(
    source, `{filepath: ${quoted(options.file)}, error_context_amount: 2, maximum_amount_of_errors_to_print: -1}`);
  const lexicallyClean = vorlane.lexer_report_errors_export(lexer) === 1;
  const parser = vorlane.parser_create_export(lexer, null);
  const syntacticallyClean = vorlane.parser_report_errors_export(parser) === 1;
  if (!lexicallyClean || !syntacticallyClean) return 1;

  // As the command does: the trace lines only with --trace.
  const interpreter = vorlane.interpreter_create_export(parser, options.trace ? null : '{trace: false}');
  if (interpreter === 0) return 1;
  const analysis = JSON.parse(vorlane.vorlane_wasm_analyse(source, options.file, ''));
  const onceIds = vorlane.vorlane_wasm_once_options(parser);
  const onceOptions = new Set(onceIds === '' ? [] : onceIds.split('\n'));
  const player = {
    interpreter, nextChoice: 0, functionNames: new Map(), actorNames: new Map(),
    background: [], backgroundStarted: 0, clock: 0, inputAt: 0,
  };

  // Every actor, then every function, gets an id of its own.
  let nextId = 1;
  const ofKind = (declared, kind) => analysis.declarations
    .filter((name) => name.kind === declared && vorlane.interpreter_get_global_kind_export(interpreter, name.name) === kind)
    .map((name) => name.name);
  for (const name of ofKind('actor', 'actor')) {
    if (vorlane.interpreter_bind_actor_export(interpreter, name, nextId) === '') player.actorNames.set(nextId++, name);
  }
  for (const name of ofKind('function', 'function')) {
    if (vorlane.interpreter_bind_function_export(interpreter, name, nextId) === '') player.functionNames.set(nextId++, name);
  }
  const tales = analysis.declarations.filter((name) => name.kind === 'tale').map((name) => name.name);
  let tale = options.tale;
  if (!options.taleGiven && tales.length === 1 && tales[0] !== tale) tale = tales[0];

  const actorName = (id) => player.actorNames.get(id) ?? `actor ${id.toFixed(6)}`;
  const argumentsText = (count, typeOf, numberOf, textOf) => {
    const parts = [];
    for (let index = 0; index < count; index += 1) {
      parts.push(typeOf(index) === 0 ? shortestNumber(numberOf(index)) : `"${textOf(index)}"`);
    }
    return `(${parts.join(', ')})`;
  };

  const performCalls = () => {
    const count = vorlane.interpreter_get_number_of_function_calls_export(interpreter);
    for (let call = 0; call < count; call += 1) {
      const text = argumentsText(
        vorlane.interpreter_get_function_call_arguments_length_export(interpreter, call),
        (argument) => vorlane.interpreter_get_function_call_argument_type_export(interpreter, call, argument),
        (argument) => vorlane.interpreter_get_function_call_argument_number_export(interpreter, call, argument),
        (argument) => vorlane.interpreter_get_function_call_argument_string_export(interpreter, call, argument));
      const actor = vorlane.interpreter_get_function_call_actor_export(interpreter, call);
      if (actor === -1) {
        const id = vorlane.interpreter_get_function_call_id_export(interpreter, call);
        print(`[call] ${player.functionNames.get(id) ?? ''}${text}\n`);
      } else {
        print(`[${actorName(actor)}] ${vorlane.interpreter_get_function_call_name_export(interpreter, call)}${text}\n`);
      }
    }
    vorlane.interpreter_function_calls_clear_export(interpreter);
  };

  const startBackgroundActions = () => {
    const length = vorlane.interpreter_get_asynchronous_action_calls_length_export(interpreter);
    for (let call = player.background.length; call < length; call += 1) {
      const action = {
        actor: vorlane.interpreter_get_asynchronous_action_call_actor_export(interpreter, call),
        action: vorlane.interpreter_get_asynchronous_action_call_action_export(interpreter, call),
      };
      const duration = vorlane.interpreter_get_asynchronous_action_call_duration_export(interpreter, call);
      action.endsAt = player.clock + duration;
      action.started = player.backgroundStarted++;
      const text = argumentsText(
        vorlane.interpreter_get_asynchronous_action_call_arguments_length_export(interpreter, call),
        (argument) => vorlane.interpreter_get_asynchronous_action_call_argument_type_export(interpreter, call, argument),
        (argument) => vorlane.interpreter_get_asynchronous_action_call_argument_number_export(interpreter, call, argument),
        (argument) => vorlane.interpreter_get_asynchronous_action_call_argument_string_export(interpreter, call, argument));
      print(`[${actorName(action.actor)}] ${action.action}${text} starts, ${secondsText(duration)} in the background\n`);
      player.background.push(action);
    }
  };

  const firstEnded = () => {
    let first = player.background.length;
    player.background.forEach((action, index) => {
      if (action.endsAt > player.clock) return;
      const best = player.background[first];
      if (first === player.background.length || action.endsAt < best.endsAt ||
          (action.endsAt === best.endsAt && action.started < best.started)) first = index;
    });
    return first;
  };

  const retireBackgroundActions = () => {
    for (let index = firstEnded(); index < player.background.length; index = firstEnded()) {
      const action = player.background[index];
      print(`[${actorName(action.actor)}] ${action.action} ends\n`);
      vorlane.interpreter_asynchronous_action_calls_delete_call_export(interpreter, index);
      player.background[index] = player.background[player.background.length - 1];
      player.background.pop();
    }
  };

  const passTime = (duration) => {
    if (duration > 0) player.clock += duration;
  };

  const speaker = () => vorlane.interpreter_get_dialogue_actor_field_value_type_export(interpreter, 'name') === 1
    ? vorlane.interpreter_get_dialogue_actor_field_value_string_export(interpreter, 'name')
    : vorlane.interpreter_get_dialogue_actor_identifier_export(interpreter);

  const nextAnswer = () => {
    let answer;
    if (player.nextChoice < options.choices.length) {
      answer = options.choices[player.nextChoice++];
      print(`> ${answer}\n`);
    } else {
      print('> ');
      if (player.inputAt >= input.length) {
        print('\n');
        return null;
      }
      answer = input[player.inputAt++];
      print(`${answer}\n`);
    }
    return answer;
  };
  const nextChoice = () => {
    const answer = nextAnswer();
    return answer === null ? null : choiceNumber(answer);
  };

  // The tale waits for the answer to the call it queued last: a number when the answer reads as one,
  // else the text; an empty answer answers nothing.
  const answerAwait = () => {
    print('[await]\n');
    const answer = nextAnswer();
    if (answer === null) return false;
    const number = answerNumber(answer);
    if (number !== null) vorlane.interpreter_answer_function_call_export(interpreter, number);
    else if (/[^ \t\r]/.test(answer)) vorlane.interpreter_answer_function_call_string_export(interpreter, answer);
    vorlane.interpreter_advance_export(interpreter);
    return true;
  };

  const answerDialogue = () => {
    if (options.honourConditions && vorlane.interpreter_get_dialogue_condition_export(interpreter) === 0) {
      vorlane.interpreter_advance_export(interpreter);
      return true;
    }
    print(`${speaker()}: ${vorlane.interpreter_get_dialogue_line_export(interpreter)}${tagsText(vorlane.interpreter_get_dialogue_tags_export(interpreter))}\n`);
    const count = Math.trunc(vorlane.interpreter_get_number_of_options_export(interpreter));
    if (count === 0) {
      vorlane.interpreter_advance_export(interpreter);
      return true;
    }
    const available = [];
    for (let option = 0; option < count; option += 1) {
      available.push(!options.honourConditions ||
        vorlane.interpreter_get_dialogue_option_condition_export(interpreter, option) === 1);
      // Honouring conditions, a once-only option that is not available was taken: it is left out and
      // keeps its number.
      if (!available[option] && onceOptions.has(vorlane.interpreter_get_dialogue_option_id_export(interpreter, option))) continue;
      const text = vorlane.interpreter_get_dialogue_option_export(interpreter, option);
      const tags = tagsText(vorlane.interpreter_get_dialogue_option_tags_export(interpreter, option));
      print(available[option] ? `  ${option + 1}. ${text}${tags}\n` : `  ${option + 1}. ${text} (unavailable)${tags}\n`);
    }
    for (;;) {
      const choice = nextChoice();
      if (choice === null) return false;
      if (choice >= 1 && choice <= count && !available[choice - 1]) {
        print(`Option ${choice} is not available.\n`);
        continue;
      }
      if (choice >= 1 && choice <= count) {
        vorlane.interpreter_choose_dialogue_option_export(interpreter, choice - 1);
        return true;
      }
      print(`Choose a number from 1 to ${count}.\n`);
    }
  };

  const answerStep = () => {
    performCalls();
    startBackgroundActions();
    retireBackgroundActions();
    switch (Math.trunc(vorlane.interpreter_get_locking_statement_export(interpreter))) {
      case Locking.Dialogue: return answerDialogue();
      case Locking.Awaiting: return answerAwait();
      case Locking.Join: {
        let last = player.clock;
        for (const action of player.background) last = Math.max(last, action.endsAt);
        print('[join]\n');
        passTime(last - player.clock);
        retireBackgroundActions();
        vorlane.interpreter_advance_export(interpreter);
        return true;
      }
      case Locking.Wait: {
        const duration = vorlane.interpreter_get_wait_duration_export(interpreter);
        print(`[wait ${secondsText(duration)}]\n`);
        passTime(duration);
        vorlane.interpreter_advance_export(interpreter);
        return true;
      }
      case Locking.Synchronous_Action: {
        const duration = vorlane.interpreter_get_synchronous_action_call_duration_export(interpreter);
        const text = argumentsText(
          vorlane.interpreter_get_synchronous_action_call_arguments_length_export(interpreter),
          (argument) => vorlane.interpreter_get_synchronous_action_call_argument_type_export(interpreter, argument),
          (argument) => vorlane.interpreter_get_synchronous_action_call_argument_number_export(interpreter, argument),
          (argument) => vorlane.interpreter_get_synchronous_action_call_argument_string_export(interpreter, argument));
        print(`[${actorName(vorlane.interpreter_get_synchronous_action_call_actor_export(interpreter))}] ` +
          `${vorlane.interpreter_get_synchronous_action_call_action_export(interpreter)}${text} for ${secondsText(duration)}\n`);
        passTime(duration);
        vorlane.interpreter_advance_export(interpreter);
        return true;
      }
      default:
        vorlane.interpreter_advance_export(interpreter);
        return true;
    }
  };

  const message = vorlane.interpreter_start_tale_export(interpreter, tale);
  if (message !== '') {
    print(`${message}\n`);
    print(tales.length === 0 ? 'The script has no tales.\n' : `Tales: ${tales.join(' ')}\n`);
    return 1;
  }
  while (vorlane.interpreter_is_executing_export(interpreter) === 1) {
    if (!answerStep()) {
      print('(input ended)\n');
      return 0;
    }
  }
  performCalls();
  startBackgroundActions();
  retireBackgroundActions();
  print('[end]\n');
  return 0;
}
