#!/usr/bin/env python3
"""A local RFC 3161 time-stamping server for the signing test, on 127.0.0.1 and a free port.

  timestamp_server.py <folder>

The folder holds tsa.cnf (openssl's "ts" configuration, section local_tsa) and the files it
names; each request (application/timestamp-query) is answered by `openssl ts -reply`. Prints
the port on its first line, then serves until it is ended.
"""
import http.server
import os
import subprocess
import sys
import tempfile

FOLDER = os.path.abspath(sys.argv[1])


class TimeStamps(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        query = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        with tempfile.TemporaryDirectory() as work:
            query_file = os.path.join(work, "query.tsq")
            reply_file = os.path.join(work, "reply.tsr")
            with open(query_file, "wb") as f:
                f.write(query)
            made = subprocess.run(
                ["openssl", "ts", "-reply", "-config", os.path.join(FOLDER, "tsa.cnf"),
                 "-section", "local_tsa", "-queryfile", query_file, "-out", reply_file],
                cwd=FOLDER, capture_output=True)
            if made.returncode != 0:
                sys.stderr.write(made.stderr.decode(errors="replace"))
                self.send_error(500)
                return
            with open(reply_file, "rb") as f:
                reply = f.read()
        self.send_response(200)
        self.send_header("Content-Type", "application/timestamp-reply")
        self.send_header("Content-Length", str(len(reply)))
        self.end_headers()
        self.wfile.write(reply)

    def log_message(self, *args):
        pass


server = http.server.HTTPServer(("127.0.0.1", 0), TimeStamps)
print(server.server_address[1], flush=True)
server.serve_forever()
