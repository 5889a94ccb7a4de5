# ENet.CNetClient: recording delivered packets and replaying the file instead of the network.
import os, shutil, sys, tempfile, time
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(sys.argv[0])), 'support'))
from enetsupport import *
import ENet, ESys, gamerun

work = tempfile.mkdtemp(prefix='enet_rec_')


class Recorder(ENet.CNetClient):
    def __init__(self):
        self.got = []
        self.record = True

    def OnServerProtocol(self, data):
        self.got.append(data)
        if self.record:
            self.WriteRecFile()


srv = Server()
c, conn, _ = connected_pair(Recorder, srv)
path = os.path.join(work, 'session.rec')
check('CreateRecFile', c.CreateRecFile(path, 42), 1)
check('file starts with the mark and tag', open(path, 'rb').read(), b'REC*\x00\x00\x00')
packets = [b'\x11' * 8, bytes(range(1, 33)), b'\x00' * 16]
conn.sendall(frame(packets[0]) + frame(packets[1], compressed=True) + frame(packets[2]))
pump(c, lambda: len(c.got) >= 3)
check('delivered while recording', c.got, packets)
c.StopRecord()
conn.sendall(frame(b'\x22' * 8))
pump(c, lambda: len(c.got) >= 4)
check('WriteRecFile after StopRecord writes nothing', c.got[3], b'\x22' * 8)
c.WriteRecFile()   # no current packet: nothing
c.Destroy()
conn.close()

# The replay needs no connection: the next pump delivers every recorded packet.
r = Recorder()
r.record = False
mark = len(gamerun.log())
check('Replay returns the tag', r.Replay(path), 42)
check('replay count logged', 'Record packet num:3' in gamerun.log()[mark:], True)
check('nothing before the pump', r.got, [])
r.ProcessServerPacket()
check('replayed packets, in order', r.got, packets)
r.ProcessServerPacket()
check('a replay is delivered once', len(r.got), 3)

# A relative path is found through the engine's file lookup.
ESys.AddWorkPath(work + '/')
r2 = Recorder()
r2.record = False
check('Replay of a relative path', r2.Replay('session.rec'), 42)
r2.ProcessServerPacket()
check('relative replay delivers', r2.got, packets)

# A replayed packet is not recorded again, even when the handler asks for it.
again = os.path.join(work, 'again.rec')
r3 = Recorder()
r3.CreateRecFile(again, 1)
r3.Replay(path)
r3.ProcessServerPacket()
check('replayed packets are not re-recorded', os.path.getsize(again), 7)

# Failures: a file without the mark, a missing file, bad arguments, a negative tag.
bad = os.path.join(work, 'bad.rec')
open(bad, 'wb').write(b'XYZ\x00\x00\x00\x00')
mark = len(gamerun.log())
check('bad mark', r.Replay(bad), -1)
check('bad mark logged', 'ERROR: ReplayFile a bad file' in gamerun.log()[mark:], True)
check('missing file', r.Replay(os.path.join(work, 'none.rec')), -1)
mark = len(gamerun.log())
check('Replay(5) gives None', r.Replay(5), None)
check('CreateRecFile(1, 2) gives None', r.CreateRecFile(1, 2), None)
check('argument errors printed', gamerun.log()[mark:].count('TypeError'), 2)
check('CreateRecFile in a missing folder', r.CreateRecFile(os.path.join(work, 'no', 'x.rec'), 1), 0)
neg = os.path.join(work, 'neg.rec')
check('negative tag', (r.CreateRecFile(neg, -5), r.Replay(neg)), (1, 0))

# A truncated last record: the complete ones are replayed.
cut = os.path.join(work, 'cut.rec')
open(cut, 'wb').write(open(path, 'rb').read()[:-3])
r4 = Recorder()
r4.record = False
r4.Replay(cut)
r4.ProcessServerPacket()
check('truncated record file', r4.got, packets[:2])

shutil.rmtree(work, ignore_errors=True)

finish('record_replay.py')
