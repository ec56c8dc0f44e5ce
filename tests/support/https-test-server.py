#!/usr/bin/env python3
"""A loopback HTTPS server for tests: Python's http.server serving a folder under ssl.

Usage: https-test-server.py root cert key portfile log

Listens on 127.0.0.1 at a port of the system's choice and writes that port to portfile (through a
temporary file, so that a reader never sees half of it). Each request is appended to log as
"METHOD path status". The TLS handshake runs in the request's thread, so a client that refuses the
certificate holds up nobody.
"""
import http.server
import os
import ssl
import sys

root, cert, key, portfile, log = sys.argv[1:6]

context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)


class Handler(http.server.SimpleHTTPRequestHandler):
    def __init__(self, *args, **kwargs):
        super().__init__(*args, directory=root, **kwargs)

    def log_request(self, code="-", size="-"):
        with open(log, "a") as out:
            out.write("%s %s %s\n" % (self.command, self.path, code))

    def log_message(self, format, *args):
        pass


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def finish_request(self, request, client_address):
        try:
            request = context.wrap_socket(request, server_side=True)
        except (ssl.SSLError, OSError):
            return
        self.RequestHandlerClass(request, client_address, self)

    def handle_error(self, request, client_address):
        # A client that leaves early (a length asked by a request it then drops) is no error.
        pass


server = Server(("127.0.0.1", 0), Handler)
with open(portfile + ".part", "w") as out:
    out.write(str(server.server_address[1]))
os.rename(portfile + ".part", portfile)
server.serve_forever()
