#!/usr/bin/python3
"""A local stand-in for the voice clip file server and the cloud speech service.

    voice_service.py --port 0 --data DIR [--amr-decoder build/bin/voicetool] [--phrases FILE]
                     [--tls-cert C --tls-key K]

Prints "voice_service listening on PORT" once it accepts connections and serves until killed.
The OAuth client id and secret it accepts come from the environment (VOICE_CLIENT_ID,
VOICE_CLIENT_SECRET), never from the command line, and are never printed.

  POST /upload                multipart/form-data, field "file": stores it, answers its URL (text)
  GET  /files/NAME            a stored clip
  GET  /oauth/2.0/token       ?grant_type=client_credentials&client_id=..&client_secret=..
                              -> {"access_token":..,"expires_in":..} (VOICE_TOKEN_TTL seconds, 30 days)
  POST /server_api            ?cuid=..&token=..&dev_pid=.. with the raw audio as the body,
                              Content-Type "audio/amr; rate=8000" (an AMR storage file) or
                              "audio/pcm; rate=8000" (16-bit mono): recognised by pocketsphinx
                              over the words of vocabulary.txt; answers the service's flat JSON
                              ({"err_no":0,"err_msg":"success.","result":["words"],...}).
                              With --phrases (one sentence a line, '#' lines left out) it listens
                              for those whole sentences instead, as a game with a fixed set of
                              voice lines tells a real service, so it answers the sentence said.
  Failing service, for tests:
  GET  /hostile/token/500 | badjson | hang        POST /hostile/vr/500 | badjson | huge | cut
  GET  /hostile/files/notamr | cut
  For the HTTP client's tests: /echo (method, headers and body back), /status/N, /big/N (N bytes),
  /slow/S (answers after S seconds), /redirect?to=URL, /cut (a body cut off mid-way).

Python standard library only, plus Debian's pocketsphinx_continuous (pocketsphinx,
pocketsphinx-en-us) for recognition and, for AMR bodies, our own decoder tool (voicetool decode).
"""
import argparse
import json
import os
import secrets
import ssl
import struct
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse
import wave
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

HERE = os.path.dirname(os.path.abspath(__file__))
MAX_BODY = 8 << 20          # what the service takes in one request
ERR_AUTH = 3302             # the service's "token invalid or expired"


def mask(s):
    """A secret as it may appear in a log line."""
    return (s[:2] + '***') if s else '(empty)'


class Service:
    def __init__(self, data_dir, amr_decoder, phrases=''):
        self.data = data_dir
        self.amr_decoder = amr_decoder
        self.client_id = os.environ.get('VOICE_CLIENT_ID', '')
        self.client_secret = os.environ.get('VOICE_CLIENT_SECRET', '')
        self.ttl = int(os.environ.get('VOICE_TOKEN_TTL', str(30 * 24 * 3600)))
        self.tokens = {}      # token -> expiry (epoch seconds)
        self.lock = threading.Lock()
        self.counts = {}      # path -> requests seen (GET /stats)
        os.makedirs(os.path.join(self.data, 'files'), exist_ok=True)
        self.grammar = os.path.join(self.data, 'vocabulary.gram')
        with open(self.grammar, 'w', encoding='utf-8') as g:
            g.write('#JSGF V1.0;\ngrammar chat;\n' + (self.phrase_rule(phrases) if phrases else self.word_rule()))

    @staticmethod
    def lines(path):
        with open(path, encoding='utf-8') as f:
            return [line.split() for line in f if line.strip() and not line.startswith('#')]

    def word_rule(self):
        words = sorted(set(w for line in self.lines(os.path.join(HERE, 'vocabulary.txt')) for w in line))
        return 'public <s> = <w>+;\n<w> = %s;\n' % ' | '.join(words)

    def phrase_rule(self, path):
        # Only words of the grammar's alphabet: a sentence is words of letters and apostrophes.
        sentences = [' '.join(w.lower() for w in line) for line in self.lines(path)]
        sentences = [s for s in sentences if s and all(c.isalpha() or c in " '" for c in s)]
        if not sentences:
            raise SystemExit('voice_service: no phrases in %s' % path)
        return 'public <s> = %s;\n' % ' | '.join(sentences)

    def count(self, path):
        with self.lock:
            self.counts[path] = self.counts.get(path, 0) + 1

    def issue_token(self):
        token = '24.' + secrets.token_hex(16)
        with self.lock:
            self.tokens[token] = time.time() + self.ttl
        return token

    def token_valid(self, token):
        with self.lock:
            exp = self.tokens.get(token)
        return exp is not None and exp > time.time()

    def recognise(self, pcm8k):
        """Words heard in 16-bit 8 kHz mono PCM, through pocketsphinx at 16 kHz."""
        n = len(pcm8k) // 2
        if n < 800:
            return None
        s = struct.unpack('<%dh' % n, pcm8k[:2 * n])
        up = []
        for i in range(n):
            a = s[i]
            b = s[i + 1] if i + 1 < n else a
            up.append(a)
            up.append((a + b) // 2)
        with tempfile.TemporaryDirectory(dir=self.data) as tmp:
            path = os.path.join(tmp, 'in.wav')
            with wave.open(path, 'wb') as w:
                w.setnchannels(1)
                w.setsampwidth(2)
                w.setframerate(16000)
                w.writeframes(struct.pack('<%dh' % len(up), *up))
            out = subprocess.run(['pocketsphinx_continuous', '-infile', path, '-jsgf', self.grammar,
                                  '-logfn', '/dev/null', '-wip', '0.005'], capture_output=True, timeout=120)
        if out.returncode != 0:
            return None
        return ' '.join(out.stdout.decode('utf-8', 'replace').split())

    def amr_to_pcm(self, amr):
        if not self.amr_decoder:
            return None
        with tempfile.TemporaryDirectory(dir=self.data) as tmp:
            src, dst = os.path.join(tmp, 'in.amr'), os.path.join(tmp, 'out.wav')
            with open(src, 'wb') as f:
                f.write(amr)
            r = subprocess.run([self.amr_decoder, 'decode', src, dst], capture_output=True, timeout=60)
            if r.returncode != 0 or not os.path.exists(dst):
                return None
            with wave.open(dst, 'rb') as w:
                return w.readframes(w.getnframes())


def parse_multipart(ctype, body):
    """The parts of a multipart/form-data body: {name: (filename, bytes)}."""
    params = dict(p.strip().split('=', 1) for p in ctype.split(';')[1:] if '=' in p)
    boundary = params.get('boundary', '').strip('"')
    if not boundary:
        return None
    parts = {}
    for chunk in body.split(b'--' + boundary.encode())[1:]:
        if chunk.startswith(b'--'):
            break
        head, sep, content = chunk.lstrip(b'\r\n').partition(b'\r\n\r\n')
        if not sep:
            continue
        if content.endswith(b'\r\n'):
            content = content[:-2]
        disp = {}
        for line in head.decode('utf-8', 'replace').split('\r\n'):
            if line.lower().startswith('content-disposition:'):
                for item in line.split(';')[1:]:
                    if '=' in item:
                        k, v = item.strip().split('=', 1)
                        disp[k] = v.strip('"')
        if 'name' in disp:
            parts[disp['name']] = (disp.get('filename', ''), content)
    return parts


class Handler(BaseHTTPRequestHandler):
    protocol_version = 'HTTP/1.1'
    server_version = 'voice_service/1'

    def log_message(self, fmt, *args):
        # The query carries the token and the client's secret: log the path only.
        sys.stderr.write('voice_service: %s %s\n' % (self.command, urllib.parse.urlsplit(self.path).path))

    @property
    def service(self):
        return self.server.service

    def answer(self, code, body, ctype='application/json'):
        if isinstance(body, str):
            body = body.encode('utf-8')
        self.send_response(code)
        self.send_header('Content-Type', ctype)
        self.send_header('Content-Length', str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def answer_json(self, obj, code=200):
        self.answer(code, json.dumps(obj, separators=(',', ':')))

    def body(self):
        n = int(self.headers.get('Content-Length') or 0)
        if n < 0 or n > MAX_BODY:
            return None
        return self.rfile.read(n) if n else b''

    def cut(self, length, sent):
        """Promises `length` bytes, sends `sent`, closes the connection."""
        self.send_response(200)
        self.send_header('Content-Type', 'application/octet-stream')
        self.send_header('Content-Length', str(length))
        self.end_headers()
        self.wfile.write(sent)
        self.wfile.flush()
        self.close_connection = True
        self.connection.shutdown(2)

    def hang(self):
        time.sleep(3600)

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        q = urllib.parse.parse_qs(url.query)
        path = url.path
        self.service.count(path)
        if path == '/oauth/2.0/token':
            return self.token(q)
        if path.startswith('/files/'):
            name = path[len('/files/'):]
            if '/' in name or name.startswith('.') or not name:
                return self.answer(404, 'no such file', 'text/plain')
            full = os.path.join(self.service.data, 'files', name)
            if not os.path.isfile(full):
                return self.answer(404, 'no such file', 'text/plain')
            with open(full, 'rb') as f:
                return self.answer(200, f.read(), 'application/octet-stream')
        if path == '/hostile/token/500' or path == '/hostile/files/500':
            return self.answer(500, 'internal error', 'text/plain')
        if path == '/hostile/token/badjson':
            return self.answer(200, '{"access_token": broken')
        if path in ('/hostile/token/hang', '/hostile/files/hang'):
            return self.hang()
        if path == '/hostile/files/notamr':
            return self.answer(200, b'<html>not a clip at all, just a page</html>', 'text/html')
        if path in ('/hostile/files/cut', '/cut'):
            return self.cut(4096, b'QKA000\x04\x01\x02\x03\x04' + b'x' * 100)
        if path == '/stats':
            with self.service.lock:
                return self.answer_json(self.service.counts)
        return self.generic(path, q, b'')

    def do_POST(self):
        url = urllib.parse.urlsplit(self.path)
        q = urllib.parse.parse_qs(url.query)
        path = url.path
        self.service.count(path)
        body = self.body()
        if body is None:
            return self.answer(413, 'too large', 'text/plain')
        if path == '/upload':
            return self.upload(body)
        if path == '/server_api':
            return self.recognition(q, body)
        if path == '/hostile/vr/500':
            return self.answer(500, '{"err_no":3303,"err_msg":"server error"}')
        if path == '/hostile/vr/badjson':
            return self.answer(200, 'this is not what you asked for')
        if path == '/hostile/vr/huge':
            return self.answer(200, '{"err_no":0,"err_msg":"success.","result":["' + 'a' * (10 << 20) + '"]}')
        if path == '/hostile/vr/cut':
            return self.cut(2000, b'{"err_no":0,"err_msg":"success.","result":["hel')
        return self.generic(path, q, body)

    def do_PUT(self):
        self.do_POST()

    def do_DELETE(self):
        self.do_GET()

    def generic(self, path, q, body):
        if path == '/echo':
            return self.answer_json({'method': self.command, 'path': self.path,
                                     'headers': {k: v for k, v in self.headers.items()},
                                     'body': body.decode('latin-1')})
        if path.startswith('/status/'):
            return self.answer(int(path.split('/')[2]), 'status body %s' % path.split('/')[2], 'text/plain')
        if path.startswith('/big/'):
            return self.answer(200, b'b' * int(path.split('/')[2]), 'application/octet-stream')
        if path.startswith('/slow/'):
            time.sleep(float(path.split('/')[2]))
            return self.answer(200, 'slow', 'text/plain')
        if path == '/redirect':
            self.send_response(302)
            self.send_header('Location', q.get('to', ['/echo'])[0])
            self.send_header('Content-Length', '0')
            self.end_headers()
            return
        return self.answer(404, 'not found', 'text/plain')

    def upload(self, body):
        parts = parse_multipart(self.headers.get('Content-Type', ''), body)
        if not parts or 'file' not in parts:
            return self.answer(400, 'no file part', 'text/plain')
        filename, data = parts['file']
        base = os.path.basename(filename) or 'clip'
        safe = ''.join(c for c in base if c.isalnum() or c in '._-').lstrip('.') or 'clip'
        name = secrets.token_hex(4) + '_' + safe
        with open(os.path.join(self.service.data, 'files', name), 'wb') as f:
            f.write(data)
        host = self.headers.get('Host') or '127.0.0.1:%d' % self.server.server_address[1]
        scheme = 'https' if self.server.tls else 'http'
        return self.answer(200, '%s://%s/files/%s' % (scheme, host, name), 'text/plain')

    def token(self, q):
        if q.get('grant_type', [''])[0] != 'client_credentials':
            return self.answer_json({'error': 'unsupported_grant_type',
                                     'error_description': 'unsupported grant type'}, 400)
        cid, secret = q.get('client_id', [''])[0], q.get('client_secret', [''])[0]
        svc = self.service
        if not svc.client_id or not secrets.compare_digest(cid, svc.client_id) or \
                not secrets.compare_digest(secret, svc.client_secret):
            sys.stderr.write('voice_service: token refused for client %s\n' % mask(cid))
            return self.answer_json({'error': 'invalid_client', 'error_description': 'unknown client id'}, 401)
        token = svc.issue_token()
        return self.answer_json({'access_token': token, 'expires_in': svc.ttl, 'scope': 'audio_voice_assistant_get',
                                 'session_key': secrets.token_hex(8)})

    def recognition(self, q, body):
        sn = secrets.token_hex(8)

        def fail(no, msg):
            return self.answer_json({'err_no': no, 'err_msg': msg, 'sn': sn})

        if not self.service.token_valid(q.get('token', [''])[0]):
            return fail(ERR_AUTH, 'authentication failed.')
        if not q.get('cuid', [''])[0] or not q.get('dev_pid', [''])[0]:
            return fail(3300, 'param error.')
        ctype = (self.headers.get('Content-Type') or '').replace(' ', '').lower()
        if 'rate=8000' not in ctype:
            return fail(3300, 'param error.')
        if ctype.startswith('audio/amr'):
            if not body.startswith(b'#!AMR\n'):
                return fail(3301, 'speech quality error.')
            pcm = self.service.amr_to_pcm(body)
        elif ctype.startswith('audio/pcm'):
            pcm = body
        else:
            return fail(3300, 'param error.')
        if not pcm:
            return fail(3301, 'speech quality error.')
        text = self.service.recognise(pcm)
        if text is None:
            return fail(3301, 'speech quality error.')
        return self.answer_json({'corpus_no': str(secrets.randbits(60)), 'err_msg': 'success.', 'err_no': 0,
                                 'result': [text], 'sn': sn})


def main():
    ap = argparse.ArgumentParser(description='stand-in voice file server and speech service')
    ap.add_argument('--port', type=int, default=0)
    ap.add_argument('--data', required=True, help='folder for uploads and temporary files')
    ap.add_argument('--amr-decoder', default='', help='voicetool, for AMR bodies')
    ap.add_argument('--phrases', default='', help='the sentences to listen for, one a line')
    ap.add_argument('--tls-cert', default='')
    ap.add_argument('--tls-key', default='')
    args = ap.parse_args()
    server = ThreadingHTTPServer(('127.0.0.1', args.port), Handler)
    server.daemon_threads = True
    server.service = Service(args.data, args.amr_decoder, args.phrases)
    server.tls = bool(args.tls_cert)
    if server.tls:
        ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        ctx.load_cert_chain(args.tls_cert, args.tls_key)
        server.socket = ctx.wrap_socket(server.socket, server_side=True)
    print('voice_service listening on %d' % server.server_address[1], flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == '__main__':
    main()
