# ENet.CNetClient: Connect with its callback forms, connect failures, ProtoSend and Disconnect.
import os, socket, sys, time
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(sys.argv[0])), 'support'))
from enetsupport import *
import ENet, gamerun


class Client(ENet.CNetClient):
    def __init__(self):
        self.outcome = []
        self.fails = 0
        self.errors = 0

    def OnConnected(self, ok, msg):
        self.outcome.append((ok, msg))

    def OnConnectFail(self):
        self.fails += 1

    def OnError(self):
        self.errors += 1


# A bound method: called on its object with (success, message).
srv = Server()
c = Client()
check('Connect returns None', c.Connect(srv.host, srv.port, 5, c.OnConnected), None)
pump(c, lambda: c.outcome)
check('bound method callback', c.outcome, [(1, 'connect success')])
conn = srv.accept()

# ProtoSend: one frame, 16-bit big-endian length and the bytes unchanged.
for data, want in [(b'abc', 5), (b'', -1), (None, -1), ('hi', 4), (b'\x00' * 70000, 0)]:
    check('ProtoSend(%r)' % (data[:8] if data else data,), c.ProtoSend(data), want)
check('ProtoSend() without argument', c.ProtoSend(), -1)
check('output waiting', c.IsSent(), 0)
pump(c, lambda: c.IsSent())
check('sent', c.IsSent(), 1)
check('server reads the frames', recv_exactly(conn, 9), b'\x00\x03abc\x00\x02hi')

# Disconnect with output still queued: the peer gets the bytes, then the end of the stream.
c.ProtoSend(b'last words')
check('Disconnect', c.Disconnect(), None)
pump(c, lambda: c.IsSent(), frames=60)
check('queued output flushed on Disconnect', recv_exactly(conn, 12), b'\x00\x0alast words')
pump(c, lambda: False, frames=5)
check('then the stream ends', conn.recv(10), b'')
check('no OnError for a requested close', c.errors, 0)
conn.close()

# A plain function, kept strongly.
got = []
def done(ok, msg):
    got.append((ok, msg))
c2 = Client()
c2.Connect(srv.host, srv.port, 5, done)
del done
pump(c2, lambda: got)
check('function callback', got, [(1, 'connect success')])
srv.accept().close()

# Refused: the callback reports the failure, and every pump while the status stays reports
# OnConnectFail.
closed = Server(); refused_port = closed.port; closed.close()
c3 = Client()
c3.Connect('127.0.0.1', refused_port, 5, c3.OnConnected)
pump(c3, lambda: c3.outcome)
check('refused: success flag', [o[0] for o in c3.outcome], [0])
check('refused: a failure message', c3.outcome and 'success' not in c3.outcome[0][1], True)
check('refused: OnConnectFail reported', c3.fails > 0, True)
before = c3.fails
c3.ProcessServerPacket()
check('OnConnectFail once per pump', c3.fails, before + 1)
check('GetLastErr is a str', type(c3.GetLastErr()), str)

# A name that does not resolve.
c4 = Client()
c4.Connect('no-such-host.invalid', 80, 5, c4.OnConnected)
pump(c4, lambda: c4.outcome)
check('unresolvable name', c4.outcome, [(0, 'gethostbyname failed')])

# Callbacks that are neither functions nor bound methods: logged, never called, no attempt.
class Callable(object):
    def __init__(self): self.calls = 0
    def __call__(self, ok, msg): self.calls += 1
obj = Callable()
for bad in [obj, 5, None, len]:
    c5 = Client()
    mark = len(gamerun.log())
    c5.Connect(srv.host, srv.port, 5, bad)
    check('refused callback %r logged' % (bad,), "Can't call ConnectAsync" in gamerun.log()[mark:], True)
    pump(c5, lambda: False, frames=12)
check('refused callable never called', obj.calls, 0)
srv.sock.settimeout(0.2)
try:
    srv.accept(); attempted = True
except socket.timeout:
    attempted = False
check('no connection started for refused callbacks', attempted, False)
srv.sock.settimeout(5)

# A bound method whose object went away: nothing is called, nothing fails.
class Target(object):
    def done(self, ok, msg): raise AssertionError('called')
t = Target()
c6 = Client()
mark = len(gamerun.log())
c6.Connect(srv.host, srv.port, 5, t.done)
del t
pump(c6, lambda: False, frames=20)
check('dead target: no error printed', 'AssertionError' in gamerun.log()[mark:], False)
srv.accept().close()

# IPv6 on ::1 when the machine has it.
if socket.has_ipv6:
    try:
        srv6 = Server(socket.AF_INET6, '::1')
    except OSError:
        srv6 = None
    if srv6:
        c7 = Client()
        c7.Connect('::1', srv6.port, 5, c7.OnConnected)
        pump(c7, lambda: c7.outcome)
        check('IPv6 connect', c7.outcome, [(1, 'connect success')])
        conn6 = srv6.accept()
        c7.ProtoSend(b'v6')
        pump(c7, lambda: c7.IsSent())
        check('IPv6 send', recv_exactly(conn6, 4), b'\x00\x02v6')

finish('connect_send.py')
