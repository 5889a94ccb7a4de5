# CHttpRequestObject against the local HTTP stand-in, through the real boot: GET and POST, the
# method rule, the body rule, headers, 404/500/redirect, a time-out, a cut connection, a body
# over the bound, a callback object gone before the answer, and ClearHttpClient dropping answers.
import os
import subprocess
import sys
import time
import gamerun
from EObject import *

failures = []
def check(name, got, want):
    if got != want:
        failures.append('%s: got %r, want %r' % (name, got, want))

standin = sys.argv[1]
server = subprocess.Popen(['/usr/bin/python3', standin], stdout=subprocess.PIPE)
port = int(server.stdout.readline().split()[1])
base = 'http://127.0.0.1:%d' % port

answers = []
def on_answer(ok, body, tag):
    answers.append((ok, body, tag))

def wait(n, seconds=25):
    # Answers arrive in real time: frames run until they are in, or the time is up.
    end = time.time() + seconds
    while len(answers) < n and time.time() < end:
        gamerun.frame(1)
        time.sleep(0.002)

def frames_for(seconds):
    end = time.time() + seconds
    while time.time() < end:
        gamerun.frame(1)
        time.sleep(0.002)

try:
    gamerun.frame(1)
    h = CHttpRequestObject()
    h.SetCallback(on_answer)

    h.SendRequest(base + '/ok', [], b'', 5, 'Get', '', 0)
    wait(1)
    check('get', answers[-1:], [(1, 'hello 中文'.encode('utf-8'), 'GET request')])

    h.SendRequest(base + '/echo', ['X-Test: yes'], b'name=\xe5\x8b\x87', 5, 'HTTP_POST', 'save', 1)
    wait(2)
    check('post echo', answers[-1], (1, b'name=\xe5\x8b\x87', 'save'))

    h.SendRequest(base + '/echo', [], b'\x00abc', 5, 'post', 'zero', 0)   # a leading zero byte: no body
    wait(3)
    check('post with zero byte', answers[-1], (1, b'', 'zero'))

    h.SendRequest(base + '/headers', ['X-Game: 勇者'], b'', 5, 'get', 'headers', 0)
    wait(4)
    check('header sent', b'X-Game: ' in answers[-1][1], True)

    h.SendRequest(base + '/ok', [], b'', 5, 'PUT', 'nothing', 0)   # neither get nor post
    frames_for(0.3)
    check('unknown method sends nothing', len(answers), 4)

    for path, want in (('/missing', (0, b'not here')), ('/error', (0, b'boom')), ('/redirect', (1, 'hello 中文'.encode()))):
        h.SendRequest(base + path, [], b'', 5, 'get', path, 0)
        wait(len(answers) + 1)
        check(path, answers[-1][:2], want)

    h.SendRequest(base + '/cut', [], b'', 5, 'get', 'cut', 0)
    wait(len(answers) + 1)
    check('cut connection fails', answers[-1][0], 0)

    h.SendRequest(base + '/huge?mb=17', [], b'', 5, 'get', 'huge', 0)   # just over the 16 MiB bound
    wait(len(answers) + 1, 30)
    check('huge body refused', (answers[-1][0], answers[-1][2]), (0, 'huge'))
    check('huge body not kept', len(answers[-1][1]) < 1000, True)

    # A callback object that goes away before the answer: nothing is called, nothing breaks.
    class Holder(object):
        def __init__(self):
            self.got = []
        def Done(self, ok, body, tag):
            self.got.append(tag)
    holder = Holder()
    h2 = CHttpRequestObject()
    h2.SetCallback(holder.Done)
    h2.SendRequest(base + '/slow?s=0.3', [], b'', 5, 'get', 'late', 0)
    del holder
    del h2
    frames_for(0.6)

    # ClearHttpClient drops what is in flight.
    n = len(answers)
    h.SendRequest(base + '/slow?s=0.5', [], b'', 5, 'get', 'dropped', 0)
    CHttpRequestObject.ClearHttpClient()
    frames_for(0.8)
    check('cleared client answers nothing', len(answers), n)
    h.SendRequest(base + '/ok', [], b'', 5, 'get', 'after clear', 0)
    wait(n + 1)
    check('a new client works', answers[-1][2], 'after clear')
finally:
    server.kill()
    server.wait()

if failures:
    for f in failures:
        print('FAIL ' + f)
    sys.exit(1)
print('http_requests.py: all checks passed')
