#!/usr/bin/env python3
"""Serves a folder on 127.0.0.1 at a free port and prints the port on its first line.

usage: page_server.py FOLDER
"""
import functools
import http.server
import sys

handler = functools.partial(http.server.SimpleHTTPRequestHandler, directory=sys.argv[1])
handler.log_message = lambda *args: None
with http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler) as server:
    print(server.server_port, flush=True)
    server.serve_forever()
