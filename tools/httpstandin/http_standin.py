#!/usr/bin/env python3
"""A small local HTTP server for the library's HTTP tests and the demo: fixed answers for the
cases a client must handle (success, 404, 500, redirect, slow, cut, huge, echo).

Usage: http_standin.py [--port N]     (0, the default: a free port)
Prints "PORT <n>" on its first line once it listens on 127.0.0.1, then serves until killed.

  GET  /ok            200 "hello 中文" (UTF-8)
  POST /echo          200, the request body; the X-Test header comes back as X-Echo-Test
  GET  /headers       200, the request's header lines
  GET  /missing       404 "not here"
  GET  /error         500 "boom"
  GET  /redirect      302 to /ok
  GET  /slow?s=N      waits N seconds (at most 30), then 200 "late"
  GET  /cut           promises 1000 bytes, sends 10 and closes the connection
  GET  /huge?mb=N     N MiB of "x" (default 20)
"""
import argparse
import http.server
import socketserver
import sys
import time
import urllib.parse


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    # Headers and body leave in one write, and small answers are not held back by Nagle's
    # algorithm waiting for the client's delayed acknowledgement (40 ms a request otherwise).
    wbufsize = 1 << 16
    disable_nagle_algorithm = True

    def log_message(self, fmt, *args):  # quiet: the tests read the client's side
        pass

    def answer(self, code, body, headers=()):
        if isinstance(body, str):
            body = body.encode("utf-8")
        self.send_response(code)
        self.send_header("Content-Type", "text/plain; charset=utf-8")
        self.send_header("Content-Length", str(len(body)))
        for k, v in headers:
            self.send_header(k, v)
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        url = urllib.parse.urlparse(self.path)
        query = urllib.parse.parse_qs(url.query)
        if url.path == "/ok":
            self.answer(200, "hello 中文")
        elif url.path == "/headers":
            self.answer(200, "".join("%s: %s\n" % kv for kv in self.headers.items()))
        elif url.path == "/missing":
            self.answer(404, "not here")
        elif url.path == "/error":
            self.answer(500, "boom")
        elif url.path == "/redirect":
            self.answer(302, "", [("Location", "/ok")])
        elif url.path == "/slow":
            time.sleep(min(float(query.get("s", ["1"])[0]), 30))
            self.answer(200, "late")
        elif url.path == "/cut":
            self.send_response(200)
            self.send_header("Content-Length", "1000")
            self.end_headers()
            self.wfile.write(b"0123456789")
            self.wfile.flush()
            self.close_connection = True
            self.connection.shutdown(2)
        elif url.path == "/huge":
            mb = min(int(query.get("mb", ["20"])[0]), 64)
            self.send_response(200)
            self.send_header("Content-Length", str(mb << 20))
            self.end_headers()
            chunk = b"x" * (1 << 20)
            try:
                for _ in range(mb):
                    self.wfile.write(chunk)
            except (BrokenPipeError, ConnectionResetError):
                pass
        else:
            self.answer(404, "unknown path")

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0") or 0)
        body = self.rfile.read(length) if length > 0 else b""
        if urllib.parse.urlparse(self.path).path == "/echo":
            extra = [("X-Echo-Test", self.headers.get("X-Test", ""))]
            self.answer(200, body, extra)
        else:
            self.answer(404, "unknown path")


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--port", type=int, default=0)
    a = p.parse_args()
    srv = Server(("127.0.0.1", a.port), Handler)
    print("PORT %d" % srv.server_address[1], flush=True)
    try:
        srv.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    sys.exit(main())
