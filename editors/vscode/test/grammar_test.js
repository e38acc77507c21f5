// Tokenises Vorlane scripts with the editor grammar (through vscode-textmate and vscode-oniguruma, as
// the editor does) and checks the scopes: a table of snippets, then properties over every example.
// Exits 77 (a skip for CTest) when the packages are not installed: run `npm ci` in this folder.
"use strict";
const fs = require("fs");
const path = require("path");

let textmate;
let oniguruma;
try {
    textmate = require("vscode-textmate");
    oniguruma = require("vscode-oniguruma");
} catch (error) {
    console.log("vscode-textmate and vscode-oniguruma are not installed: run `npm ci` in " + __dirname);
    process.exit(77);
}

const L2 = "#language 2\n";
const root = path.resolve(__dirname, "..", "..", "..");
const grammarPath = path.join(__dirname, "..", "syntaxes", "vorlane.tmLanguage.json");

async function loadGrammar() {
    const wasm = fs.readFileSync(path.join(path.dirname(require.resolve("vscode-oniguruma")), "onig.wasm"));
    await oniguruma.loadWASM(wasm.buffer.slice(wasm.byteOffset, wasm.byteOffset + wasm.byteLength));
    const registry = new textmate.Registry({
        onigLib: Promise.resolve({
            createOnigScanner: (patterns) => new oniguruma.OnigScanner(patterns),
            createOnigString: (text) => new oniguruma.OnigString(text),
        }),
        loadGrammar: async (scopeName) =>
            scopeName === "source.vorlane"
                ? textmate.parseRawGrammar(fs.readFileSync(grammarPath, "utf8"), grammarPath)
                : null,
    });
    return registry.loadGrammar("source.vorlane");
}

// Every token of a text as {line, text, scopes}, the rule stack carried from line to line.
function tokenise(grammar, text) {
    const tokens = [];
    let stack = textmate.INITIAL;
    text.split("\n").forEach((line, index) => {
        const result = grammar.tokenizeLine(line, stack);
        for (const token of result.tokens) {
            tokens.push({ line: index, text: line.slice(token.startIndex, token.endIndex), scopes: token.scopes });
        }
        stack = result.ruleStack;
    });
    return tokens;
}

// [snippet, a token's text, a scope that token must carry]; the first token with that text is checked.
const snippets = [
    ["tale main {", "tale", "storage.type.tale.vorlane"],
    ["tale main {", "main", "entity.name.function.tale.vorlane"],
    ["actor Mira { name = \"Mira\" }", "Mira", "entity.name.type.actor.vorlane"],
    ["enum Mood { Calm, Wary }", "Mood", "entity.name.type.enum.vorlane"],
    ["function play_sound(string)", "play_sound", "entity.name.function.vorlane"],
    ["var coins = 3", "coins", "variable.other.declaration.vorlane"],
    ["    Mira: \"Hello.\"", "Mira", "entity.name.type.actor.vorlane"],
    ["    Mira: \"Hello.\"", "Hello.", "string.quoted.double.vorlane"],
    ["    Mira: \"Hello.\"", ":", "punctuation.separator.speaker.vorlane"],
    ["    Mira { mood = \"cross\" }: \"Who?\"", "Mira", "entity.name.type.actor.vorlane"],
    ["    Mira { mood = \"cross\" }: \"Who?\"", "}", "punctuation.section.braces.vorlane"],
    ["    Cat: walk(3, 4) for seconds(2) async", "walk", "entity.name.function.call.vorlane"],
    ["    Cat: walk(3, 4) for seconds(2) async", "seconds", "support.function.builtin.vorlane"],
    ["    Cat: walk(3, 4) for seconds(2) async", "for", "keyword.control.for.vorlane"],
    ["    Cat: walk(3, 4) for seconds(2) async", "async", "keyword.control.async.vorlane"],
    ["        -> \"Yes.\" coins -= 3", "->", "keyword.operator.option.vorlane"],
    ["        -> \"Yes.\" coins -= 3", "-=", "keyword.operator.assignment.compound.vorlane"],
    ["        -> if oil > 0 then \"Climb.\"", "if", "keyword.control.conditional.vorlane"],
    ["        -> if oil > 0 then \"Climb.\"", "then", "keyword.control.conditional.vorlane"],
    ["        -> if oil > 0 then \"Climb.\"", ">", "keyword.operator.comparison.vorlane"],
    ["    jump answer", "jump", "keyword.control.jump.vorlane"],
    ["    jump answer", "answer", "entity.name.function.tale.vorlane"],
    ["    wait seconds(1.5)", "1.5", "constant.numeric.decimal.vorlane"],
    ["    wait minutes(7.)", "7.", "constant.numeric.decimal.vorlane"],
    ["var price = 1.2.3", "1.2.3", "invalid.illegal.number.vorlane"],
    ["var $coins = 3", "$", "invalid.illegal.character.vorlane"],
    ["var open = true", "true", "constant.language.boolean.vorlane"],
    ["if a == b then x = -y * 2", "==", "keyword.operator.comparison.vorlane"],
    ["if a == b then x = -y * 2", "=", "keyword.operator.assignment.vorlane"],
    ["if a == b then x = -y * 2", "-", "keyword.operator.arithmetic.vorlane"],
    ["if !(Mira.asleep) then join", "!", "keyword.operator.logical.vorlane"],
    ["if !(Mira.asleep) then join", ".", "punctuation.accessor.vorlane"],
    ["if !(Mira.asleep) then join", "join", "keyword.control.join.vorlane"],
    ["// tale main -> \"x\"", " tale main -> \"x\"", "comment.line.double-slash.vorlane"],
    ["x = 2 // half of 4", " half of 4", "comment.line.double-slash.vorlane"],
    ["Mira: \"a // not a comment\"", "a // not a comment", "string.quoted.double.vorlane"],
    // A text runs over lines, keywords and all, and ends at the next quote.
    ["Mira: \"Then the fog\ntale can wait.\" jump end", "tale can wait.", "string.quoted.double.vorlane"],
    ["Mira: \"Then the fog\ntale can wait.\" jump end", "end", "entity.name.function.tale.vorlane"],
    // No escapes: a backslash does not hide the closing quote.
    ["Mira: \"C:\\\" jump on", "on", "entity.name.function.tale.vorlane"],
    // Line breaks, comments and unknown characters between `jump` or `tale` and the name are only
    // space to the lexer, so the name on a later line is still the tale's.
    ["    jump\n        answer", "answer", "entity.name.function.tale.vorlane"],
    ["tale\nmain {", "main", "entity.name.function.tale.vorlane"],
    ["tale\n\n    main\n{", "main", "entity.name.function.tale.vorlane"],
    ["    jump // the long way round\n        answer", " the long way round", "comment.line.double-slash.vorlane"],
    ["    jump // the long way round\n        answer", "answer", "entity.name.function.tale.vorlane"],
    ["    jump $\n    answer", "answer", "entity.name.function.tale.vorlane"],
    ["    jump\n    join", "join", "keyword.control.join.vorlane"],
    ["tale\n{", "{", "punctuation.section.braces.vorlane"],
    // Outside texts and comments the lexer knows ASCII only: a letter beyond it is an error that
    // ends the name, and the name goes on after it.
    ["var café = 1", "caf", "variable.other.declaration.vorlane"],
    ["var café = 1", "é", "invalid.illegal.character.vorlane"],
    ["Zoë: \"Hi.\"", "ë", "invalid.illegal.character.vorlane"],
    ["tale 日本 {", "日本", "invalid.illegal.character.vorlane"],
    ["var mood🙂 = 1", "🙂", "invalid.illegal.character.vorlane"],
    ["    jump finé", "fin", "entity.name.function.tale.vorlane"],
    ["    jump finé", "é", "invalid.illegal.character.vorlane"],
    ["éjump end", "jump", "keyword.control.jump.vorlane"],
    ["éjump end", "end", "entity.name.function.tale.vorlane"],
    ["Zoë_b: \"Hi.\"", "_b", "entity.name.type.actor.vorlane"],
    ["x = 1\u00a0+ 2", "\u00a0", "invalid.illegal.character.vorlane"],
    // Level 2, from a first line `#language 2` to the end of the script.
    [L2 + "tale main {", "#language", "keyword.control.directive.language.vorlane"],
    [L2 + "    if a { x = 1 } else if b { x = 2 } else { x = 3 }", "else", "keyword.control.conditional.vorlane"],
    [L2 + "    if a and not b or c then join", "and", "keyword.operator.logical.and.vorlane"],
    [L2 + "    if a and not b or c then join", "not", "keyword.operator.logical.not.vorlane"],
    [L2 + "    if a and not b or c then join", "or", "keyword.operator.logical.or.vorlane"],
    [L2 + "    x = turns % 3", "%", "keyword.operator.arithmetic.vorlane"],
    [L2 + "    answer = await ask(\"name\")", "await", "keyword.control.await.vorlane"],
    [L2 + "    answer = await ask(\"name\")", "ask", "entity.name.function.call.vorlane"],
    [L2 + "        -> once \"Ask again.\"", "once", "storage.modifier.once.vorlane"],
    [L2 + "    if visits(harbour) > 1 then join", "visits", "support.function.builtin.vorlane"],
    [L2 + "    Mira: \"Hi.\" #mood:warm #vo_12", "mood:warm", "entity.name.tag.vorlane"],
    [L2 + "    Mira: \"Hi.\" #mood:warm #vo_12", "#", "punctuation.definition.tag.vorlane"],
    [L2 + "    Mira: \"Hi.\" #mood:warm #vo_12", "vo_12", "entity.name.tag.vorlane"],
    [L2 + "    Mira: \"Hi.\" #mood:warm", "Mira", "entity.name.type.actor.vorlane"],
    [L2 + "        -> \"Yes.\" #happy coins -= 3", "happy", "entity.name.tag.vorlane"],
    [L2 + "    Mira: \"You have {coins + 1} coins.\"", "{", "punctuation.section.interpolation.begin.vorlane"],
    [L2 + "    Mira: \"You have {coins + 1} coins.\"", "coins", "variable.other.vorlane"],
    [L2 + "    Mira: \"You have {coins + 1} coins.\"", "+", "keyword.operator.arithmetic.vorlane"],
    [L2 + "    Mira: \"You have {coins + 1} coins.\"", " coins.", "string.quoted.double.vorlane"],
    [L2 + "    Mira: \"{Mira.name} ({visits(main)})\"", "visits", "support.function.builtin.vorlane"],
    [L2 + "    Mira: \"Braces: {{ and }}\"", "{{", "constant.character.escape.brace.vorlane"],
    // A quote ends the text even inside braces left open.
    [L2 + "    Mira: \"Oops {coins\" jump end", "end", "entity.name.function.tale.vorlane"],
    [L2 + "    jump\n    once", "once", "storage.modifier.once.vorlane"],
    [L2 + "var $coins = 3", "$", "invalid.illegal.character.vorlane"],
];

// [snippet, a token's text, a scope prefix that token must not carry].
const unmarked = [
    ["Mira: \"Zoë ordered a café. 日本 🙂\"", "Zoë ordered a café. 日本 🙂", "invalid"],
    ["// Zoë's café", " Zoë's café", "invalid"],
    ["Mira: \"It's 10% off; #1 deal?\"", "It's 10% off; #1 deal?", "invalid"],
    ["    jump\n    join", "join", "entity.name.function.tale"],
    ["tale\n{", "{", "entity.name.function.tale"],
    ["var coins = true", "true", "entity"],
    // At level 1 the level-2 words are names, `%` and `#` are unknown characters and braces in a
    // text are text; `#language 2` anywhere but the first line changes nothing.
    ["    if a { x = 1 } else { x = 2 }", "else", "keyword"],
    ["var and = not", "not", "keyword"],
    ["    once = await", "await", "keyword"],
    ["    Mira: \"You have {coins} coins.\"", "You have {coins} coins.", "meta.interpolation"],
    ["\n#language 2\n    x = a or b", "a or b", "keyword"],
    [L2 + "    Mira: \"It's 10% off; #1 deal?\"", "It's 10% off; #1 deal?", "invalid"],
];

const invalid_at_level_1 = [
    ["    x = turns % 3", "%"],
    ["    Mira: \"Hi.\" #mood", "#"],
    ["\n#language 2", "#"],
    [" #language 2", "#"],
];

const keywords = new Set(["var", "enum", "function", "actor", "tale", "if", "then", "for", "async", "jump", "join", "wait"]);
const level_2_words = ["else", "and", "or", "not", "once", "await"];

function has(token, prefix) {
    return token.scopes.some((scope) => scope === prefix || scope.startsWith(prefix + "."));
}

function examples(folder) {
    const found = [];
    for (const entry of fs.readdirSync(folder, { withFileTypes: true })) {
        const full = path.join(folder, entry.name);
        if (entry.isDirectory()) found.push(...examples(full));
        else if (entry.name.endsWith(".vl")) found.push(full);
    }
    return found.sort();
}

async function main() {
    const grammar = await loadGrammar();
    const failures = [];

    for (const [snippet, text, scope] of snippets) {
        const token = tokenise(grammar, snippet).find((candidate) => candidate.text === text);
        if (!token) failures.push(`${JSON.stringify(snippet)}: no token ${JSON.stringify(text)}`);
        else if (!token.scopes.includes(scope)) {
            failures.push(`${JSON.stringify(snippet)}: ${JSON.stringify(text)} has ${token.scopes.join(" ")}, not ${scope}`);
        }
    }

    for (const [snippet, text, prefix] of unmarked) {
        // A name is not a token of its own where no rule marks it: it travels with the blanks around it.
        const token = tokenise(grammar, snippet).find(
            (candidate) => candidate.text === text || candidate.text.trim() === text,
        );
        if (!token) failures.push(`${JSON.stringify(snippet)}: no token ${JSON.stringify(text)}`);
        else if (has(token, prefix)) {
            failures.push(`${JSON.stringify(snippet)}: ${JSON.stringify(text)} has ${token.scopes.join(" ")}, marked ${prefix}`);
        }
    }

    for (const [snippet, text] of invalid_at_level_1) {
        const token = tokenise(grammar, snippet).find((candidate) => candidate.text.startsWith(text));
        if (!token) failures.push(`${JSON.stringify(snippet)}: no token ${JSON.stringify(text)}`);
        else if (!has(token, "invalid.illegal.character")) {
            failures.push(`${JSON.stringify(snippet)}: ${JSON.stringify(text)} has ${token.scopes.join(" ")}, not invalid`);
        }
    }

    // Over every example: keywords outside texts and comments are keywords, `//` lines are comments,
    // every `->` is an option arrow, and nothing is marked invalid (the examples are valid scripts).
    const files = examples(path.join(root, "examples"));
    for (const file of files) {
        const name = path.relative(root, file);
        const source = fs.readFileSync(file, "utf8");
        const lines = source.split("\n");
        const words = source.startsWith(L2) ? new Set([...keywords, ...level_2_words]) : keywords;
        for (const token of tokenise(grammar, source)) {
            const where = `${name}:${token.line + 1} ${JSON.stringify(token.text)}`;
            const quoted = has(token, "string") || has(token, "comment");
            if (has(token, "invalid")) failures.push(`${where}: marked invalid`);
            if (!quoted && words.has(token.text.trim()) && !has(token, "keyword") && !has(token, "storage")) {
                failures.push(`${where}: a keyword with ${token.scopes.join(" ")}`);
            }
            if (!quoted && token.text.includes("->") && !has(token, "keyword.operator.option")) {
                failures.push(`${where}: an arrow with ${token.scopes.join(" ")}`);
            }
            if (lines[token.line].trimStart().startsWith("//") && token.text.trim() !== "" && !has(token, "comment")) {
                failures.push(`${where}: on a comment line but ${token.scopes.join(" ")}`);
            }
        }
    }

    for (const failure of failures) console.log("FAIL: " + failure);
    if (failures.length > 0) {
        console.log(`${failures.length} failure(s)`);
        process.exit(1);
    }
    console.log(`grammar: ${snippets.length + unmarked.length} snippets and ${files.length} examples as expected`);
}

main().catch((error) => {
    console.log(error.stack || String(error));
    process.exit(1);
});
