"""sproto for the demo's game server: compiled schemas (bundles written by sprotoc), messages and
zero packing, in plain Python, byte for byte what the game library's pysproto writes and reads.

Use:
    schema = Schema(open('game.spb', 'rb').read())
    data = schema.encode('login.request', {'name': '旅人'})
    value, used = schema.decode('login.request', data)
    tag, request, response = schema.protocol('login')      # type names or None
    wire = pack(data); data = unpack(wire)

Values: integer <-> int, integer(N) <-> float, double <-> float, boolean <-> bool, string <-> str,
binary <-> bytes, struct <-> dict (absent fields absent, None counts as absent), array <-> list,
*T(key) <-> dict key -> element, *T() <-> dict first field -> second field. Errors (a bad bundle,
a malformed message, a wrong value) raise SprotoError naming the type and field. Nesting deeper
than MAX_DEPTH is an error, as in the library.
"""
import math
import struct

__all__ = ['Schema', 'SprotoError', 'pack', 'unpack']

MAX_DEPTH = 64
INTEGER, BOOLEAN, STRING, DOUBLE, STRUCT = range(5)
_I64_MIN, _I64_MAX = -(1 << 63), (1 << 63) - 1
_I32_MIN, _I32_MAX = -(1 << 31), (1 << 31) - 1


class SprotoError(Exception):
    pass


class Field(object):
    __slots__ = ('name', 'tag', 'type', 'subtype', 'extra', 'array', 'key', 'map', 'scale')

    def __init__(self):
        self.name, self.tag, self.type, self.subtype = '', 0, INTEGER, -1
        self.extra, self.array, self.key, self.map, self.scale = 0, False, -1, False, 1.0

    @property
    def binary(self):
        return self.type == STRING and self.extra == 1

    @property
    def decimal(self):
        return self.type == INTEGER and self.extra > 0


class Type(object):
    __slots__ = ('name', 'fields', 'by_tag')

    def __init__(self, name):
        self.name, self.fields, self.by_tag = name, [], {}


class Protocol(object):
    __slots__ = ('name', 'tag', 'request', 'response', 'confirm')

    def __init__(self):
        self.name, self.tag, self.request, self.response, self.confirm = '', 0, -1, -1, False


# [SECTION] one struct on the wire

def _fields(data, start, end):
    """Yields (tag, inline value or None, chunk start, chunk length) of the struct data[start:end];
    the last item is (None, used, 0, 0)."""
    if end - start < 2:
        raise SprotoError('truncated header')
    n = data[start] | (data[start + 1] << 8)
    pos = start + 2
    dpos = pos + 2 * n
    if dpos > end:
        raise SprotoError('truncated field words')
    tag = -1
    for _ in range(n):
        w = data[pos] | (data[pos + 1] << 8)
        pos += 2
        if w & 1:
            tag += (w + 1) // 2
            continue
        tag += 1
        if w:
            yield tag, w // 2 - 1, 0, 0
            continue
        if end - dpos < 4:
            raise SprotoError('truncated data chunk')
        size = data[dpos] | (data[dpos + 1] << 8) | (data[dpos + 2] << 16) | (data[dpos + 3] << 24)
        if size > end - dpos - 4:
            raise SprotoError('data chunk longer than the message')
        yield tag, None, dpos + 4, size
        dpos += 4 + size
    yield None, dpos - start, 0, 0


def _elements(data, start, size):
    """(start, length) of each element of an array of strings or structs."""
    i, end = start, start + size
    while i < end:
        if end - i < 4:
            raise SprotoError('truncated array element')
        n = struct.unpack_from('<I', data, i)[0]
        i += 4
        if n > end - i:
            raise SprotoError('array element longer than the array')
        yield i, n
        i += n


def _int_of(v, inline, data, start, size):
    if inline is not None:
        return inline
    if size == 4:
        return struct.unpack_from('<i', data, start)[0]
    if size == 8:
        return struct.unpack_from('<q', data, start)[0]
    return None


class _Writer(object):
    """One struct: field words (gaps as one skip word each) and the data part."""

    def __init__(self):
        self.words, self.body, self.last = [], bytearray(), -1

    def advance(self, tag):
        gap = tag - self.last - 1
        if gap > 0:
            self.words.append((gap - 1) * 2 + 1)
        self.last = tag

    def inline(self, tag, value):
        self.advance(tag)
        self.words.append((value + 1) * 2)

    def chunk(self, tag, data):
        self.advance(tag)
        self.words.append(0)
        self.body += struct.pack('<I', len(data))
        self.body += data

    def skip(self, tags):
        self.words.append((tags - 1) * 2 + 1)
        self.last += tags

    def finish(self):
        return struct.pack('<H%dH' % len(self.words), len(self.words), *self.words) + bytes(self.body)


def _round_away(x):
    """The integer nearest to x, halves away from zero (C's round)."""
    a = abs(x)
    f = math.floor(a)
    if a - f >= 0.5:
        f += 1
    return -f if x < 0 else f


class Schema(object):
    def __init__(self, bundle):
        self.types, self.protocols = [], []
        try:
            self._load(bytes(bundle))
        except SprotoError as e:
            raise SprotoError('bad schema bundle: %s' % e)
        except (struct.error, IndexError, UnicodeDecodeError, ValueError) as e:
            raise SprotoError('bad schema bundle: %s' % e)
        self._by_name = {t.name: i for i, t in enumerate(self.types)}
        self._proto_name = {p.name: p for p in self.protocols}
        self._proto_tag = {p.tag: p for p in self.protocols}

    # [SECTION] the bundle

    def _load(self, data):
        type_chunk = proto_chunk = None
        for tag, v, s, n in _fields(data, 0, len(data)):
            if tag is None:
                if v != len(data):
                    raise SprotoError('bytes after the group')
            elif tag in (0, 1):
                if v is not None:
                    raise SprotoError("the group's arrays are not arrays")
                if tag == 0:
                    type_chunk = (s, n)
                else:
                    proto_chunk = (s, n)
        elems = list(_elements(data, *type_chunk)) if type_chunk else []
        self.types = [Type('') for _ in elems]
        for t, (s, n) in zip(self.types, elems):
            self._load_type(data, s, n, t)
        names = [t.name for t in self.types]
        if len(set(names)) != len(names):
            raise SprotoError('a type repeated')
        if names != sorted(names, key=lambda x: x.encode('utf-8')):
            raise SprotoError('types not in name order')
        if proto_chunk:
            for s, n in _elements(data, *proto_chunk):
                self.protocols.append(self._load_protocol(data, s, n))
        self.protocols.sort(key=lambda p: p.tag)
        if len({p.tag for p in self.protocols}) != len(self.protocols) or \
                len({p.name for p in self.protocols}) != len(self.protocols):
            raise SprotoError('a protocol repeated')
        for t in self.types:
            for f in t.fields:
                if f.key < 0:
                    continue
                sub = self.types[f.subtype]
                k = sub.by_tag.get(f.key)
                if f.map:
                    if len(sub.fields) != 2 or sub.fields[0].tag != f.key:
                        raise SprotoError('%s.%s: a two-field map over %s' % (t.name, f.name, sub.name))
                elif k is None or k.array or k.type not in (INTEGER, STRING):
                    raise SprotoError('%s.%s: bad map key' % (t.name, f.name))

    def _load_type(self, data, start, size, t):
        fields_chunk = None
        named = False
        for tag, v, s, n in _fields(data, start, start + size):
            if tag is None:
                if v != size:
                    raise SprotoError('a type does not fill its chunk')
            elif tag == 0:
                if v is not None:
                    raise SprotoError('a type name is not a string')
                t.name = data[s:s + n].decode('utf-8')
                named = True
            elif tag == 1:
                if v is not None:
                    raise SprotoError('type fields are not an array')
                fields_chunk = (s, n)
        if not named or not t.name:
            raise SprotoError('a type without a name')
        if fields_chunk:
            for s, n in _elements(data, *fields_chunk):
                f = self._load_field(data, s, n, t)
                if t.fields and f.tag <= t.fields[-1].tag:
                    raise SprotoError('%s: tags not ascending' % t.name)
                if any(g.name == f.name for g in t.fields):
                    raise SprotoError('%s: field name repeated' % t.name)
                t.fields.append(f)
                t.by_tag[f.tag] = f

    def _load_field(self, data, start, size, t):
        f = Field()
        got = {}
        for tag, v, s, n in _fields(data, start, start + size):
            if tag is None:
                if v != size:
                    raise SprotoError('a field does not fill its chunk')
            elif tag == 0:
                if v is not None:
                    raise SprotoError('a field name is not a string')
                f.name = data[s:s + n].decode('utf-8')
            elif tag in (1, 2, 3, 5):
                x = _int_of(v, v, data, s, n)
                if x is None:
                    raise SprotoError('%s: bad field value' % t.name)
                got[tag] = x
            elif tag in (4, 6):
                if v is None:
                    raise SprotoError('%s: bad flag' % t.name)
                if tag == 4:
                    f.array = v != 0
                else:
                    f.map = v != 0
        if not f.name or 3 not in got or not 0 <= got[3] <= 32766:
            raise SprotoError('%s: a field without a name or tag' % t.name)
        f.tag = got[3]
        if 1 in got:
            if not 0 <= got[1] <= 3:
                raise SprotoError('%s.%s: unknown built-in type' % (t.name, f.name))
            f.type = got[1]
            extra = got.get(2, 0)
            if f.type == INTEGER:
                if not 0 <= extra <= 15:
                    raise SprotoError('%s.%s: bad fixed-point digits' % (t.name, f.name))
                f.extra, f.scale = extra, float(10 ** extra)
            elif f.type == STRING:
                if extra not in (0, 1):
                    raise SprotoError('%s.%s: bad string kind' % (t.name, f.name))
                f.extra = extra
        else:
            if 2 not in got or not 0 <= got[2] < len(self.types):
                raise SprotoError('%s.%s: type id out of range' % (t.name, f.name))
            f.type, f.subtype = STRUCT, got[2]
        if 5 in got:
            if not f.array or f.type != STRUCT or not 0 <= got[5] <= 32766:
                raise SprotoError('%s.%s: bad map key' % (t.name, f.name))
            f.key = got[5]
        elif f.map:
            raise SprotoError('%s.%s: a map without its key' % (t.name, f.name))
        return f

    def _load_protocol(self, data, start, size):
        p = Protocol()
        has_tag = False
        for tag, v, s, n in _fields(data, start, start + size):
            if tag is None:
                if v != size:
                    raise SprotoError('a protocol does not fill its chunk')
            elif tag == 0:
                if v is not None:
                    raise SprotoError('a protocol name is not a string')
                p.name = data[s:s + n].decode('utf-8')
            elif tag in (1, 2, 3):
                x = _int_of(v, v, data, s, n)
                if x is None or x < 0 or (tag != 1 and x >= len(self.types)):
                    raise SprotoError('protocol %s: bad value' % p.name)
                if tag == 1:
                    p.tag, has_tag = x, True
                elif tag == 2:
                    p.request = x
                else:
                    p.response = x
            elif tag == 4:
                if v is None:
                    raise SprotoError('protocol %s: bad confirm flag' % p.name)
                p.confirm = v != 0
        if not p.name or not has_tag:
            raise SprotoError('a protocol without a name or tag')
        return p

    # [SECTION] lookups

    def type_index(self, name):
        try:
            return self._by_name[name]
        except KeyError:
            raise SprotoError('unknown type %s' % name)

    def protocol(self, key):
        """By name: (tag, request, response); by tag: (name, request, response); None when
        unknown. request and response are type names or None."""
        p = self._proto_name.get(key) if isinstance(key, str) else self._proto_tag.get(key)
        if p is None:
            return None
        req = self.types[p.request].name if p.request >= 0 else None
        resp = self.types[p.response].name if p.response >= 0 else None
        return (p.tag if isinstance(key, str) else p.name), req, resp

    # [SECTION] encoding

    def encode(self, type_name, value):
        return self._struct(self.type_index(type_name), value, 0)

    def _fail(self, ti, f, what):
        t = self.types[ti].name
        return SprotoError('sproto_encode %s%s: %s' % (t, '.' + f.name if f else '', what))

    def _want(self, ti, f, want, got):
        return self._fail(ti, f, '%s expected, got %s' % (want, type(got).__name__))

    def _struct(self, ti, value, depth, get=None):
        if get is None:
            if not isinstance(value, dict):
                raise self._want(ti, None, 'dict', value)
            get = value.get
        if depth > MAX_DEPTH:
            raise self._fail(ti, None, 'nesting too deep (a cycle?)')
        w = _Writer()
        for f in self.types[ti].fields:
            v = get(f.name)
            if v is None:
                continue
            if f.array:
                w.chunk(f.tag, self._array(ti, f, v, depth))
            elif f.type == INTEGER:
                x = self._integer(ti, f, v)
                if 0 <= x <= 0x7FFE:
                    w.inline(f.tag, x)
                else:
                    w.chunk(f.tag, struct.pack('<i' if _I32_MIN <= x <= _I32_MAX else '<q', x))
            elif f.type == BOOLEAN:
                w.inline(f.tag, 1 if self._boolean(ti, f, v) else 0)
            elif f.type == DOUBLE:
                w.chunk(f.tag, struct.pack('<d', self._number(ti, f, v)))
            elif f.type == STRING:
                w.chunk(f.tag, self._text(ti, f, v))
            else:
                if not isinstance(v, dict):
                    raise self._want(ti, f, 'dict', v)
                w.chunk(f.tag, self._struct(f.subtype, v, depth + 1))
        return w.finish()

    def _integer(self, ti, f, v):
        if f.decimal:
            if isinstance(v, float):
                d = v
            elif isinstance(v, int):
                try:
                    d = float(v)
                except OverflowError:
                    raise self._fail(ti, f, 'integer out of range')
            else:
                raise self._want(ti, f, 'number', v)
            r = d * f.scale
            if math.isnan(r) or math.isinf(r):
                raise self._fail(ti, f, 'integer out of range')
            r = _round_away(r)
            if not (-9223372036854775808.0 <= r < 9223372036854775808.0):
                raise self._fail(ti, f, 'integer out of range')
            return int(r)
        if isinstance(v, int):
            if not _I64_MIN <= v <= _I64_MAX:
                raise self._fail(ti, f, 'integer out of range')
            return int(v)
        if isinstance(v, float):
            if math.isnan(v):
                raise self._want(ti, f, 'integer', v)
            if math.isinf(v) or not (-9223372036854775808.0 <= v < 9223372036854775808.0):
                raise self._fail(ti, f, 'integer out of range')
            if v != math.floor(v):
                raise self._want(ti, f, 'integer', v)
            return int(v)
        raise self._want(ti, f, 'integer', v)

    def _number(self, ti, f, v):
        if isinstance(v, float):
            return v
        if isinstance(v, int):
            try:
                return float(v)
            except OverflowError:
                raise self._fail(ti, f, 'number out of range')
        raise self._want(ti, f, 'float', v)

    def _boolean(self, ti, f, v):
        if isinstance(v, int):   # bool too
            return v != 0
        raise self._want(ti, f, 'bool', v)

    def _text(self, ti, f, v):
        if isinstance(v, str):
            if f.binary:
                raise self._want(ti, f, 'bytes', v)
            try:
                return v.encode('utf-8')
            except UnicodeEncodeError:
                raise self._fail(ti, f, 'text not encodable as UTF-8')
        if isinstance(v, bytes):
            return v
        if f.binary and isinstance(v, (bytearray, memoryview)):
            return bytes(v)
        raise self._want(ti, f, 'bytes' if f.binary else 'str', v)

    def _array(self, ti, f, v, depth):
        if f.type == STRUCT and f.key >= 0 and isinstance(v, dict):
            return self._map(ti, f, v, depth)
        if f.map:
            raise self._want(ti, f, 'dict', v)
        if not isinstance(v, (list, tuple)):
            raise self._want(ti, f, 'list', v)
        if not v:
            return b''
        if f.type == INTEGER:
            xs = []
            for x in v:
                if x is None:
                    raise self._want(ti, f, 'integer', x)
                xs.append(self._integer(ti, f, x))
            if all(_I32_MIN <= x <= _I32_MAX for x in xs):
                return b'\x04' + struct.pack('<%di' % len(xs), *xs)
            return b'\x08' + struct.pack('<%dq' % len(xs), *xs)
        if f.type == BOOLEAN:
            return bytes(1 if self._boolean(ti, f, x) else 0 for x in v)
        if f.type == DOUBLE:
            return b'\x08' + struct.pack('<%dd' % len(v), *[self._number(ti, f, x) for x in v])
        out = bytearray()
        for x in v:
            if f.type == STRING:
                b = self._text(ti, f, x)
            else:
                if not isinstance(x, dict):
                    raise self._want(ti, f, 'dict', x)
                b = self._struct(f.subtype, x, depth + 1)
            out += struct.pack('<I', len(b))
            out += b
        return bytes(out)

    def _map(self, ti, f, d, depth):
        sub = self.types[f.subtype]
        key_field = sub.by_tag[f.key]
        out = bytearray()
        for k, v in list(d.items()):
            if f.map:
                if v is None:
                    raise self._fail(ti, f, 'a map entry without its value')
                pair = {sub.fields[0].name: k, sub.fields[1].name: v}
                b = self._struct(f.subtype, None, depth + 1, pair.get)
            else:
                if not isinstance(v, dict):
                    raise self._want(ti, f, 'dict', v)
                own = v.get(key_field.name)
                if own is not None and own is not k and own != k:
                    raise self._fail(ti, f, "a map key differs from its element's key field")
                elem = v
                b = self._struct(f.subtype, None, depth + 1,
                                 lambda name, elem=elem, k=k: k if name == key_field.name else elem.get(name))
            out += struct.pack('<I', len(b))
            out += b
        return bytes(out)

    # [SECTION] decoding

    def decode(self, type_name, data):
        """(dict, bytes used); bytes after the message are left unread."""
        data = bytes(data)
        return self._decode(self.type_index(type_name), data, 0, len(data), 0)

    def _bad(self, ti, f, what):
        t = self.types[ti].name
        return SprotoError('sproto_decode %s%s: %s' % (t, '.' + f.name if f else '', what))

    def _decode(self, ti, data, start, end, depth):
        t = self.types[ti]
        if depth > MAX_DEPTH:
            raise self._bad(ti, None, 'nesting too deep')
        out = {}
        try:
            for tag, v, s, n in _fields(data, start, end):
                if tag is None:
                    return out, v
                f = t.by_tag.get(tag)
                if f is None:
                    continue   # a newer peer's field
                out[f.name] = self._inline(ti, f, v) if v is not None else self._chunk(ti, f, data, s, n, depth)
        except SprotoError as e:
            if str(e).startswith('sproto_decode '):
                raise
            raise self._bad(ti, None, str(e))
        raise AssertionError('unreachable')

    def _inline(self, ti, f, v):
        if f.array:
            raise self._bad(ti, f, 'an array written as an inline value')
        if f.type == INTEGER:
            return v / f.scale if f.decimal else v
        if f.type == BOOLEAN:
            return v != 0
        raise self._bad(ti, f, 'an inline value for a field that needs data')

    def _utf8(self, ti, f, b):
        if f.binary:
            return b
        try:
            return b.decode('utf-8')
        except UnicodeDecodeError:
            raise self._bad(ti, f, 'text is not UTF-8')

    def _nested(self, ti, f, data, s, n, depth):
        value, used = self._decode(f.subtype, data, s, s + n, depth + 1)
        if used != n:
            raise self._bad(ti, f, 'a nested struct does not fill its chunk')
        return value

    def _chunk(self, ti, f, data, s, n, depth):
        if f.array:
            return self._array_value(ti, f, data, s, n, depth)
        if f.type == INTEGER:
            x = _int_of(None, None, data, s, n)
            if x is None:
                raise self._bad(ti, f, 'an integer of neither 4 nor 8 bytes')
            return x / f.scale if f.decimal else x
        if f.type == DOUBLE:
            if n != 8:
                raise self._bad(ti, f, 'a double of other than 8 bytes')
            return struct.unpack_from('<d', data, s)[0]
        if f.type == BOOLEAN:
            raise self._bad(ti, f, 'a boolean written as data')
        if f.type == STRING:
            return self._utf8(ti, f, data[s:s + n])
        return self._nested(ti, f, data, s, n, depth)

    def _array_value(self, ti, f, data, s, n, depth):
        as_map = f.type == STRUCT and f.key >= 0
        if n == 0:
            return {} if as_map else []
        if f.type == INTEGER:
            w = data[s]
            if w not in (4, 8) or (n - 1) % w:
                raise self._bad(ti, f, 'bad integer array')
            xs = struct.unpack_from('<%d%s' % ((n - 1) // w, 'i' if w == 4 else 'q'), data, s + 1)
            return [x / f.scale for x in xs] if f.decimal else list(xs)
        if f.type == BOOLEAN:
            return [b != 0 for b in data[s:s + n]]
        if f.type == DOUBLE:
            if data[s] != 8 or (n - 1) % 8:
                raise self._bad(ti, f, 'bad double array')
            return list(struct.unpack_from('<%dd' % ((n - 1) // 8), data, s + 1))
        try:
            elems = list(_elements(data, s, n))
        except SprotoError as e:
            raise self._bad(ti, f, str(e))
        if f.type == STRING:
            return [self._utf8(ti, f, data[a:a + m]) for a, m in elems]
        values = [self._nested(ti, f, data, a, m, depth) for a, m in elems]
        if not as_map:
            return values
        sub = self.types[f.subtype]
        key_name = sub.by_tag[f.key].name
        value_name = sub.fields[1].name if f.map else None
        out = {}
        for v in values:
            if key_name not in v:
                raise self._bad(ti, f, 'a map entry without its key')
            if f.map and value_name not in v:
                raise self._bad(ti, f, 'a map entry without its value')
            try:
                out[v[key_name]] = v[value_name] if f.map else v
            except TypeError:
                raise self._bad(ti, f, 'a map key that cannot be a dict key')
        return out


# [SECTION] zero packing

def pack(src):
    """Zero-packs src: 8-byte groups (the last padded with zeros) as a header byte and the non-zero
    bytes; runs of dense groups raw after 0xFF and a count."""
    src = bytes(src)
    n = len(src)
    out = bytearray()
    run = [0, 0]   # input offset and group count of the open run

    def close_run(src_end):
        start, groups = run
        if groups:
            out.append(0xFF)
            out.append(groups - 1)
            out.extend(src[start:src_end])
            out.extend(bytes(groups * 8 - (src_end - start)))
            run[1] = 0

    for i in range(0, n, 8):
        group = src[i:i + 8]
        size = len(group)
        if size < 8:
            group = group + bytes(8 - size)
        nonzero = 8 - group.count(0)
        if run[1] and nonzero >= 6:
            run[1] += 1
            if run[1] == 256:
                close_run(i + size)
            continue
        close_run(i)
        if nonzero == 8:
            run[0], run[1] = i, 1
            continue
        header = 0
        for b in range(8):
            if group[b]:
                header |= 1 << b
        out.append(header)
        out.extend(b for b in group if b)
    close_run(n)
    return bytes(out)


def unpack(src):
    """Expands zero-packed data; SprotoError on a malformed stream."""
    src = bytes(src)
    out = bytearray()
    i, n = 0, len(src)
    while i < n:
        header = src[i]
        i += 1
        if header == 0xFF:
            if i >= n:
                raise SprotoError('Invalid unpack stream')
            size = (src[i] + 1) * 8
            i += 1
            if n - i < size:
                raise SprotoError('Invalid unpack stream')
            out += src[i:i + size]
            i += size
        else:
            for b in range(8):
                if header & (1 << b):
                    if i >= n:
                        raise SprotoError('Invalid unpack stream')
                    out.append(src[i])
                    i += 1
                else:
                    out.append(0)
    return bytes(out)
