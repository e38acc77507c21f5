// Checks the packaged extension as a writer installs it, from the folder a .vsix unpacks into: it
// holds exactly the files of packed-files.txt, its manifest keeps Vorlane files at LF line endings,
// and its client, loaded from the package with a stand-in for the editor's API, starts `vorlane lsp`
// with the command of the `vorlane.path` setting.
// Usage: node package_test.js UNPACKED_FOLDER
"use strict";
const fs = require("fs");
const path = require("path");
const Module = require("module");
const child_process = require("child_process");

const unpacked = path.resolve(process.argv[2] || "");
const failures = [];

function files(folder, prefix = "") {
    const found = [];
    for (const entry of fs.readdirSync(folder, { withFileTypes: true })) {
        const relative = prefix + entry.name;
        if (entry.isDirectory()) found.push(...files(path.join(folder, entry.name), relative + "/"));
        else found.push(relative);
    }
    return found;
}

const expected = fs.readFileSync(path.join(__dirname, "packed-files.txt"), "utf8").split("\n").filter((line) => line !== "");
const packed = files(unpacked).sort();
for (const name of packed.filter((name) => !expected.includes(name))) failures.push(`packed but not expected: ${name}`);
for (const name of expected.filter((name) => !packed.includes(name))) failures.push(`expected but not packed: ${name}`);

const extension = path.join(unpacked, "extension");
const manifest = JSON.parse(fs.readFileSync(path.join(extension, "package.json"), "utf8"));
const defaults = ((manifest.contributes || {}).configurationDefaults || {})["[vorlane]"] || {};
if (defaults["files.eol"] !== "\n") failures.push(`files.eol for vorlane is ${JSON.stringify(defaults["files.eol"])}, not "\\n"`);
for (const field of ["license", "repository", "icon"]) {
    if (!manifest[field]) failures.push(`the manifest has no ${field}`);
}

// A stand-in for the editor's API: every name is a callable object, apart from the few values the
// client reads (the editor's version and the `vorlane.path` setting).
let configuredPath;
function standIn(name, values) {
    return new Proxy(function () {}, {
        get(target, key) {
            if (key === "then") return undefined;
            if (key === "prototype") return target.prototype;
            if (key === Symbol.toPrimitive) return () => name;
            const full = `${name}.${String(key)}`;
            return full in values ? values[full] : standIn(full, values);
        },
        apply: () => standIn(`${name}()`, values),
        construct: () => standIn(`new ${name}`, values),
    });
}
const editor = standIn("vscode", {
    "vscode.version": "1.90.0",
    "vscode.workspace.getConfiguration": (section) => ({
        get: (key) => (section === "vorlane" && key === "path" ? configuredPath : undefined),
    }),
});
const load = Module._load;
Module._load = function (request) {
    return request === "vscode" ? editor : load.apply(this, arguments);
};
const started = [];
child_process.spawn = (command, args) => {
    started.push([command, args]);
    throw new Error("not started: this is a test");
};

async function activate(setting) {
    configuredPath = setting;
    started.length = 0;
    const client = require(path.join(extension, manifest.main));
    try {
        await client.activate({ subscriptions: [] });
    } catch (error) {
        // The client's start fails once it has asked for the server: that is all this needs.
    }
    return started.slice();
}

async function main() {
    for (const [setting, command] of [["/opt/vorlane/bin/vorlane", "/opt/vorlane/bin/vorlane"], [undefined, "vorlane"]]) {
        const runs = await activate(setting);
        const want = JSON.stringify([[command, ["lsp"]]]);
        if (JSON.stringify(runs) !== want) failures.push(`with vorlane.path ${setting}: started ${JSON.stringify(runs)}, not ${want}`);
    }
    for (const failure of failures) console.log("FAIL: " + failure);
    if (failures.length > 0) process.exit(1);
    console.log(`package: ${packed.length} files as expected; the client starts \`vorlane lsp\``);
    process.exit(0);
}

main().catch((error) => {
    console.log(error.stack || String(error));
    process.exit(1);
});
