#!/usr/bin/env python3
"""An HTTP server on 127.0.0.1 that records each connection, request line and headers.

usage: recording_server.py ANSWERS LOG
ANSWERS: how to answer each request in turn, comma-separated; the last one answers every
request after it. Each is a status (200, 400, 404, 429, 500...), or
  ok (200), error (500), redirect (302 to /final..., which answers 200),
  nowhere (302 with an empty Location), cut (closes the connection inside the headers),
  slow (answers 200 after 3 s), pause (answers 200 after 20 ms),
  hold (answers 200 once the file LOG.go exists, at most 30 s after the request).
ANSWERS may also be "silent": accepts connections and never answers.
Prints the port on the first line of standard output, then serves until killed.
"""
import http.server
import json
import os
import socket
import sys
import threading
import time

answers, log = sys.argv[1].split(","), sys.argv[2]
lock = threading.Lock()
count = [0]


def record(entry):
    with lock, open(log, "a", encoding="utf-8") as f:
        f.write(json.dumps(entry) + "\n")


def next_answer():
    with lock:
        n = count[0]
        count[0] += 1
    return answers[min(n, len(answers) - 1)]


class Recorder(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def setup(self):
        super().setup()
        record({"connection": True})

    def do_GET(self):
        if self.path.startswith("/final"):
            answer = "ok"
        else:
            answer = next_answer()
        record({"line": self.requestline, "headers": dict(self.headers.items())})
        if answer == "cut":
            self.wfile.write(b"HTTP/1.1 200 OK\r\nContent-Ty")
            self.wfile.flush()
            self.close_connection = True
            return
        if answer in ("nowhere", "redirect"):
            self.send_response(302)
            self.send_header("Location", "" if answer == "nowhere" else "/final" + self.path)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        if answer == "slow":
            time.sleep(3)
        if answer == "pause":
            time.sleep(0.02)
        if answer == "hold":
            # The request is logged already: a test changes what it must, then releases it.
            deadline = time.monotonic() + 30
            while not os.path.exists(log + ".go") and time.monotonic() < deadline:
                time.sleep(0.01)
        status = {"ok": 200, "error": 500, "slow": 200, "pause": 200, "hold": 200}.get(answer)
        status = status or int(answer)
        body = b"" if status in (204, 304) else b"answer %d" % status
        self.send_response(status)
        if body:
            self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        pass  # clients may drop the connection at any time


if answers == ["silent"]:
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(64)
    print(listener.getsockname()[1], flush=True)
    held = []
    while True:
        conn, _ = listener.accept()
        held.append(conn)
else:
    server = Server(("127.0.0.1", 0), Recorder)
    print(server.server_address[1], flush=True)
    server.serve_forever()
