#!/usr/bin/env python3
"""Speaks the Language Server Protocol to `vorlane lsp`: python3 lsp_test.py PATH/TO/vorlane.

Checks the framing, the capabilities, the diagnostics published on open and on whole and ranged
changes (positions in UTF-16 code units), completion, hover, definition, references, rename, the
outline and folding on scripts with and without errors, errors for unknown requests, and the exit
status of an orderly shutdown.
"""
import json
import subprocess
import sys
import threading

TIMEOUT = 10


class Server:
    def __init__(self, command):
        self.process = subprocess.Popen(command + ["lsp"], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        self.next_id = 1

    def send(self, message):
        body = json.dumps(dict(message, jsonrpc="2.0"), ensure_ascii=False).encode("utf-8")
        self.process.stdin.write(b"Content-Length: %d\r\n\r\n" % len(body) + body)
        self.process.stdin.flush()

    def receive(self):
        result = {}

        def read():
            length = None
            while True:
                line = self.process.stdout.readline()
                if not line:
                    return
                if line == b"\r\n":
                    break
                name, _, value = line.decode("ascii").partition(":")
                if name.lower() == "content-length":
                    length = int(value)
            result["message"] = json.loads(self.process.stdout.read(length).decode("utf-8"))

        reader = threading.Thread(target=read, daemon=True)
        reader.start()
        reader.join(TIMEOUT)
        if "message" not in result:
            raise AssertionError("no message from the server within %d s" % TIMEOUT)
        return result["message"]

    def request(self, method, params=None):
        identifier = self.next_id
        self.next_id += 1
        self.send({"id": identifier, "method": method, "params": params or {}})
        answer = self.receive()
        check(answer.get("id") == identifier, "the answer to %s carries its id: %r" % (method, answer))
        return answer

    def notify(self, method, params):
        self.send({"method": method, "params": params})


failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL:", what)


def diagnostics_of(message, uri):
    check(message.get("method") == "textDocument/publishDiagnostics", "diagnostics published: %r" % message)
    check(message.get("params", {}).get("uri") == uri, "for the document changed: %r" % message)
    return message.get("params", {}).get("diagnostics", [])


def labels(answer):
    return sorted(item["label"] for item in answer.get("result") or [])


URI = "file:///story.vl"
STORY = """actor Mira { name = "Mira", mood = "calm" }
actor Oskar { name = "Oskar" }
var coins = 3
tale main {
    Mira: "Héllo 😀." {
        -> "Market"
            coins -= 1
            jump market
        -> "Stay"
    }
    jump ending
}
tale market {
    Oskar: "Apples."
    Mira.mood = "cross"
    jump main
}
tale ending {
    Oskar: "Bye."
}
"""


LEVEL_2 = """#language 2
function ask(string)
var coins = 3
actor Mira { name = "Mira" }
tale main {
    if coins > 1 and not (coins > 5) {
        Mira: "Rich: {coins} coins." #mood:warm
    } else {
        Mira: "Poor."
        jump shop
    }
    coins = await ask("more?")
    Mira: "Again?" {
        -> once "Yes, {Mira.name}." jump main
        -> "No."
    }
}
tale shop {
    if visits(shop) > 1 then Mira: "Back."
}
var rich = coins > 5 and not (coins > 9)
"""


def position(line, character):
    return {"line": line, "character": character}


def span(line, start, end):
    return {"start": position(line, start), "end": position(line, end)}


def main():
    server = Server(sys.argv[1:])

    answer = server.request("initialize", {"processId": None, "rootUri": None,
                                           "capabilities": {"textDocument": {"rename": {"prepareSupport": True}}}})
    capabilities = answer.get("result", {}).get("capabilities", {})
    check(capabilities.get("textDocumentSync", {}).get("change") == 2, "incremental document sync: %r" % answer)
    for provider in ["completionProvider", "hoverProvider", "definitionProvider", "referencesProvider",
                     "documentSymbolProvider", "foldingRangeProvider"]:
        check(capabilities.get(provider), "%s announced: %r" % (provider, capabilities))
    check(capabilities.get("renameProvider") == {"prepareProvider": True}, "rename announced: %r" % capabilities)
    server.notify("initialized", {})

    def open_text(text, version=1):
        server.notify("textDocument/didOpen",
                      {"textDocument": {"uri": URI, "languageId": "vorlane", "version": version, "text": text}})
        return diagnostics_of(server.receive(), URI)

    def change(changes, version):
        server.notify("textDocument/didChange", {"textDocument": {"uri": URI, "version": version}, "contentChanges": changes})
        return diagnostics_of(server.receive(), URI)

    def ask(method, line, character, **extra):
        params = dict({"textDocument": {"uri": URI}, "position": position(line, character)}, **extra)
        return server.request(method, params).get("result")

    # Diagnostics: one per mistake, over the whole token, in order of place, columns in UTF-16 units.
    # The é of a name is one error that names the character; the `=` after it is one syntax error
    # (no "Unexpected token" beside it); the bad number stands after it on the line.
    found = open_text('actor Mira { name = "Mira" }\nvar é = 1.2.3\n')
    check([(item["code"], item["range"], item["message"]) for item in found] == [
        ("L001", span(1, 4, 5), "Invalid character 'é' (U+00E9)"),
        ("P002", span(1, 6, 7), "Expected an identifier, got '='"),
        ("L002", span(1, 8, 13), "Invalid number format '1.2.3'"),
    ], "the errors of a broken line: %r" % found)
    check(all(item.get("severity") == 1 and item.get("source") == "vorlane" for item in found), "errors: %r" % found)
    # A string is marked from its opening quote, after a line of emoji and a string over two lines.
    found = change([{"text": 'var a = "😀\n日本" var x "abcdef"\n'}], 2)
    check([(item["code"], item["range"]) for item in found] == [("P002", span(1, 10, 18))],
          "a string marked whole after a two-line string: %r" % found)

    found = change([{"text": STORY}], 3)
    check(found == [], "a clean story has no diagnostics: %r" % found)

    # A writer's slip is a warning with its code; Windows line endings are one error for the file.
    slip = STORY.replace("jump ending", "wiat seconds(2)\n    jump ending")
    found = change([{"text": slip}], 4)
    check([(item.get("severity"), item.get("code"), item["range"]) for item in found] ==
          [(2, "V001", span(10, 4, 8))], "the slip is one warning: %r" % found)
    check(found and "did you mean 'wait'?" in found[0]["message"], "the warning gives its hint: %r" % found)
    found = change([{"text": STORY.replace("\n", "\r\n")}], 5)
    check([(item.get("severity"), item["message"]) for item in found] ==
          [(1, "Windows line endings (CR LF) on 20 lines: save the file with LF line endings")],
          "one error for the line endings: %r" % found)

    # Incremental changes count UTF-16 units: the emoji is two, é and 日 one each.
    change([{"text": STORY}], 6)
    found = change([{"range": span(4, 19, 19), "text": " 日本"}], 7)  # after the emoji, before the full stop
    check(found == [], "an edit inside a string: %r" % found)
    found = change([{"range": span(4, 19, 22), "text": ""},                 # takes " 日本" out again
                    {"range": span(10, 9, 15), "text": "nowhere $"}], 8)    # `ending` gets a stray byte after it
    check([(item["code"], item["range"]) for item in found if item["severity"] == 1] == [("L001", span(10, 17, 18))],
          "two edits, the second in the text the first left: %r" % found)
    check(ask("textDocument/hover", 4, 8) is not None, "the edited text is served")
    change([{"range": span(10, 9, 18), "text": "ending"}], 9)
    check(labels({"result": ask("textDocument/completion", 4, 19)}) == [], "the string is whole again")

    # Completion: by place, from the text as it is.
    def completes(line, character):
        return labels({"result": ask("textDocument/completion", line, character)})

    statement = ["Mira", "Oskar", "if", "join", "jump", "wait"]
    for (line, character, wanted, what) in [
        (10, 9, ["ending", "main", "market"], "tales after jump"),
        (10, 10, ["ending", "main", "market"], "tales while the name is typed"),
        (4, 4, statement, "actors and keywords at the start of a statement"),
        (6, 12, statement, "a statement after an option's line"),
        (4, 12, [], "nothing inside a string"),
        (5, 11, [], "nothing after an option's arrow"),
        (4, 10, [], "nothing after a speaker's colon"),
        (4, 19, [], "nothing inside a string, after a two-unit emoji"),
        (14, 9, ["mood", "name"], "an actor's fields after `Actor.`"),
        (3, 0, ["actor", "enum", "function", "tale", "var"], "declaration keywords between declarations"),
    ]:
        check(completes(line, character) == wanted, "%s: %r" % (what, completes(line, character)))

    # With errors: a stray `$` and a tale left open keep every tale; comments and strings over
    # several lines offer nothing.
    broken = STORY.replace("var coins = 3", "var coins = 3 $").replace("    jump main\n}", "    jump main\n") + \
        'tale late {\n    Mira: "two\n    lines" // a comment\n    jump \n'
    found = open_text(broken, 10)
    check(any(item["code"] == "L001" for item in found), "the stray byte is reported: %r" % found)
    check(completes(23, 9) == ["ending", "late", "main", "market"], "tales after jump with errors: %r" % completes(23, 9))
    check(completes(22, 6) == [], "nothing on the second line of a string")
    check(completes(22, 16) == [], "nothing in a comment")
    check(completes(22, 23) == [], "nothing at the end of a comment")
    check(completes(14, 9) == ["mood", "name"], "fields with errors: %r" % completes(14, 9))

    change([{"text": STORY}], 11)

    # Hover: an actor's fields, a tale's lines and who jumps to it, a global's declaration.
    def hover_of(line, character):
        result = ask("textDocument/hover", line, character)
        return result["contents"]["value"] if result else None

    check(hover_of(12, 6) == "```vorlane\ntale market\n```\n1 line; jumped to from main", "a tale: %r" % hover_of(12, 6))
    check(hover_of(3, 6) == "```vorlane\ntale main\n```\n1 line; jumped to from market", "main: %r" % hover_of(3, 6))
    check(hover_of(4, 6) == '```vorlane\nactor Mira {\n    name = "Mira"\n    mood = "calm"\n}\n```',
          "an actor: %r" % hover_of(4, 6))
    check(hover_of(6, 13) == "```vorlane\nvar coins = 3\n```", "a global: %r" % hover_of(6, 13))
    check(hover_of(14, 10) == '```vorlane\nMira.mood = "calm"\n```\nfield of actor Mira', "a field: %r" % hover_of(14, 10))
    check(hover_of(4, 12) is None, "no hover inside a string")

    # Go to definition: a jump target, a speaker, a name, a field.
    for (line, character, wanted, what) in [
        (7, 19, span(12, 5, 11), "a jump target"),
        (13, 5, span(1, 6, 11), "a speaker"),
        (6, 14, span(2, 4, 9), "a global"),
        (14, 10, span(0, 28, 32), "a field"),
    ]:
        result = ask("textDocument/definition", line, character)
        check(result == {"uri": URI, "range": wanted}, "definition of %s: %r" % (what, result))
    check(ask("textDocument/definition", 4, 12) is None, "no definition inside a string")

    # References and rename of a tale, an actor and a global, across the file.
    result = ask("textDocument/references", 3, 6, context={"includeDeclaration": True})
    check([item["range"] for item in result or []] == [span(3, 5, 9), span(15, 9, 13)], "references of main: %r" % result)
    result = ask("textDocument/references", 3, 6, context={"includeDeclaration": False})
    check([item["range"] for item in result or []] == [span(15, 9, 13)], "without the declaration: %r" % result)
    result = ask("textDocument/prepareRename", 0, 7)
    check(result == {"range": span(0, 6, 10), "placeholder": "Mira"}, "prepare rename: %r" % result)
    result = ask("textDocument/rename", 0, 7, newName="Mirabel")
    edits = (result or {}).get("changes", {}).get(URI, [])
    check([edit["range"] for edit in edits] == [span(0, 6, 10), span(4, 4, 8), span(14, 4, 8)] and
          all(edit["newText"] == "Mirabel" for edit in edits), "rename of an actor: %r" % result)
    result = ask("textDocument/rename", 2, 5, newName="gold")
    check([edit["range"] for edit in (result or {}).get("changes", {}).get(URI, [])] == [span(2, 4, 9), span(6, 12, 17)],
          "rename of a global: %r" % result)
    for bad in ["jump", "2coins", "new name", "Oskar"]:
        answer = server.request("textDocument/rename", {"textDocument": {"uri": URI}, "position": position(2, 5), "newName": bad})
        check("error" in answer, "rename to %r refused: %r" % (bad, answer))

    # The outline and the folds, with and without errors.
    result = server.request("textDocument/documentSymbol", {"textDocument": {"uri": URI}}).get("result") or []
    check([(item["name"], item["kind"]) for item in result] ==
          [("Mira", 5), ("Oskar", 5), ("coins", 13), ("main", 2), ("market", 2), ("ending", 2)], "outline: %r" % result)
    check(result and [child["name"] for child in result[0].get("children", [])] == ["name", "mood"], "fields: %r" % result)
    check(len(result) > 3 and result[3]["range"] == {"start": position(3, 0), "end": position(11, 1)} and
          result[3]["selectionRange"] == span(3, 5, 9), "a tale's range: %r" % result[3:4])
    result = server.request("textDocument/foldingRange", {"textDocument": {"uri": URI}}).get("result") or []
    check([(item["startLine"], item["endLine"]) for item in result] == [(3, 10), (4, 8), (5, 7), (12, 15), (17, 18)],
          "folds of tales, option blocks and options: %r" % result)
    open_text(STORY.replace("    jump main\n}", "    jump main\n") + "$", 12)
    result = server.request("textDocument/documentSymbol", {"textDocument": {"uri": URI}}).get("result") or []
    check([item["name"] for item in result] == ["Mira", "Oskar", "coins", "main", "market", "ending"],
          "outline with errors: %r" % result)

    # After a line of text that spans three lines, an error is on the line the editor shows; an error at
    # the end of the text stands after its last byte.
    spanning = 'tale main {\n    Mira: "The bell\nrang three\ntimes."\n    Mira: "Again" $\n'
    found = change([{"text": spanning}], 13)
    check([item["range"]["start"] for item in found] == [{"line": 4, "character": 18}, {"line": 4, "character": 19}],
          "the '$' and the missing '}' after a string over lines: %r" % found)
    check(len(found) > 1 and found[1]["message"] == "Expected '}', got the end of the script",
          "the end of the text: %r" % found)

    # Level 2: its words complete where they may stand, the names inside a text's braces are uses
    # of what they name, an else block folds.
    found = open_text(LEVEL_2, 14)
    check(found == [], "a clean level-2 script has no diagnostics: %r" % found)
    lines = LEVEL_2.split("\n")
    slip = LEVEL_2.replace("Rich: {coins}", "Rich: {coinz}")
    found = change([{"text": slip}], 14)
    check([(item.get("severity"), item.get("code"), item["range"]) for item in found] ==
          [(2, "V002", span(6, 22, 27))], "a misspelt name inside braces is a warning: %r" % found)
    # A value left unfinished: the error stands on the closing brace alone, not on the text around it.
    found = change([{"text": LEVEL_2.replace("Rich: {coins}", "Rich: {coins +}")}], 14)
    check([(item.get("code"), item["range"]) for item in found] == [("P002", span(6, 29, 30))],
          "the brace after an unfinished value: %r" % found)
    found = change([{"text": LEVEL_2[len("#language 2\n"):]}], 14)
    check(any(item.get("code") == "V015" and "#language 2" in item["message"] for item in found),
          "level-2 forms without the first line are explained: %r" % found)
    change([{"text": LEVEL_2}], 14)

    def column(line, text, after=0):
        return lines[line].index(text) + after

    expression = ["Mira", "ask", "await", "coins", "false", "not", "rich", "true", "visits"]
    for (line, character, wanted, what) in [
        (7, column(7, "}") + 2, ["Mira", "await", "else", "if", "join", "jump", "wait"], "else after a block"),
        (12, 4, ["Mira", "await", "if", "join", "jump", "wait"], "a statement at level 2"),
        (11, 4, ["Mira", "await", "if", "join", "jump", "wait"], "no else after an else block"),
        (16, 1, ["actor", "enum", "function", "tale", "var"], "no else after a tale"),
        (15, 5, ["Mira", "await", "if", "join", "jump", "wait"], "no else after a line's options"),
        (13, column(13, "->", 3), ["if", "once"], "after an option's arrow"),
        (13, column(13, "Yes", 1), [], "nothing in an option's text"),
        (6, column(6, "{", 1), expression, "a value inside a text's braces"),
        (6, column(6, "{", 3), expression, "while the name inside the braces is typed"),
        (6, column(6, "Rich", 2), [], "nothing in the text around the braces"),
        (18, column(18, "(", 1), ["main", "shop"], "tales inside visits("),
        (5, column(5, "not", 4), expression, "after not"),
        (0, 5, [], "nothing on the first line"),
        (5, column(5, "1", 2), ["and", "or"], "after a value in a condition"),
        (5, column(5, "1", 3), ["and", "or"], "while the word after a value is typed"),
        (11, column(11, ")", 2), [], "nothing after an awaited call"),
        (6, column(6, "coins", 6), [], "nothing after a value in braces before its closing brace"),
        (8, column(8, "Poor", 7), [], "nothing after a line's text"),
        (6, column(6, "#mood", 2), [], "nothing in a tag"),
    ]:
        check(completes(line, character) == wanted, "%s: %r" % (what, completes(line, character)))
    result = ask("textDocument/references", 2, 5, context={"includeDeclaration": True})
    check([item["range"] for item in result or []] ==
          [span(2, 4, 9), span(5, 7, 12), span(5, 26, 31), span(6, column(6, "coins"), column(6, "coins", 5)),
           span(11, 4, 9), span(20, 11, 16), span(20, 30, 35)], "uses of coins, inside braces too: %r" % result)
    result = ask("textDocument/rename", 2, 5, newName="gold")
    check(len((result or {}).get("changes", {}).get(URI, [])) == 7, "rename inside braces: %r" % result)
    check(hover_of(6, column(6, "coins", 1)) == "```vorlane\nvar coins = 3\n```", "hover inside braces")
    check(hover_of(13, column(13, "name", 1)) == '```vorlane\nMira.name = "Mira"\n```\nfield of actor Mira',
          "a field inside braces: %r" % hover_of(13, column(13, "name", 1)))
    check(hover_of(20, 5) == "```vorlane\nvar rich = coins > 5 and not (coins > 9)\n```", "a value with and, not: %r" % hover_of(20, 5))
    check((hover_of(18, column(18, "visits", 2)) or "").startswith("```vorlane\nvisits(tale)\n```\nbuilt-in"),
          "the built-in visits: %r" % hover_of(18, column(18, "visits", 2)))
    check(hover_of(17, 6) == "```vorlane\ntale shop\n```\n1 line; jumped to from main", "shop: %r" % hover_of(17, 6))
    answer = server.request("textDocument/rename", {"textDocument": {"uri": URI}, "position": position(2, 5), "newName": "once"})
    check("error" in answer, "a level-2 word is no new name at level 2: %r" % answer)
    result = server.request("textDocument/foldingRange", {"textDocument": {"uri": URI}}).get("result") or []
    check([(item["startLine"], item["endLine"]) for item in result] == [(4, 15), (5, 6), (7, 9), (12, 14), (17, 18)],
          "the if and else blocks fold: %r" % result)
    result = server.request("textDocument/documentSymbol", {"textDocument": {"uri": URI}}).get("result") or []
    check([(item["name"], item.get("detail")) for item in result] ==
          [("ask", "function"), ("coins", "variable"), ("Mira", "actor"), ("main", "tale, 3 lines"), ("shop", "tale, 1 line"),
           ("rich", "variable")],
          "the outline at level 2: %r" % result)
    # The same words are names at level 1.
    change([{"text": LEVEL_2[len("#language 2\n"):]}], 15)
    check("visits" not in completes(5, column(5, "not", 4)), "no level-2 built-in at level 1")
    check(hover_of(17, column(18, "visits", 2)) is None, "no hover of visits at level 1")

    answer = server.request("workspace/symbol", {"query": ""})
    check(answer.get("error", {}).get("code") == -32601, "an unknown request is refused: %r" % answer)

    server.notify("textDocument/didClose", {"textDocument": {"uri": URI}})
    check(diagnostics_of(server.receive(), URI) == [], "closing clears the diagnostics")

    answer = server.request("shutdown")
    check("result" in answer and answer["result"] is None, "shutdown answers null: %r" % answer)
    server.notify("exit", {})
    try:
        status = server.process.wait(TIMEOUT)
    except subprocess.TimeoutExpired:
        server.process.kill()
        status = None
    check(status == 0, "exit after shutdown ends with status 0, got %r" % status)

    if failures:
        print("%d check(s) failed" % len(failures))
        return 1
    print("language server: all checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
