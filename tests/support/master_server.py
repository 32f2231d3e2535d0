#!/usr/bin/env python3
"""A master server for tests: HTTPS on 127.0.0.1 with a certificate of its own.

  GET /serverlist/register.php?code=..&name=..  records the name with the
      caller's address when the code is right and replies "done", else
      "wrong code".
  GET /serverlist/list.php  replies {"servers": [{"ip": .., "name": ..}, ..]}.

At start it makes a self-signed certificate (subjectAltName IP:127.0.0.1 and
DNS:localhost) with the openssl tool in a temporary folder, listens on a free
port and prints one JSON line {"port": .., "ca": ..} on standard output.

It is driven through standard input, one JSON command a line, each answered
by one JSON line on standard output:
  {"cmd": "mode", "mode": "normal" | "500" | "hang" | "body", "body": ".."}
      how both pages answer: normally, with status 500, not at all (the
      connection stays open until the mode changes or the server ends), or
      with status 200 and the given body.
  {"cmd": "registrations"}  every register request so far, in order:
      [{"ip": .., "name": .., "query": <raw query string>, "accepted": bool}]
  {"cmd": "add", "ip": .., "name": ..}  adds an entry to the list.
  {"cmd": "clear"}  forgets the list and the recorded requests.
  {"cmd": "quit"}
It ends when its standard input closes (its parent is gone) or after
--lifetime seconds, whichever comes first, and removes its temporary folder.
"""

import argparse
import http.server
import json
import os
import shutil
import ssl
import subprocess
import sys
import tempfile
import threading
import urllib.parse


class State:
    def __init__(self, code):
        self.code = code
        self.lock = threading.Lock()
        self.changed = threading.Condition(self.lock)
        self.mode = "normal"
        self.body = ""
        self.requests = []
        self.servers = []  # [ip, name], one entry per (ip, name), in order
        self.stopping = False


def make_certificate(folder):
    cert = os.path.join(folder, "cert.pem")
    key = os.path.join(folder, "key.pem")
    subprocess.run(
        ["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
         "-nodes", "-keyout", key, "-out", cert, "-days", "2", "-subj", "/CN=localhost",
         "-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost"],
        check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return cert, key


def make_handler(state):
    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.0"

        def log_message(self, format, *args):
            pass  # standard output carries the command replies only

        def reply(self, status, body):
            data = body.encode("utf-8")
            self.send_response(status)
            self.send_header("Content-Type", "text/plain; charset=utf-8")
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data)

        def do_GET(self):
            parts = urllib.parse.urlsplit(self.path)
            with state.lock:
                mode, body = state.mode, state.body
                if mode == "hang":
                    while state.mode == "hang" and not state.stopping:
                        state.changed.wait(1.0)
                    return  # the connection closes without a reply
            if mode == "500":
                self.reply(500, "internal error")
                return
            if parts.path == "/serverlist/register.php":
                self.register(parts.query, mode, body)
            elif parts.path == "/serverlist/list.php":
                if mode == "body":
                    self.reply(200, body)
                    return
                with state.lock:
                    servers = [{"ip": ip, "name": name} for ip, name in state.servers]
                self.reply(200, json.dumps({"servers": servers}))
            else:
                self.reply(404, "not found")

        def register(self, query, mode, body):
            fields = urllib.parse.parse_qs(query, keep_blank_values=True)
            code = fields.get("code", [""])[0]
            name = fields.get("name", [""])[0]
            ip = self.client_address[0]
            accepted = code == state.code
            with state.lock:
                state.requests.append(
                    {"ip": ip, "name": name, "query": query, "accepted": accepted})
                if accepted and [ip, name] not in state.servers:
                    state.servers.append([ip, name])
            if mode == "body":
                self.reply(200, body)
            else:
                self.reply(200, "done" if accepted else "wrong code")

    return Handler


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    context = None

    # The TLS handshake runs on the request's own thread, so that a caller
    # that connects and stalls holds up nobody else.
    def finish_request(self, request, client_address):
        request.settimeout(30.0)
        try:
            request = self.context.wrap_socket(request, server_side=True)
        except (ssl.SSLError, OSError):
            return
        try:
            super().finish_request(request, client_address)
        finally:
            try:
                request.close()
            except OSError:
                pass

    def handle_error(self, request, client_address):
        pass  # a caller that went away is no news here


def answer(value):
    sys.stdout.write(json.dumps(value) + "\n")
    sys.stdout.flush()


def serve_commands(state):
    for line in sys.stdin:
        line = line.strip()
        if not line:
            continue
        try:
            command = json.loads(line)
            name = command["cmd"]
        except (ValueError, KeyError, TypeError):
            answer({"error": "bad command"})
            continue
        with state.lock:
            if name == "mode":
                state.mode = command.get("mode", "normal")
                state.body = command.get("body", "")
                state.changed.notify_all()
                result = {"ok": True}
            elif name == "registrations":
                result = list(state.requests)
            elif name == "add":
                state.servers.append([command["ip"], command["name"]])
                result = {"ok": True}
            elif name == "clear":
                state.servers.clear()
                state.requests.clear()
                result = {"ok": True}
            elif name == "quit":
                answer({"ok": True})
                return
            else:
                result = {"error": "unknown command"}
        answer(result)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--code", required=True)
    parser.add_argument("--lifetime", type=float, default=900.0)
    args = parser.parse_args()

    state = State(args.code)
    folder = tempfile.mkdtemp(prefix="zorquil-master-")
    try:
        cert, key = make_certificate(folder)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(cert, key)
        server = Server(("127.0.0.1", 0), make_handler(state))
        server.context = context
        thread = threading.Thread(target=server.serve_forever, daemon=True)
        thread.start()
        answer({"port": server.server_address[1], "ca": cert})

        commands = threading.Thread(target=serve_commands, args=(state,), daemon=True)
        commands.start()
        commands.join(args.lifetime)
        with state.lock:
            state.stopping = True
            state.changed.notify_all()
        server.shutdown()
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
