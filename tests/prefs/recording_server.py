#!/usr/bin/env python3
"""An HTTP server on 127.0.0.1 that records each request line and its headers.

usage: recording_server.py MODE LOG
MODE: ok (200), error (500), redirect (302 to /final...), silent (accepts, never answers),
      cut (closes the connection inside the headers), nowhere (302 with an empty Location)
Prints the port on the first line of standard output, then serves until killed.
"""
import http.server
import json
import socket
import sys
import time

mode, log = sys.argv[1], sys.argv[2]


class Recorder(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def do_GET(self):
        with open(log, "a", encoding="utf-8") as f:
            f.write(json.dumps({"line": self.requestline, "headers": dict(self.headers.items())}) + "\n")
        if mode == "cut":
            self.wfile.write(b"HTTP/1.1 200 OK\r\nContent-Ty")
            self.wfile.flush()
            self.close_connection = True
            return
        if mode == "nowhere":
            self.send_response(302)
            self.send_header("Location", "")
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        if mode == "redirect" and not self.path.startswith("/final"):
            self.send_response(302)
            self.send_header("Location", "/final" + self.path)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        self.send_response(500 if mode == "error" else 200)
        self.send_header("Content-Length", "2")
        self.end_headers()
        self.wfile.write(b"ok")

    def log_message(self, *args):
        pass


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        pass  # clients drop the connection once the answer has begun


if mode == "silent":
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
