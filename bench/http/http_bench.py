# The script side of the HTTP benchmark: N GET requests on the queued lane of CHttpRequestObject,
# all answered; prints the requests per second (best of three rounds).
import sys
import time
import gamerun
from EObject import *

url, n = sys.argv[1], int(sys.argv[2])
gamerun.frame(1)
answers = []
def on_answer(ok, body, tag):
    answers.append(ok)

h = CHttpRequestObject()
h.SetCallback(on_answer)
best = 0.0
for round in range(4):
    del answers[:]
    start = time.perf_counter()
    for i in range(n):
        h.SendRequest(url, [], b'', 5, 'get', 'bench', 1)
    while len(answers) < n:
        gamerun.frame(1)
    rate = n / (time.perf_counter() - start)
    if round > 0:            # the first round warms the connection up
        best = max(best, rate)
    if not all(answers):
        print('FAILED requests')
        sys.exit(1)
print('RATE %.1f' % best)
