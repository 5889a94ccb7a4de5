#!/usr/bin/python3
"""The demo's update server: serves the update patches of a folder (the build's
examples/demo/update) over HTTP on 127.0.0.1, read-only.

    update_server.py --dir DIR [--port N]     (0, the default: a free port)

Prints "update server listening on 127.0.0.1:PORT" once it listens, then serves until killed.
GET /<name> answers the file DIR/<name> (the patch, its element list "<name>.txt" and its
signature "<name>.sig", which the game checks before it merges anything); any other path
(sub-folders, "..") is 404.
"""
import argparse
import http.server
import os
import sys


def handler(folder):
    class Handler(http.server.BaseHTTPRequestHandler):
        def do_GET(self):
            name = self.path.split('?', 1)[0].lstrip('/')
            # Only plain file names of the folder: no path from outside picks another file.
            path = os.path.join(folder, name)
            if not name or '/' in name or '\\' in name or name.startswith('.') or not os.path.isfile(path):
                self.send_error(404)
                return
            with open(path, 'rb') as f:
                data = f.read()
            self.send_response(200)
            self.send_header('Content-Type', 'application/octet-stream')
            self.send_header('Content-Length', str(len(data)))
            self.end_headers()
            self.wfile.write(data)

        def log_message(self, fmt, *args):
            sys.stdout.write('update server: %s\n' % (fmt % args))
            sys.stdout.flush()
    return Handler


def main():
    a = argparse.ArgumentParser(description="Serves the demo's update patches.")
    a.add_argument('--dir', required=True)
    a.add_argument('--port', type=int, default=0)
    args = a.parse_args()
    server = http.server.ThreadingHTTPServer(('127.0.0.1', args.port), handler(os.path.abspath(args.dir)))
    print('update server listening on 127.0.0.1:%d' % server.server_address[1], flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == '__main__':
    main()
