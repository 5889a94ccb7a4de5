# The ENet module itself: LuaMarshalLoads, the CNetClient type as a base class, and the life of a
# client object (Destroy, dropping the last reference, the cyclic collector).
import gc, os, struct, sys, weakref
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(sys.argv[0])), 'support'))
from enetsupport import *
import ENet, gamerun

# LuaMarshalLoads: one tagged value.
be = lambda fmt, *v: struct.pack('>' + fmt, *v)
cases = [
    (b'[' + be('i', 2) + b'i' + be('i', 7) + b'T', [7, 1]),
    (b'{' + b's' + be('i', 1) + b'a' + b'i' + be('i', 5), {b'a': 5}),
    (b'0', None), (b'T', 1), (b'F', 0), (b'c\xff', -1), (b'S' + be('h', -2), -2),
    (b'I' + be('Q', 2 ** 63), 2 ** 63), (b'd' + struct.pack('<d', 1.5), 1.5),
    (b's' + be('i', 0), b''), (b'[' + be('i', 0), []),
    (b'{' + b'i' + be('i', 1) + b'T' + b'?', {1: 1}),   # a dictionary ends at an unknown tag
]
for data, want in cases:
    check('LuaMarshalLoads(%r)' % data, ENet.LuaMarshalLoads(data), want)
for data in [b'', b'?', b'i\x00\x00', b'[' + be('i', -1), b'[' + be('i', 3) + b'T', b's' + be('i', 9) + b'ab']:
    try:
        ENet.LuaMarshalLoads(data)
        failures.append('LuaMarshalLoads(%r) did not fail' % data)
    except ValueError:
        pass
try:
    ENet.LuaMarshalLoads(5)
    failures.append('LuaMarshalLoads(5) did not fail')
except TypeError:
    pass
deep = b'[' + be('i', 1)
try:
    ENet.LuaMarshalLoads(deep * 100000 + b'T')
    failures.append('deep nesting did not fail')
except (ValueError, RecursionError):
    pass

# The type: importable, subclassable, with the whole method table.
methods = ['ProcessServerPacket', 'IgnoreAllPacket', 'StartRecvThread', 'Connect', 'Disconnect',
           'GetPacketLen', 'LuaUnpackMsgData', 'ProtoSend', 'Pause', 'IsPause', 'IsSent',
           'GetLastErr', 'CreateRecFile', 'WriteRecFile', 'Replay', 'StopRecord', 'Destroy']
check('methods', [m for m in methods if not hasattr(ENet.CNetClient, m)], [])
base = ENet.CNetClient()
check('plain instance pumps', base.ProcessServerPacket(), None)
check('Pause/IsPause', (base.Pause(1), base.IsPause(), base.Pause(0), base.IsPause()), (None, 1, None, 0))
try:
    base.Pause('x'); failures.append('Pause("x") did not fail')
except TypeError:
    pass
base.note = 'kept'
check('attributes on a plain instance', (base.note, vars(base)), ('kept', {'note': 'kept'}))
check('not connected: idle', (base.IsSent(), base.GetLastErr()), (1, ''))


# A subclass whose __init__ never calls the base one still has its client and handlers.
class Own(ENet.CNetClient):
    def __init__(self, name):
        self.name = name
        self.got = []
    def OnServerProtocol(self, data):
        self.got.append(data)

srv = Server()
o = Own('x')
outcome = []
o.Connect(srv.host, srv.port, 5, lambda ok, m: outcome.append(ok))
pump(o, lambda: outcome)
conn = srv.accept()
check('subclass with its own __init__ connects', (outcome, o.name), ([1], 'x'))
conn.sendall(frame(b'\x07' * 8))
pump(o, lambda: o.got)
check('and gets packets', o.got, [b'\x07' * 8])
check('isinstance', isinstance(o, ENet.CNetClient), True)

# Dropping a connected client without Destroy: the handler (a bound method of the object) keeps
# it in a cycle; the collector frees it and its connection is closed.
ref = weakref.ref(o)
del o
check('a cycle keeps the client', ref() is not None, True)
gc.collect()
check('the collector frees it', ref(), None)
check('its connection is closed', conn.recv(16), b'')
conn.close()

# Destroy lets go of the handlers: the last reference then frees the client at once.
d = Own('y')
ref = weakref.ref(d)
d.Destroy()
del d
check('Destroy breaks the handler cycle', ref(), None)

# A Connect callback closing over its client is seen by the collector too.
def make():
    c = Own('z')
    c.Connect(srv.host, srv.port, 5, lambda ok, m: c.got.append(ok))
    return weakref.ref(c)
ref = make()
pump(None, lambda: False, frames=12)
srv.accept().close()
gc.collect()
check('a callback cycle is collected', ref(), None)

finish('module.py')
