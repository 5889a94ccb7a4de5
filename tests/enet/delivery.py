# ENet.CNetClient: ProcessServerPacket delivering to OnServerProtocol, the packet queries inside
# the handler, the pause protocol, dropped input, broken streams and handler errors.
import os, struct, sys, time, zlib
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(sys.argv[0])), 'support'))
from enetsupport import *
import ENet, gamerun, pysproto


class Client(ENet.CNetClient):
    def __init__(self):
        self.got = []
        self.errors = 0
        self.on_packet = None

    def OnServerProtocol(self, data):
        self.got.append(data)
        if self.on_packet:
            self.on_packet(self, data)

    def OnError(self):
        self.errors += 1


def packet(i, n=16):
    return bytes([(i * 7 + k) % 251 + 1 for k in range(n)])


def settle():
    time.sleep(0.05)   # loopback delivery is immediate in practice; leave it a moment


srv = Server()
c, conn, outcome = connected_pair(Client, srv)
check('connected', outcome, [(1, 'connect success')])

# Plain and compressed frames arrive as the zero-unpacked bytes; a frame split across reads is
# delivered once, when its second half is there.
p0, p1, p2 = packet(0), packet(1, 64), b'\x00' * 24
conn.sendall(frame(p0) + frame(p1, compressed=True))
whole = frame(p2)
conn.sendall(whole[:3])
pump(c, lambda: len(c.got) >= 2)
c.ProcessServerPacket()
check('plain and compressed frames', c.got, [p0, p1])
conn.sendall(whole[3:])
pump(c, lambda: len(c.got) >= 3)
check('split frame delivered once', c.got[2:], [p2])
check('bytes, not str', type(c.got[0]), bytes)

# Inside the handler: the packet as cut from the stream (before zero-unpacking).
seen = {}
def inspect(self, data):
    seen['len'] = self.GetPacketLen()
    seen['fields'] = self.LuaUnpackMsgData([4, 2, 'x'])
    seen['nested'] = self.LuaUnpackMsgData([(4,), 2])
    seen['not a list'] = self.LuaUnpackMsgData(4)
    seen['too short'] = self.LuaUnpackMsgData([4, 4, 4, 4])
c.on_packet = inspect
fields = b'\x00\x00\x01\x00' + b'\xff\xfe' + b'\x00\x00\x00\x02hi'
conn.sendall(raw_frame(fields))
pump(c, lambda: 'len' in seen)
check('GetPacketLen', seen.get('len'), len(fields))
check('LuaUnpackMsgData [4, 2, x]', seen.get('fields'), [256, -2, b'hi'])
check('LuaUnpackMsgData [(4,), 2]', seen.get('nested'), [(256,), -2])
check('LuaUnpackMsgData(4)', seen.get('not a list'), None)
check('LuaUnpackMsgData past the end', seen.get('too short'), None)
check('handler got the expansion failure as None', c.got[-1], None)
c.on_packet = None
try:
    c.GetPacketLen()
    check('GetPacketLen outside a handler raises', False, True)
except RuntimeError:
    pass
check('LuaUnpackMsgData outside a handler', c.LuaUnpackMsgData([4]), None)

# A handler error is printed and the pump goes on with the next packet.
def fail_once(self, data):
    if data == packet(5):
        1 / 0
c.on_packet = fail_once
mark = len(gamerun.log())
del c.got[:]
conn.sendall(frame(packet(5)) + frame(packet(6)))
pump(c, lambda: len(c.got) >= 2)
check('pump goes on after a handler error', c.got, [packet(5), packet(6)])
check('handler error printed', 'ZeroDivisionError' in gamerun.log()[mark:], True)
c.on_packet = None

# The budget: 40 small frames buffered, 10 delivered per pump.
del c.got[:]
conn.sendall(b''.join(frame(packet(i)) for i in range(40)))
settle()
counts = []
for _ in range(4):
    c.ProcessServerPacket()
    counts.append(len(c.got))
check('10 packets per pump', counts, [10, 20, 30, 40])
check('in order', c.got == [packet(i) for i in range(40)], True)

# Pause: the handler pauses on the third packet; the rest are offered to OnPauseServerProtocol in
# the same pump; what it declines is delivered first, in order, after Pause(0).
class Pausing(Client):
    def __init__(self):
        Client.__init__(self)
        self.offered = []
    def OnPauseServerProtocol(self, data):
        self.offered.append(data)
        return data[0] % 2 == 1   # consume packets that start with an odd byte
pc, pconn, _ = connected_pair(Pausing, srv)
pk = [bytes([i + 1]) + b'\x05' * 7 for i in range(8)]
def pause_third(self, data):
    if len(self.got) == 3:
        self.Pause(1)
pc.on_packet = pause_third
pconn.sendall(b''.join(frame(p) for p in pk))
settle()
pump(pc, lambda: pc.IsPause())
check('delivery stops at the pausing packet', pc.got, pk[:3])
check('the rest offered while paused', pc.offered, pk[3:])
check('IsPause', pc.IsPause(), 1)
pc.on_packet = None
pc.ProcessServerPacket()
check('nothing delivered while paused', len(pc.got), 3)
pc.Pause(0)
pc.ProcessServerPacket()
declined = [p for p in pk[3:] if p[0] % 2 == 0]
check('declined packets delivered first after resume', pc.got[3:], declined)
pconn.sendall(frame(packet(9)))
pump(pc, lambda: len(pc.got) > 3 + len(declined))
check('then the stream again', pc.got[-1], packet(9))

# A client whose class has no pause handler keeps every packet of the pause.
class NoPause(Client):
    pass
nc, nconn, _ = connected_pair(NoPause, srv)
nc.Pause(1)
nconn.sendall(frame(packet(1)) + frame(packet(2)))
settle()
for _ in range(3):
    nc.ProcessServerPacket()
check('paused without a pause handler', nc.got, [])
nc.Pause(0)
nc.ProcessServerPacket()
check('all kept for after the pause', nc.got, [packet(1), packet(2)])

# IgnoreAllPacket drops what has arrived; later frames are read normally.
del c.got[:]
conn.sendall(b''.join(frame(packet(i)) for i in range(5)))
settle()
c.IgnoreAllPacket()
pump(c, lambda: False, frames=5)
check('IgnoreAllPacket drops buffered frames', c.got, [])
conn.sendall(frame(packet(7)))
pump(c, lambda: c.got)
check('next frame after IgnoreAllPacket', c.got, [packet(7)])

# A handler may Destroy its own client: no more deliveries, nothing breaks.
class SelfDestroying(Client):
    def OnServerProtocol(self, data):
        Client.OnServerProtocol(self, data)
        self.Destroy()
sd, sdconn, _ = connected_pair(SelfDestroying, srv)
sdconn.sendall(frame(packet(1)) + frame(packet(2)))
settle()
pump(sd, lambda: sd.got)
pump(sd, lambda: False, frames=3)
check('Destroy inside the handler', sd.got, [packet(1)])

# The plain base type has no handlers: packets are cut and dropped.
bc, bconn, _ = connected_pair(ENet.CNetClient, srv)
bconn.sendall(frame(packet(1)))
pump(bc, lambda: False, frames=5)

# With the receive thread filling the buffer, the pump delivers as before.
tc, tconn, _ = connected_pair(Client, srv)
check('StartRecvThread', tc.StartRecvThread(), 1)
tconn.sendall(frame(packet(3)) + frame(packet(4), compressed=True))
for _ in range(500):
    if len(tc.got) >= 2:
        break
    tc.ProcessServerPacket()
    time.sleep(0.002)
check('delivery with the receive thread', tc.got, [packet(3), packet(4)])
tc.Destroy()

# An impossible length word breaks the stream: OnError on every pump while it stays.
conn.sendall(b'\xff\xff' + b'x' * 16)
pump(c, lambda: c.errors >= 2)
check('OnError for a bad frame', c.errors >= 2, True)
check('last error names the bad frame', 'bad frame' in c.GetLastErr(), True)
check('last error is emptied once read', c.GetLastErr(), '')

# The server closing the connection is a network error too.
errors = nc.errors
nconn.close()
pump(nc, lambda: nc.errors > errors)
check('OnError when the peer closes', nc.errors > errors, True)

finish('delivery.py')
