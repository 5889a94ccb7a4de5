// pysproto's encode and decode of a game-like message mix from Python, against json (an encoder and
// a decoder made once, as a game would keep them) and marshal.dumps/loads, the stronger baseline
// (CPython's own C serializer), of the same dicts in the same run: a login, a role list of 50 roles with
// nested items, a chat line in Chinese and a map of 200 cells. Prints the time per mix with the
// ratio of json's (and marshal's) time to ours, and the sizes (sproto zero-packed, json as UTF-8,
// marshal).
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstdio>
#include <string>

#include "SprotoCompiler.h"
#include "net/PySproto.h"

namespace {

// Each number after a field name is its tag. The field names here and the dict keys in kRun must
// change together, because the script checks every message by a full round trip. In cells,
// *Cell(id) stands for a map keyed by id, which is why the script hands over {0: {'id': 0, ...},
// 1: ...}: each key has to equal the id inside its own value, or the decoded dict would differ
// from the input.
const char kSchema[] = R"(
.Item { id 0 : integer  count 1 : integer  bound 2 : boolean }
.Role {
    id 0 : integer  name 1 : string  level 2 : integer  job 3 : integer
    x 4 : integer  y 5 : integer  hp 6 : integer  items 7 : *Item
}
.Cell { id 0 : integer  x 1 : integer  y 2 : integer  state 3 : integer  owner 4 : string }
login 1 { request { user 0 : string  token 1 : string  version 2 : integer  device 3 : string  ts 4 : integer } }
roles 2 { request { roles 0 : *Role } }
chat 3 { request { channel 0 : integer  sender 1 : string  text 2 : string  time 3 : integer } }
cells 4 { request { cells 0 : *Cell(id) } }
)";

// Random(3) gives every run the same values, so sizes can be compared between runs. Before any
// timing, each packed message must decode back to its dict; a mismatch raises and ends the run.
// best() calls fn once to warm up, then takes the smallest of 7 rounds of 300 passes, so a time
// covers one pass over all four messages. Names that start with 'encode' are set against the dumps
// baselines, the other two against loads. The ratio is baseline over ours: 200 us of json against
// 50 us prints 4.00x, and below 1 means sproto is slower.
const char kRun[] = R"PY(
import json, marshal, random, time
import pysproto as sp

schema = sp.sproto_create(BUNDLE)
rng = random.Random(3)
names = '李白杜甫王维孟浩然白居易苏轼辛弃疾陆游'
def cname(n):
    return ''.join(rng.choice(names) for _ in range(n))
msgs = [
    ('login.request', {'user': 'player_%d' % 4711, 'token': '%032x' % rng.getrandbits(128), 'version': 10203,
                       'device': 'Android 13; Pixel 7; 1136x640', 'ts': 1766640000123}),
    ('roles.request', {'roles': [{'id': 100000 + i, 'name': cname(3), 'level': rng.randrange(1, 100),
                                  'job': rng.randrange(6), 'x': rng.randrange(4000), 'y': rng.randrange(4000),
                                  'hp': rng.randrange(100000),
                                  'items': [{'id': rng.randrange(1, 5000), 'count': rng.randrange(1, 99),
                                             'bound': rng.random() < 0.5} for _ in range(5)]}
                                 for i in range(50)]}),
    ('chat.request', {'channel': 2, 'sender': cname(3),
                      'text': '今天晚上八点在长安城东门集合，一起去打副本，记得带上药水和复活石！', 'time': 1766640001}),
    ('cells.request', {'cells': {i: {'id': i, 'x': i % 40, 'y': i // 40, 'state': rng.randrange(4),
                                     'owner': cname(2) if i % 3 == 0 else ''} for i in range(200)}}),
]
types = [(sp.sproto_type(schema, n), v) for n, v in msgs]

def best(fn, rounds):
    fn()
    t = 1e9
    for _ in range(7):
        t0 = time.perf_counter()
        for _ in range(rounds):
            fn()
        t = min(t, (time.perf_counter() - t0) / rounds)
    return t

enc = [sp.sproto_encode(t, v) for t, v in types]
packed = [sp.sproto_pack(e) for e in enc]
js = [json.dumps(v, ensure_ascii=False) for _, v in types]
ms = [marshal.dumps(v) for _, v in types]
for (t, v), e, p in zip(types, enc, packed):
    assert sp.sproto_decode(t, sp.sproto_unpack(p))[0] == v

R = 300
timings = [
    ('encode', best(lambda: [sp.sproto_encode(t, v) for t, v in types], R)),
    ('encode+pack', best(lambda: [sp.sproto_pack(sp.sproto_encode(t, v)) for t, v in types], R)),
    ('decode', best(lambda: [sp.sproto_decode(t, e) for (t, _), e in zip(types, enc)], R)),
    ('unpack+decode', best(lambda: [sp.sproto_decode(t, sp.sproto_unpack(p)) for (t, _), p in zip(types, packed)], R)),
]
jencoder = json.JSONEncoder(ensure_ascii=False).encode
jdecoder = json.JSONDecoder().decode
jenc = best(lambda: [jencoder(v) for _, v in types], R)
jdec = best(lambda: [jdecoder(s) for s in js], R)
menc = best(lambda: [marshal.dumps(v) for _, v in types], R)
mdec = best(lambda: [marshal.loads(m) for m in ms], R)
print('message mix: login, 50 roles with 5 items each, a Chinese chat line, 200 map cells')
for name, t in timings:
    j, m = (jenc, menc) if name.startswith('encode') else (jdec, mdec)
    print('  %-14s %8.1f us   json %8.1f us: %5.2fx faster   marshal %8.1f us: %5.2fx faster'
          % (name, t * 1e6, j * 1e6, j / t, m * 1e6, m / t))
size_sp = sum(len(p) for p in packed)
size_raw = sum(len(e) for e in enc)
size_js = sum(len(s.encode('utf-8')) for s in js)
size_m = sum(len(m) for m in ms)
print('  size: sproto %d bytes packed (%d unpacked), json %d, marshal %d: packed is %.2f of json, %.2f of marshal'
      % (size_sp, size_raw, size_js, size_m, size_sp / size_js, size_sp / size_m))
)PY";

}  // namespace

int main() {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::string bundle, err;
    // The schema is compiled from memory under a made-up file name. A schema error is printed and
    // ends the program before Python starts.
    if (!SprotoCompile({{"bench.sproto", kSchema}}, &bundle, &err)) {
        std::fprintf(stderr, "%s\n", err.c_str());
        return 1;
    }
    // The built-in module table is read at start-up, so this has to come before Py_InitializeEx;
    // after it, the script's import of pysproto would not find the module.
    PyImport_AppendInittab("pysproto", PyInit_pysproto);
    // The 0 leaves Python's signal handlers uninstalled, so Ctrl-C ends the process by the
    // system's default action.
    Py_InitializeEx(0);
    PyObject* ns = PyDict_New();
    // PyEval_GetBuiltins gives a borrowed reference and the dict takes its own, so nothing is
    // released here.
    PyDict_SetItemString(ns, "__builtins__", PyEval_GetBuiltins());
    // The length is passed explicitly because the bundle is binary and may hold zero bytes.
    PyObject* b = PyBytes_FromStringAndSize(bundle.data(), static_cast<Py_ssize_t>(bundle.size()));
    PyDict_SetItemString(ns, "BUNDLE", b);
    // PyDict_SetItemString does not steal the reference, so ours is dropped once the dict holds
    // the object.
    Py_DECREF(b);
    // The same dict serves as globals and locals. With two dicts, top-level names such as rng and
    // names would land in the locals, where cname and the timed lambdas could not see them.
    PyObject* r = PyRun_String(kRun, Py_file_input, ns, ns);
    // Null means an exception left the script, a failed round-trip assertion included; the
    // traceback is printed and the exit code is 1.
    if (!r) {
        PyErr_Print();
        return 1;
    }
    Py_DECREF(r);
    Py_DECREF(ns);
    return 0;
}
