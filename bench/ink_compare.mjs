// Plays the benchmark's dialogue shape written in ink with inkjs: compile, load of the compiled
// form, and play choosing the first option. Run by compare_ink.sh from the folder inkjs is in.
//   node ink_compare.mjs [LINES]
import { createRequire } from "node:module";

const require = createRequire(process.cwd() + "/");
const { Compiler, Story } = require("inkjs/full");

const lines = Number(process.argv[2] ?? 100000);
const words = ["the", "tide", "is", "out", "and", "a", "gull", "cries", "over", "harbour", "fog", "lamp",
    "keeper", "says", "nothing", "boat", "rope", "salt", "wind", "north", "late", "again", "we", "must",
    "go", "now", "before", "night", "falls", "quiet", "stone", "bell"];
const speakers = ["Mira", "Oskar", "Ada", "Pip"];

// The same linear congruential generator as bench/script_generator.cpp, so the texts match.
let state = 0x9e3779b97f4a7c15n;
const mask = (1n << 64n) - 1n;
function next() {
    state = (state * 6364136223846793005n + 1442695040888963407n) & mask;
    return Number(state >> 33n);
}
function sentence(length) {
    let text = "";
    while (text.length < length) text += (text ? " " : "") + words[next() % words.length];
    return text + ".";
}
function line(speaker) {
    return `${speakers[speaker % speakers.length]}: ${sentence(40 + next() % 30)}`;
}

// One beat: 5 lines (the last with two options), 4 assignments, one conditional.
function beat(out, index) {
    out.push(line(index));
    out.push("~ coins += 1");
    out.push(line(index + 1));
    out.push("~ trust = trust + 2");
    out.push(line(index + 2));
    out.push("~ visits -= 1");
    out.push("{ coins > 40: \n~ coins = 0\n}");
    out.push(line(index + 3));
    out.push("~ mood = coins * 2 - trust");
    out.push(line(index));
    out.push(`+ [${sentence(12)}]`);
    out.push(`+ [${sentence(12)}]`);
    out.push("- ");
}

const tales = Math.max(1, Math.ceil(lines / 40));
const out = ["VAR coins = 0", "VAR trust = 0", "VAR visits = 0", "VAR mood = 0", "-> tale_0"];
for (let tale = 0; tale < tales; tale++) {
    out.push(`=== tale_${tale} ===`);
    for (let b = 0; b < 8; b++) beat(out, tale + b);
    out.push(tale + 1 < tales ? `-> tale_${tale + 1}` : "-> END");
}
const source = out.join("\n") + "\n";
const megabytes = Buffer.byteLength(source) / 1e6;

// Processor time of the process (user and system), as the Vorlane suite reports: on a loaded machine
// the wall clock would count other programs. Pinned to one core, Node's helper threads share it.
function now() { const usage = process.cpuUsage(); return usage.user + usage.system; }
function seconds(start) { return (now() - start) / 1e6; }

let start = now();
const compiled = new Compiler(source).Compile();
const compileTime = seconds(start);
const json = compiled.ToJson();
const jsonMegabytes = Buffer.byteLength(json) / 1e6;

start = now();
const story = new Story(json);
const loadTime = seconds(start);

start = now();
let played = 0;
for (;;) {
    while (story.canContinue) {
        story.Continue();
        played++;
    }
    if (story.currentChoices.length === 0) break;
    story.ChooseChoiceIndex(0);
}
const playTime = seconds(start);

console.log(`inkjs story: ${tales * 40} written lines, ${megabytes.toFixed(2)} MB of ink, ` +
    `${jsonMegabytes.toFixed(2)} MB compiled`);
console.log(`inkjs compile:  ${(megabytes / compileTime).toFixed(2)} MB/s of ink (${compileTime.toFixed(2)} s)`);
console.log(`inkjs load:     ${(jsonMegabytes / loadTime).toFixed(2)} MB/s of compiled form (${loadTime.toFixed(2)} s)`);
console.log(`inkjs play:     ${Math.round(played / playTime)} lines/s (${played} lines in ${playTime.toFixed(2)} s)`);
