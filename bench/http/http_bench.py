# The script side of the HTTP benchmark: N GET requests on the queued lane of CHttpRequestObject,
# all answered, with frames paced at the game's rate (gamerun --realtime). One warm-up round, then
# one timed round, from the first send to the callback that hands the script its last answer (the
# rest of that frame is the game's pacing, not the requests'); prints "RATE r f" (requests per
# second to that callback, and to the end of its frame), and with --headers URL first prints the
# header lines the stand-in received as "HEADERS <repr>".
import sys
import time

import gamerun
from EObject import *

args = sys.argv[1:]
headers_url = None
if args[0] == '--headers':
    headers_url, args = args[1], args[2:]
url, n = args[0], int(args[1])
gamerun.frame(1)
answers = []
last = [0.0]  # when the last answer reached the script


def on_answer(ok, body, tag):
    answers.append((ok, body))
    last[0] = time.perf_counter()


h = CHttpRequestObject()
h.SetCallback(on_answer)
if headers_url:
    h.SendRequest(headers_url, [], b'', 5, 'get', 'headers', 1)
    while not answers:
        gamerun.frame(1)
    print('HEADERS %r' % answers[0][1].decode('utf-8', 'replace'))
rate = to_frame_end = 0.0
for round in range(2):  # the first round warms the connection up
    del answers[:]
    start = time.perf_counter()
    for i in range(n):
        h.SendRequest(url, [], b'', 5, 'get', 'bench', 1)
    while len(answers) < n:
        gamerun.frame(1)
    rate = n / (last[0] - start)
    to_frame_end = n / (time.perf_counter() - start)
    if not all(ok for ok, _ in answers):
        print('FAILED requests')
        sys.exit(1)
print('RATE %.1f %.1f' % (rate, to_frame_end))
