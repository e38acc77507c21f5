// Loads and plays the benchmark's dialogue story with the WebAssembly build in Node, through the npm
// package in js/: load from source (lex, parse, create, bind) and play choosing the first option,
// through the C functions and through the stories' events. Run by compare_wasm.sh.
//   node wasm_compare.mjs STORY.vl [REPEATS]
import { readFileSync } from "node:fs";
import { createVorlane, loadVorlane } from "../js/src/index.js";

const source = readFileSync(process.argv[2], "utf8");
const repeats = Number(process.argv[3] ?? 5);
const megabytes = Buffer.byteLength(source) / 1e6;

// Processor time of the process (user and system), as ink_compare.mjs measures.
function now() { const usage = process.cpuUsage(); return usage.user + usage.system; }
function seconds(start) { return (now() - start) / 1e6; }
// The library's output (trace lines) reaches a callback, as a game's log would take it.
const quiet = { stdout: () => {}, stderr: () => {} };

const vorlane = await createVorlane(quiet);
vorlane.vorlane_initialize_export();

// As a game loads a script: lex, parse, create the interpreter, bind the actors.
function load() {
    const lexer = vorlane.lexer_create_export(source, null);
    const parser = vorlane.parser_create_export(lexer, null);
    const interpreter = vorlane.interpreter_create_export(parser, null);
    for (const [index, actor] of ["Mira", "Oskar", "Ada", "Pip"].entries()) {
        vorlane.interpreter_bind_actor_export(interpreter, actor, index + 1);
    }
    return interpreter;
}

// The native suite's host step: read the line, the speaker and the options, then choose the first
// option or advance; every other stop is advanced at once, and the queues are cleared every step.
function play(interpreter) {
    let lines = 0;
    vorlane.interpreter_start_tale_export(interpreter, "tale_0");
    while (vorlane.interpreter_is_executing_export(interpreter) === 1) {
        vorlane.interpreter_function_calls_clear_export(interpreter);
        vorlane.interpreter_asynchronous_action_calls_clear_export(interpreter);
        if (vorlane.interpreter_get_locking_statement_export(interpreter) !== 1) {
            vorlane.interpreter_advance_export(interpreter);
            continue;
        }
        vorlane.interpreter_get_dialogue_line_export(interpreter);
        vorlane.interpreter_get_dialogue_actor_identifier_export(interpreter);
        const options = vorlane.interpreter_get_number_of_options_export(interpreter);
        for (let option = 0; option < options; option++) vorlane.interpreter_get_dialogue_option_export(interpreter, option);
        lines++;
        if (options > 0) vorlane.interpreter_choose_dialogue_option_export(interpreter, 0);
        else vorlane.interpreter_advance_export(interpreter);
    }
    return lines;
}

let loadTime = Infinity;
let playTime = Infinity;
let played = 0;
for (let round = 0; round < repeats; round++) {
    vorlane.vorlane_free();
    let start = now();
    const interpreter = load();
    loadTime = Math.min(loadTime, seconds(start));
    start = now();
    played = play(interpreter);
    playTime = Math.min(playTime, seconds(start));
}
vorlane.vorlane_free();

// The same through the stories' events: compile (without the checker), start, and answer every line.
const stories = await loadVorlane(quiet);
let compileTime = Infinity;
let eventTime = Infinity;
let eventLines = 0;
for (let round = 0; round < repeats; round++) {
    stories.reset();
    let start = now();
    const script = stories.compile(source, { check: false });
    const story = script.start("tale_0", { conditions: "offer" });
    compileTime = Math.min(compileTime, seconds(start));
    start = now();
    let lines = 0;
    for (const event of story) {
        if (event.type !== "line") continue;
        lines++;
        if (event.options.length > 0) story.choose(0);
    }
    eventTime = Math.min(eventTime, seconds(start));
    eventLines = lines;
}

console.log(`Vorlane story: ${played} lines played, ${megabytes.toFixed(2)} MB of script (best of ${repeats})`);
console.log(`wasm load:      ${(megabytes / loadTime).toFixed(1)} MB/s of script (${(loadTime * 1000).toFixed(1)} ms)`);
console.log(`wasm play:      ${Math.round(played / playTime)} lines/s (${played} lines in ${playTime.toFixed(3)} s)`);
console.log(`stories load:   ${(megabytes / compileTime).toFixed(1)} MB/s of script (${(compileTime * 1000).toFixed(1)} ms)`);
console.log(`stories play:   ${Math.round(eventLines / eventTime)} lines/s (${eventLines} lines in ${eventTime.toFixed(3)} s)`);
