#!/usr/bin/env python3
"""A stand-in for the maker's web site, for the update checker's tests.

Binds 127.0.0.1 on a free port, prints the port on the first line of stdout
and serves canned version-feed answers by path until it is killed. With
--cert and --key it speaks HTTPS instead of plain HTTP.

With --stall it serves nothing and stalls every connection at one stage of
its way in, as a firewall or proxy that swallows traffic does:
  --stall handshake  accepts the connection and never says a word, so a TLS
                     client waits for the server's half of the handshake;
  --stall connect    never accepts: its queue of connections is kept full,
                     so a new one never gets past connecting.

/last-request answers with what the most recent feed request looked like
(method, path and every User-Agent header) and how many there were, so a test can see the request
exactly as the server received it.
"""

import argparse
import http.server
import json
import os
import socket
import ssl
import sys
import threading
import time

SAFE_URL = "https://downloads.example.com/zevo/1.2.0"

FEEDS = {
    "/newer": {"version": "1.2.0", "notes": "Nuovo rilevatore.", "url": SAFE_URL},
    "/newer-bare": {"version": "1.2.0"},
    "/equal": {"version": "1.0.0", "notes": "Uguale.", "url": SAFE_URL},
    "/equal-short": {"version": "1.0"},
    "/older": {"version": "0.9.9", "notes": "Vecchia.", "url": SAFE_URL},
    "/url-empty": {"version": "1.2.0", "url": ""},
    "/url-http": {"version": "1.2.0", "url": "http://downloads.example.com/zevo"},
    "/url-script": {"version": "1.2.0", "url": "javascript:alert(1)"},
    "/url-file": {"version": "1.2.0", "url": "file:///bin/sh"},
    "/no-version": {"notes": "Senza versione.", "url": SAFE_URL},
    "/empty-version": {"version": "", "notes": "Vuota.", "url": SAFE_URL},
    "/number-version": {"version": 2},
    "/other-keys": {"version": "1.0.1", "extra": [1, 2, 3], "nested": {"version": "9"}},
    # Brackets inside a text are text, not nesting (an escaped quote does not
    # end the text).
    "/brackets-in-text": {"version": "1.2.0", "notes": '\\"' + "[{" * 40},
}

# path -> (status, content type, body)
RAW = {
    "/html-error": (500, "text/html",
                    "<!DOCTYPE html><html><head><title>500</title></head>"
                    "<body><h1>Internal Server Error</h1></body></html>"),
    "/empty": (200, "application/json", ""),
    "/array": (200, "application/json", '[{"version": "9.9.9"}]'),
    "/string": (200, "application/json", '"1.2.0"'),
    "/truncated": (200, "application/json", '{"version": "1.2.0", "notes": '),
    # Only a 2xx answer is a feed: an error page that happens to be a JSON
    # object with a version is still an error.
    "/not-found-json": (404, "application/json", '{"version": "1.2.0"}'),
    "/server-error-json": (500, "application/json", '{"version":"9.9.9"}'),
    # Nested far deeper than any feed: a recursive parser would need a level
    # of the stack per bracket. (The object runs past the size cap; the part
    # that is read still nests 50,000 levels deep.)
    "/deep-array": (200, "application/json", "[" * 80000),
    "/deep-object": (200, "application/json", '{"a":' * 80000),
    # The deepest nesting a feed may have (the feed object and 31 arrays
    # inside it), and one level more.
    "/nested-32": (200, "application/json", '{"version": "1.2.0", "extra": ' + "[" * 31 + "]" * 31 + "}"),
    "/nested-33": (200, "application/json", '{"version": "1.2.0", "extra": ' + "[" * 32 + "]" * 32 + "}"),
    # A text may also be in single quotes, where a double quote is only a
    # character: the brackets after it are nesting, not text.
    "/single-quoted-text": (200, "application/json",
                            '{"version": "1.2.0", "notes": \'"\', "extra": ' + "[" * 40 + "]" * 40 + "}"),
}

REDIRECTS = {
    "/moved": "/newer",
    "/moved-absolute": None,  # filled in with this server's own address
    "/loop": "/loop",
    "/to-file": "file:///etc/passwd",
    # Only ever refused: nothing listens on port 1.
    "/to-http": "http://127.0.0.1:1/newer",
}

never = threading.Event()
last_request = {"method": "", "path": "", "userAgents": [], "count": 0}
last_request_lock = threading.Lock()


class Handler(http.server.BaseHTTPRequestHandler):
    server_version = "FeedServer/1"
    sys_version = ""

    def log_message(self, *args):
        pass

    def send_body(self, status, content_type, body):
        data = body.encode("utf-8")
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def do_GET(self):
        if self.path == "/last-request":
            with last_request_lock:
                body = json.dumps(last_request)
            self.send_body(200, "application/json", body)
            return

        with last_request_lock:
            last_request["method"] = self.command
            last_request["path"] = self.path
            last_request["userAgents"] = self.headers.get_all("User-Agent") or []
            last_request["count"] += 1

        if self.path == "/hang":
            # Accept, read the request, then say nothing until killed.
            never.wait()
            return

        if self.path == "/trickle":
            # A body that never ends, fast enough to keep the transfer alive.
            self.send_response(200)
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", "10000000")
            self.end_headers()
            try:
                self.wfile.write(b'{"version": "')
                while True:
                    self.wfile.write(b"1")
                    self.wfile.flush()
                    time.sleep(0.004)
            except (BrokenPipeError, ConnectionResetError):
                return

        if self.path == "/slow":
            # Long enough for a test to act while the check is under way.
            time.sleep(0.5)
            self.send_body(200, "application/json", json.dumps(FEEDS["/newer"]))
            return

        if self.path.startswith("/slow-redirect/"):
            # A chain of hops, each answered after 3.5 s: a site that is
            # overloaded, or a captive portal bouncing the request around.
            hops = int(self.path.rsplit("/", 1)[1])
            time.sleep(3.5)
            self.send_response(302)
            self.send_header("Location", "/slow-redirect/%d" % (hops + 1) if hops < 5 else "/newer")
            self.send_header("Content-Length", "0")
            self.end_headers()
            return

        if self.path == "/header-trickle":
            # The status line, then headers a byte at a time that never end.
            try:
                self.wfile.write(b"HTTP/1.1 200 OK\r\n")
                while True:
                    self.wfile.write(b"X")
                    self.wfile.flush()
                    time.sleep(0.05)
            except (BrokenPipeError, ConnectionResetError):
                return

        if self.path in REDIRECTS:
            location = REDIRECTS[self.path]
            if location is None:
                scheme = "https" if isinstance(self.connection, ssl.SSLSocket) else "http"
                location = "%s://127.0.0.1:%d/newer" % (scheme, self.server.server_address[1])
            self.send_response(302)
            self.send_header("Location", location)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return

        if self.path in FEEDS:
            self.send_body(200, "application/json", json.dumps(FEEDS[self.path]))
        elif self.path in RAW:
            self.send_body(*RAW[self.path])
        else:
            self.send_body(404, "text/plain", "not found")


def exit_with_parent():
    # The test program kills us when it is done; should it die first, do not
    # linger as an orphan holding a port.
    parent = os.getppid()
    while os.getppid() == parent:
        time.sleep(0.5)
    os._exit(0)


def stall(stage):
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    held = []

    if stage == "connect":
        # No room for a single connection in the queue: the one made here
        # fills it, and as nothing is ever accepted, the system drops every
        # later attempt's first packet and the client keeps trying.
        listener.listen(0)
        held.append(socket.create_connection(listener.getsockname()))
        print(listener.getsockname()[1], flush=True)
        never.wait()

    listener.listen(16)
    print(listener.getsockname()[1], flush=True)
    while True:
        connection, _ = listener.accept()
        held.append(connection)  # open, and silent, until we are killed


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--stall", choices=["handshake", "connect"])
    args = parser.parse_args()

    threading.Thread(target=exit_with_parent, daemon=True).start()

    if args.stall:
        stall(args.stall)
        return 0

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True

    if args.cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.cert, args.key)
        server.socket = context.wrap_socket(server.socket, server_side=True)

    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
