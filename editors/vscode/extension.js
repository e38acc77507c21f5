// Starts `vorlane lsp` for Vorlane documents: the check's diagnostics as you type, and completion of
// tale names after `jump` and of actors where a statement starts.
const vscode = require("vscode");
const { LanguageClient } = require("vscode-languageclient/node");

let client;

function activate(context) {
    const command = vscode.workspace.getConfiguration("vorlane").get("path") || "vorlane";
    const server = { command, args: ["lsp"] };
    client = new LanguageClient("vorlane", "Vorlane", { run: server, debug: server }, {
        documentSelector: [{ language: "vorlane" }],
    });
    context.subscriptions.push(client);
    return client.start();
}

function deactivate() {
    return client ? client.stop() : undefined;
}

module.exports = { activate, deactivate };
