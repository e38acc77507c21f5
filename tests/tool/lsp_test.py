#!/usr/bin/env python3
"""Speaks the Language Server Protocol to `vorlane lsp`: python3 lsp_test.py PATH/TO/vorlane.

Checks the framing, the diagnostics published on open and change (positions in UTF-16 code units),
the completions after `jump` and at the start of a statement, errors for unknown requests, and the
exit status of an orderly shutdown.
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
STORY = """actor Mira { name = "Mira" }
actor Oskar { name = "Oskar" }
tale main {
    Mira: "Héllo 😀." {}
    jump ending
}
tale ending {
    Oskar: "Bye."
}
"""


def main():
    server = Server(sys.argv[1:])

    answer = server.request("initialize", {"processId": None, "rootUri": None, "capabilities": {}})
    capabilities = answer.get("result", {}).get("capabilities", {})
    check(capabilities.get("textDocumentSync", {}).get("change") == 1, "full document sync: %r" % answer)
    check("completionProvider" in capabilities, "completions offered: %r" % answer)
    server.notify("initialized", {})

    # A broken line after non-ASCII text: the column counts UTF-16 code units, not bytes.
    broken = 'actor Mira { name = "Mira" }\nvar é = 1\n'
    server.notify("textDocument/didOpen",
                  {"textDocument": {"uri": URI, "languageId": "vorlane", "version": 1, "text": broken}})
    found = diagnostics_of(server.receive(), URI)
    messages = [item["message"] for item in found]
    check(messages[:2] == ["Invalid character '\\xC3'", "Invalid character '\\xA9'"], "lexical errors: %r" % found)
    check("Expected an identifier, got '='" in messages, "the syntax error: %r" % found)
    check(found and found[0]["range"] == {"start": {"line": 1, "character": 4}, "end": {"line": 1, "character": 5}},
          "the first error's range: %r" % found)
    equal = [item for item in found if item["message"].startswith("Expected")]
    # Byte column 8 (`=` after the two bytes of é) is the seventh UTF-16 unit, index 6.
    check(equal and equal[0]["range"]["start"] == {"line": 1, "character": 6}, "the '=' error's start: %r" % equal)
    check(all(item.get("severity") == 1 and item.get("source") == "vorlane" for item in found), "errors: %r" % found)

    server.notify("textDocument/didChange",
                  {"textDocument": {"uri": URI, "version": 2}, "contentChanges": [{"text": STORY}]})
    check(diagnostics_of(server.receive(), URI) == [], "a clean story has no diagnostics")

    # A writer's slip is a warning with its code; Windows line endings are one error for the file.
    slip = STORY.replace("jump ending", "wiat seconds(2)\n    jump ending")
    server.notify("textDocument/didChange",
                  {"textDocument": {"uri": URI, "version": 3}, "contentChanges": [{"text": slip}]})
    found = diagnostics_of(server.receive(), URI)
    check([(item.get("severity"), item.get("code"), item["range"]) for item in found] ==
          [(2, "V001", {"start": {"line": 4, "character": 4}, "end": {"line": 4, "character": 8}})],
          "the slip is one warning: %r" % found)
    check(found and "did you mean 'wait'?" in found[0]["message"], "the warning gives its hint: %r" % found)
    server.notify("textDocument/didChange",
                  {"textDocument": {"uri": URI, "version": 4}, "contentChanges": [{"text": STORY.replace("\n", "\r\n")}]})
    found = diagnostics_of(server.receive(), URI)
    check([(item.get("severity"), item["message"]) for item in found] ==
          [(1, "Windows line endings (CR LF) on 9 lines: save the file with LF line endings")],
          "one error for the line endings: %r" % found)

    def complete(line, character):
        return server.request("textDocument/completion",
                              {"textDocument": {"uri": URI}, "position": {"line": line, "character": character}})

    check(labels(complete(4, 9)) == ["ending", "main"], "tales after jump")
    check(labels(complete(4, 10)) == ["ending", "main"], "tales while the name is typed")
    check(labels(complete(3, 4)) == ["Mira", "Oskar"], "actors at the start of a statement")
    check(labels(complete(3, 14)) == [], "nothing inside a string (after a two-unit emoji too)")
    check(labels(complete(3, 22)) == [], "nothing after a line's text")

    # While a jump is half written the tree stops at it; the tales of the last clean text still complete.
    half = STORY.replace("jump ending", "jump ")
    server.notify("textDocument/didChange",
                  {"textDocument": {"uri": URI, "version": 3}, "contentChanges": [{"text": half}]})
    check(len(diagnostics_of(server.receive(), URI)) > 0, "a half-written jump is an error")
    check(labels(complete(4, 9)) == ["ending", "main"], "tales of the last clean text")

    # After a line of text that spans three lines, an error is on the line the editor shows; an error at
    # the end of the text stands after its last byte.
    spanning = 'tale main {\n    Mira: "The bell\nrang three\ntimes."\n    Mira: "Again" $\n'
    server.notify("textDocument/didChange",
                  {"textDocument": {"uri": URI, "version": 4}, "contentChanges": [{"text": spanning}]})
    found = diagnostics_of(server.receive(), URI)
    check([item["range"]["start"] for item in found] == [{"line": 4, "character": 18}, {"line": 4, "character": 19}],
          "the '$' and the missing '}' after a string over lines: %r" % found)
    check(found[1]["message"] == "Expected '}', got the end of the script", "the end of the text: %r" % found)

    answer = server.request("textDocument/hover", {"textDocument": {"uri": URI}, "position": {"line": 0, "character": 0}})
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
