// Bundles the client and the code it requires into dist/extension.js, the one script the packaged
// extension runs, with the shell script the client uses to stop a server that will not exit, and
// writes dist/ThirdPartyNotices.txt: the licence of every package bundled in.
"use strict";
const fs = require("fs");
const path = require("path");
const esbuild = require("esbuild");

const dist = path.join(__dirname, "dist");

async function main() {
    fs.rmSync(dist, { recursive: true, force: true });
    const result = await esbuild.build({
        entryPoints: [path.join(__dirname, "extension.js")],
        outfile: path.join(dist, "extension.js"),
        bundle: true,
        platform: "node",
        target: "node18",
        format: "cjs",
        external: ["vscode"],
        minify: true,
        metafile: true,
        logLevel: "warning",
    });

    // Each bundled package once, by the folder its files came from.
    const packages = new Map();
    for (const input of Object.keys(result.metafile.inputs)) {
        const match = input.match(/^(.*node_modules\/(?:@[^/]+\/)?[^/]+)\//);
        if (match) packages.set(match[1], path.join(__dirname, match[1]));
    }
    const notices = [];
    for (const folder of packages.values()) {
        const manifest = JSON.parse(fs.readFileSync(path.join(folder, "package.json"), "utf8"));
        const files = fs.readdirSync(folder).filter((name) => /^(licen[cs]e|thirdpartynotices)/i.test(name)).sort();
        if (files.length === 0) throw new Error(`${manifest.name} ${manifest.version} has no licence file`);
        const texts = files.map((name) => fs.readFileSync(path.join(folder, name), "utf8").trim());
        notices.push(`${manifest.name} ${manifest.version} (${manifest.license})\n\n${texts.join("\n\n")}`);
    }
    notices.sort();
    const rule = "\n\n" + "-".repeat(78) + "\n\n";
    fs.writeFileSync(path.join(dist, "ThirdPartyNotices.txt"),
        "The extension's script bundles these packages, each under its own licence:" + rule + notices.join(rule) + "\n");

    const script = require.resolve("vscode-languageclient/lib/node/terminateProcess.sh");
    fs.copyFileSync(script, path.join(dist, "terminateProcess.sh"));
    fs.chmodSync(path.join(dist, "terminateProcess.sh"), 0o755);
}

main().catch((error) => {
    console.error(error.stack || String(error));
    process.exit(1);
});
