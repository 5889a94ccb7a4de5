// Packets per second delivered to a Python handler through CNetClient.ProcessServerPacket, against
// a Python loop doing the same work with the library calls a script would use: each frame of the
// same stream inflated with zlib when its flag says so, zero-unpacked with pysproto.sproto_unpack,
// then handed to the same handler; measured in this run. (A loop handed the bytes already
// inflated and unpacked is shown too: the floor of the handler call alone.) A local server streams
// the frames over loopback. Two streams: game-like traffic (small sparse messages
// and some large compressed ones) and small messages only, where the per-packet cost of the
// script layer shows most. A native owner on the same stream shows what the script layer adds.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <thread>

#include "BenchTimer.h"
#include "base/Log.h"
#include "base/Scheduler.h"
#include "net/ENetModule.h"
#include "net/NetClient.h"
#include "net/PySproto.h"

namespace {

// Each frame is a two-byte big-endian length, a flag byte and the payload, and the length counts
// the flag: a 40-byte payload is sent as length 41 and takes 43 bytes. Message sizes are rounded
// up to a multiple of 8, so 33 becomes 40. The fixed seed gives the same traffic in every run.
// make() returns the wire bytes, the plain messages and the (compressed, payload) pairs, so the
// network path and the two loops work from the same messages.
const char* kSetup = R"PY(
import ENet, pysproto, random, struct, time, zlib

# Game-like traffic as in the native frame benchmark: 80% messages of 32..232 bytes, 20% of
# 1000..7000 bytes, a third of the bytes zero; packed payloads over 1000 bytes are compressed.
def make(count, small_only):
    rng = random.Random(5)
    msgs, frames, stream = [], [], bytearray()
    for i in range(count):
        big = not small_only and rng.randrange(10) >= 8
        n = 1000 + rng.randrange(6000) if big else 32 + rng.randrange(200)
        n = (n + 7) // 8 * 8
        msg = bytes(0 if rng.randrange(3) == 0 else rng.randrange(1, 51) for _ in range(n))
        packed, flag = pysproto.sproto_pack(msg), b'0'
        if len(packed) > 1000:
            packed, flag = zlib.compress(packed), b'1'
        stream += struct.pack('>H', len(packed) + 1) + flag + packed
        msgs.append(msg)
        frames.append((flag == b'1', packed))
    return bytes(stream), msgs, frames

streams = {'mixed': make(4000, False), 'small': make(4000, True)}

class Client(ENet.CNetClient):
    def __init__(self):
        self.n = 0
        self.bytes = 0
    def OnServerProtocol(self, data):
        self.n += 1
        self.bytes += len(data)

def through_enet(name, port, rounds):
    c = Client()
    c.Connect('127.0.0.1', port, 5, lambda ok, msg: None)
    c.ProtoSend(b'go')          # the server starts streaming once it reads this
    want = rounds * len(streams[name][1])
    t0 = time.perf_counter()
    while c.n < want:
        c.ProcessServerPacket()
    t = time.perf_counter() - t0
    c.ProtoSend(b'end')         # lets the server close (a closed peer would end the stream early)
    while not c.IsSent():
        c.ProcessServerPacket()
    c.Destroy()
    return t, c.n, c.bytes

def direct_loop(name, rounds):
    c = Client()
    h = c.OnServerProtocol
    frames = streams[name][2]
    inflate, unpack = zlib.decompress, pysproto.sproto_unpack
    t0 = time.perf_counter()
    for _ in range(rounds):
        for compressed, payload in frames:
            h(unpack(inflate(payload) if compressed else payload))
    t = time.perf_counter() - t0
    c.Destroy()
    return t, c.n, c.bytes

def plain_loop(name, rounds):
    c = Client()
    h = c.OnServerProtocol
    msgs = streams[name][1]
    t0 = time.perf_counter()
    for _ in range(rounds):
        for m in msgs:
            h(m)
    t = time.perf_counter() - t0
    c.Destroy()
    return t, c.n, c.bytes
)PY";

// packets == 0 marks a result that has not been filled yet; keepBest depends on that default.
struct Result {
    double seconds = 0;
    long packets = 0, bytes = 0;
};

// recv may return fewer bytes than asked for, so this loops until n have arrived. It returns false
// if the peer closes or an error comes first.
bool recvAll(int fd, char* out, size_t n) {
    size_t got = 0;
    while (got < n) {
        ssize_t r = recv(fd, out + got, n - got, 0);
        if (r <= 0) return false;
        got += static_cast<size_t>(r);
    }
    return true;
}

// Accepts one connection, waits for the client's "go" frame, streams `rounds` copies, and closes
// after the client's "end" frame.
void serve(int lfd, const std::string* stream, int rounds) {
    int fd = accept(lfd, nullptr, nullptr);
    if (fd < 0) return;
    // Sized for the longer of the two control frames: "go" arrives as 4 bytes and "end" as 5, each
    // word with two bytes of framing in front.
    char word[5];
    if (recvAll(fd, word, 4)) {
        for (int r = 0; r < rounds; ++r) {
            size_t off = 0;
            while (off < stream->size()) {
                // send may take only part of the buffer, so off advances by what was accepted.
                // MSG_NOSIGNAL turns a vanished client into an error return; without it SIGPIPE
                // would end the whole benchmark process.
                ssize_t n = send(fd, stream->data() + off, stream->size() - off, MSG_NOSIGNAL);
                if (n <= 0) {
                    close(fd);
                    return;
                }
                off += static_cast<size_t>(n);
            }
        }
        recvAll(fd, word, 5);
    }
    close(fd);
}

// Evaluates one call expression in ns. The expression must yield a (float, int, int) tuple, the
// shape that all three Python functions return, to match "dll". The values are copied into out, so
// the tuple can be released straight after parsing. A Python error is printed and reported as
// false.
bool runPython(PyObject* ns, const std::string& call, Result* out) {
    PyObject* r = PyRun_String(call.c_str(), Py_eval_input, ns, ns);
    if (!r) {
        PyErr_Print();
        return false;
    }
    bool ok = PyArg_ParseTuple(r, "dll", &out->seconds, &out->packets, &out->bytes);
    Py_DECREF(r);
    if (!ok) PyErr_Print();
    return ok;
}

// The same pump with a native owner that only counts: the client without the script layer.
struct CountingOwner : INetClientScript {
    long packets = 0, bytes = 0;
    // main compares this byte total with the Python handler's, so size has to count the same
    // unpacked bytes that len(data) does there.
    void OnServerProtocol(const uint8_t*, size_t size, EZeroUnpack) override {
        ++packets;
        bytes += static_cast<long>(size);
    }
};

Result throughNative(int port, long want) {
    // Declared before the client, which holds a pointer to it, so that the client is destroyed
    // first.
    CountingOwner owner;
    CNetClient client(&owner);
    client.GetSocket()->ConnectAsync("127.0.0.1", port, 5, nullptr);
    client.ProtoSend("go", 2);
    // Started after "go" is handed over, as in through_enet, so both sides time the same span.
    benchtimer::Stopwatch watch;
    while (owner.packets < want) client.ProcessServerPacket();
    Result r;
    // Read before "end" is sent, which keeps the closing exchange out of the measurement.
    r.seconds = watch.seconds();
    // The pump keeps running until "end" has been sent, because returning destroys the client
    // while serve still waits for that frame.
    client.ProtoSend("end", 3);
    while (!client.IsSent()) client.ProcessServerPacket();
    r.packets = owner.packets;
    r.bytes = owner.bytes;
    return r;
}

void keepBest(Result* best, const Result& r) {
    // An empty best has seconds == 0, which no real time could beat, so the first result is taken
    // unconditionally.
    if (best->packets == 0 || r.seconds < best->seconds) *best = r;
}

}  // namespace

int main() {
    // Line buffering shows each row as soon as it is complete, even when the output goes to a
    // pipe.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    engine::setLogToStderr(false);
    // Lives in main's frame and is set as the default before any client exists, so it outlasts all
    // the clients made below.
    engine::Scheduler scheduler;  // the connect watcher's; the outcome is not waited for here
    NET_SetDefaultScheduler(&scheduler);
    PyImport_AppendInittab("ENet", Python::NetClientInit);
    PyImport_AppendInittab("pysproto", PyInit_pysproto);
    // The 0 leaves Python's signal handlers uninstalled, so Ctrl-C keeps its default action and
    // ends the process.
    Py_InitializeEx(0);
    PyObject* ns = PyDict_New();
    PyDict_SetItemString(ns, "__builtins__", PyEval_GetBuiltins());
    // Builds both streams here, before any clock starts.
    PyObject* r = PyRun_String(kSetup, Py_file_input, ns, ns);
    if (!r) {
        PyErr_Print();
        return 1;
    }
    Py_DECREF(r);

    int lfd = socket(AF_INET, SOCK_STREAM, 0);
    // Zero-initialised, so the port is 0 and the kernel picks a free one; getsockname then reads
    // it back into the same struct.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (bind(lfd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(lfd, 4) != 0 ||
        getsockname(lfd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        std::perror("listen");
        return 1;
    }
    const int port = ntohs(a.sin_port);

    for (const char* name : {"mixed", "small"}) {
        PyObject* pair = PyDict_GetItemString(PyDict_GetItemString(ns, "streams"), name);  // borrowed
        PyObject* bytes = PyTuple_GET_ITEM(pair, 0);
        // Copied out of the Python object so that the server thread can send it without touching
        // the interpreter or needing the GIL.
        const std::string stream(PyBytes_AS_STRING(bytes), static_cast<size_t>(PyBytes_GET_SIZE(bytes)));
        const long frames = static_cast<long>(PyList_GET_SIZE(PyTuple_GET_ITEM(pair, 1)));
        // The small messages get more rounds: 4000 frames x 25 is 100,000 packets per measurement,
        // against 4000 x 8 = 32,000 for the mixed stream.
        const int rounds = std::string(name) == "small" ? 25 : 8;
        std::printf("%s stream: %ld frames, %zu wire bytes per round, %d rounds per measurement\n", name, frames,
                    stream.size(), rounds);

        Result plain, direct, script, native;
        // The four variants take turns within each trial, so a slow spell on the machine is less
        // likely to fall on one of them alone.
        for (int trial = 0; trial < 3; ++trial) {
            Result x;
            // The socket is already listening, so a connection made before this thread reaches
            // accept simply waits in the backlog.
            std::thread server(serve, lfd, &stream, rounds);
            bool ok = runPython(ns,
                                "through_enet('" + std::string(name) + "', " + std::to_string(port) + ", " +
                                    std::to_string(rounds) + ")",
                                &x);
            // Joined before ok is checked, since returning with a joinable std::thread would
            // terminate the program.
            server.join();
            if (!ok) return 1;
            keepBest(&script, x);
            if (!runPython(ns, "plain_loop('" + std::string(name) + "', " + std::to_string(rounds) + ")", &x)) return 1;
            keepBest(&plain, x);
            if (!runPython(ns, "direct_loop('" + std::string(name) + "', " + std::to_string(rounds) + ")", &x))
                return 1;
            keepBest(&direct, x);
            std::thread server2(serve, lfd, &stream, rounds);
            // frames * rounds is the same packet target that through_enet computes from its
            // message list.
            keepBest(&native, throughNative(port, frames * rounds));
            server2.join();
        }
        // The rates are only comparable if every path handled the same data, so a mismatch is
        // printed above them; the run still goes on.
        if (script.packets != plain.packets || script.bytes != plain.bytes || native.bytes != plain.bytes ||
            direct.bytes != plain.bytes)
            std::printf("  [packets or bytes differ: %ld/%ld/%ld/%ld packets, %ld/%ld/%ld/%ld bytes]\n", script.packets,
                        direct.packets, plain.packets, native.packets, script.bytes, direct.bytes, plain.bytes,
                        native.bytes);
        auto rate = [](const Result& x) { return static_cast<double>(x.packets) / x.seconds; };
        std::printf("  Python: zlib + sproto_unpack + handler     %11.0f packets/s\n", rate(direct));
        std::printf("  ProcessServerPacket to the Python handler  %11.0f packets/s  (%.3fx the zlib + unpack loop)\n",
                    rate(script), rate(script) / rate(direct));
        std::printf("  handler alone, bytes already unpacked      %11.0f packets/s  (the floor: %.3fx)\n", rate(plain),
                    rate(script) / rate(plain));
        // The share is script rate over native rate: 2 M against 4 M packets/s prints as 50%.
        std::printf("  ProcessServerPacket to a native owner      %11.0f packets/s  (script layer keeps %.0f%%)\n",
                    rate(native), 100.0 * rate(script) / rate(native));
    }
    close(lfd);
    return 0;
}
