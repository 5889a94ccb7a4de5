#!/usr/bin/python3
"""A local file server for the host's download tests (Python standard library only).

    fileserver.py --root DIR [--port 0]

Prints "fileserver listening on PORT" once it accepts connections and serves until killed.

  GET /NAME              the file DIR/NAME (a Range "bytes=N-" request answers 206 with the rest)
  GET /slow/S/NAME       the same file after S seconds (for the client's time-out)
  GET /cut/NAME          the file's full Content-Length, half of its bytes, then the connection
                         is closed (a transfer that breaks off)
  GET /cutonce/NAME      as /cut/ for the first request of NAME, then as /NAME (a transfer that
                         breaks off once and is resumed)
  anything else          404 with a short text body
Names that leave DIR (.., absolute) are 404 as well.
"""
import argparse
import http.server
import os
import sys
import threading
import time
import urllib.parse


class Handler(http.server.BaseHTTPRequestHandler):
    root = '.'
    cut_once = set()          # names /cutonce/ has cut already
    lock = threading.Lock()
    protocol_version = 'HTTP/1.1'

    def log_message(self, fmt, *args):   # quiet: tests read the host's log, not ours
        pass

    def _file(self, name):
        base = os.path.realpath(self.root)
        path = os.path.realpath(os.path.join(base, name))
        if not path.startswith(base + os.sep) or not os.path.isfile(path):
            return None
        with open(path, 'rb') as f:
            return f.read()

    def _not_found(self):
        body = b'not found\n'
        self.send_response(404)
        self.send_header('Content-Type', 'text/plain')
        self.send_header('Content-Length', str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        parts = urllib.parse.unquote(urllib.parse.urlsplit(self.path).path).lstrip('/').split('/')
        kind, rest = parts[0], parts[1:]
        if kind == 'cutonce':
            with self.lock:
                first = '/'.join(rest) not in self.cut_once
                self.cut_once.add('/'.join(rest))
            kind = 'cut' if first else 'file'
        elif kind not in ('slow', 'cut'):
            kind, rest = 'file', parts
        if kind == 'slow' and rest:
            try:
                time.sleep(float(rest[0]))
            except ValueError:
                return self._not_found()
            rest = rest[1:]
        data = self._file('/'.join(rest)) if rest else None
        if data is None:
            return self._not_found()
        start = 0
        rng = self.headers.get('Range', '')
        if rng.startswith('bytes=') and rng[6:].rstrip('-').isdigit():
            start = min(int(rng[6:].rstrip('-')), len(data))
        self.send_response(206 if start else 200)
        self.send_header('Content-Type', 'application/octet-stream')
        self.send_header('Content-Length', str(len(data) - start))
        if start:
            self.send_header('Content-Range', 'bytes %d-%d/%d' % (start, len(data) - 1, len(data)))
        self.end_headers()
        body = data[start:]
        if kind == 'cut':
            self.wfile.write(body[:len(body) // 2])
            self.wfile.flush()
            self.close_connection = True
            self.connection.shutdown(2)
            return
        self.wfile.write(body)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--root', required=True)
    ap.add_argument('--port', type=int, default=0)
    a = ap.parse_args()
    Handler.root = a.root
    server = http.server.ThreadingHTTPServer(('127.0.0.1', a.port), Handler)
    server.daemon_threads = True
    print('fileserver listening on %d' % server.server_address[1], flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == '__main__':
    sys.exit(main())
