#!/usr/bin/env python3
"""A loopback HTTPS peer for the tests of clients: it records every request and answers from a
table of routes.

Usage: https-peer.py CERT KEY ROUTES OUT

CERT and KEY are PEM files (the test makes them with openssl); ROUTES is a JSON file:
  {"/path": [rule, ...], ...}
where the first rule whose conditions hold answers. A rule may hold
  "form":   {"name": "value", ...}  the body, read as an URL-encoded UTF-8 form, has these values;
  "header": {"Name": "value", ...}  the request has these header values;
  "status": 200, "body": "text" (or "body_file": "path"), "type": "text/plain";
  "stall":  true                    read nothing and answer nothing until the client goes.
A path without rules gets a 404.

Each request N (from 1) leaves OUT/N.body (the body's bytes) and then OUT/N.txt, one fact a line:
  "method M", "path P", "header Name: value" for each header line in the order sent, then
  "extra E" (bytes the client sent after the announced body before closing) and "status S";
  for a multipart body "multipart 1" and "part I TYPE" for each part as Python's email package
  parses it (its payload in OUT/N.part<I>), "defect NAME" for each defect it found, or
  "parse_error TEXT". A client that left before its body was complete gives "incomplete 1", one
  that met a stalling route "stalled 1".
The peer writes "port P" on its output when it listens on 127.0.0.1:P and serves until its input
closes.
"""
import email.parser
import email.policy
import http.server
import json
import os
import socket
import ssl
import sys
import threading
import urllib.parse

CERT, KEY, ROUTES, OUT = sys.argv[1:5]
with open(ROUTES, encoding="utf-8") as f:
    routes = json.load(f)
counter = [0]
counter_lock = threading.Lock()


def write_file(path, data):
    with open(path + ".tmp", "wb") as f:
        f.write(data)
    os.replace(path + ".tmp", path)


def write_record(base, lines):
    # Header lines arrive as Latin-1 text: written so, they are the bytes sent.
    write_file(base + ".txt", ("\n".join(lines) + "\n").encode("latin-1", "replace"))


def form_of(body):
    try:
        return {k: v[0] for k, v in urllib.parse.parse_qs(body.decode("utf-8"), keep_blank_values=True).items()}
    except (UnicodeDecodeError, ValueError):
        return {}


def matches(rule, headers, body):
    for name, value in rule.get("header", {}).items():
        if headers.get(name) != value:
            return False
    form = form_of(body) if "form" in rule else {}
    for name, value in rule.get("form", {}).items():
        if form.get(name) != value:
            return False
    return True


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def handle_expect_100(self):
        # A stalling route leaves the client waiting for the go-ahead too.
        rules = routes.get(self.path.split("?")[0], [])
        if rules and rules[0].get("stall"):
            return True
        return super().handle_expect_100()

    def serve(self):
        with counter_lock:
            counter[0] += 1
            n = counter[0]
        base = os.path.join(OUT, str(n))
        record = ["method " + self.command, "path " + self.path]
        record += ["header %s: %s" % (k, v) for k, v in self.headers.items()]
        rules = routes.get(self.path.split("?")[0], [])
        if rules and rules[0].get("stall"):
            write_record(base, record + ["stalled 1"])
            try:
                while self.connection.recv(65536):
                    pass
            except OSError:
                pass
            self.close_connection = True
            return
        length = int(self.headers.get("Content-Length") or 0)
        body = b""
        try:
            while len(body) < length:
                piece = self.rfile.read(min(65536, length - len(body)))
                if not piece:
                    break
                body += piece
        except OSError:
            pass
        write_file(base + ".body", body)
        if len(body) < length:
            write_record(base, record + ["incomplete 1"])
            self.close_connection = True
            return
        content_type = self.headers.get("Content-Type") or ""
        if content_type.startswith("multipart/"):
            try:
                message = email.parser.BytesParser(policy=email.policy.default).parsebytes(
                    b"Content-Type: " + content_type.encode("latin-1") + b"\r\n\r\n" + body)
                record.append("multipart %d" % int(message.is_multipart()))
                for i, part in enumerate(message.iter_parts()):
                    write_file("%s.part%d" % (base, i), part.get_payload(decode=True) or b"")
                    record.append("part %d %s" % (i, part.get_content_type()))
                    record += ["defect " + type(d).__name__ for d in part.defects]
                record += ["defect " + type(d).__name__ for d in message.defects]
            except Exception as e:  # the record says what went wrong
                record.append("parse_error " + repr(e))
        answer = None
        for rule in rules:
            if matches(rule, self.headers, body):
                answer = rule
                break
        if answer is None:
            status, reply, kind = 404, b"not found", "text/plain"
        else:
            status = answer.get("status", 200)
            kind = answer.get("type", "text/plain")
            if "body_file" in answer:
                with open(answer["body_file"], "rb") as f:
                    reply = f.read()
            else:
                reply = answer.get("body", "").encode("utf-8")
        self.send_response(status)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(reply)))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(reply)
        self.wfile.flush()
        # Whatever the client still sends before it closes was beyond what it announced.
        extra = b""
        self.connection.settimeout(10)
        try:
            while True:
                piece = self.connection.recv(65536)
                if not piece:
                    break
                extra += piece
        except (OSError, ssl.SSLError):
            pass
        write_record(base, record + ["extra %d" % len(extra), "status %d" % status])
        self.close_connection = True

    do_GET = serve
    do_POST = serve
    do_PUT = serve


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def get_request(self):
        sock, address = self.socket.accept()
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(CERT, KEY)
        try:
            return context.wrap_socket(sock, server_side=True), address
        except (ssl.SSLError, OSError):
            # A client that refused the certificate: nothing to serve.
            sock.close()
            raise OSError("handshake failed")


server = Server(("127.0.0.1", 0), Handler)
print("port %d" % server.server_address[1], flush=True)
threading.Thread(target=server.serve_forever, daemon=True).start()
sys.stdin.read()
server.shutdown()
