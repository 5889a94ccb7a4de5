#!/usr/bin/env python3
"""modelgen: writes the demo's low-poly characters as glTF 2.0 (JSON + one binary buffer each).

    modelgen.py OUTDIR

Writes into OUTDIR:
  hero.gltf/.bin/.png        rigged humanoid (14 joints), clips "idle", "walk", "run";
                             two materials ("body" textured, "hair" plain colour)
  hero.gltf.pal, hero.gltf_p.png   its palette (three regions) and region mask
  follower.gltf/.bin/.png    a smaller humanoid with the same skeleton and clips
  monster.gltf/.bin/.png     a squat horned monster (own skeleton), clips "idle", "walk", "hit"
                             (the blow lands at 0.2 s: the recoil's peak) and "death" (it topples
                             onto its side and lies still from 1.0 s)
  crate.gltf/.bin/.png       one static textured box (no skin)
  manybones.gltf/.bin        a chain of 80 joints, more than the skinning shader takes
  noibm.gltf/.bin, noibm.glb a two-joint bar whose skin has no inverse bind matrices (identity)
  fewibm.gltf/.bin           the same bar with fewer inverse bind matrices than joints (damaged)

Units are the game's pixels: the hero is 90 units tall, Y is up, it faces +Z. Only the Python
standard library is used, so the build can run this on any machine.
"""
import json
import math
import os
import struct
import sys
import zlib


# ---------------------------------------------------------------------------------------------
# small maths

def quat_axis(axis, deg):
    a = math.radians(deg) * 0.5
    s = math.sin(a)
    x, y, z = axis
    return (x * s, y * s, z * s, math.cos(a))


def quat_mul(a, b):
    ax, ay, az, aw = a
    bx, by, bz, bw = b
    return (aw * bx + ax * bw + ay * bz - az * by,
            aw * by - ax * bz + ay * bw + az * bx,
            aw * bz + ax * by - ay * bx + az * bw,
            aw * bw - ax * bx - ay * by - az * bz)


# ---------------------------------------------------------------------------------------------
# PNG

def write_png(path, w, h, pixel):
    raw = bytearray()
    for y in range(h):
        raw.append(0)
        for x in range(w):
            raw.extend(pixel(x, y))

    def chunk(tag, data):
        c = struct.pack(">I", len(data)) + tag + data
        return c + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


# ---------------------------------------------------------------------------------------------
# texture atlas: 64 x 64, four 32 x 32 cells (rows from the top): skin | shirt / trousers | shoes

CELLS = {"skin": (0, 0), "shirt": (32, 0), "trousers": (0, 32), "shoes": (32, 32)}


def cell_uv(cell, u, v):
    """u, v in 0..1 within a cell -> atlas uv (glTF: v down from the top)."""
    cx, cy = CELLS[cell]
    return ((cx + 1 + u * 30) / 64.0, (cy + 1 + v * 30) / 64.0)


def atlas_pixel(palette):
    def pixel(x, y):
        for name, (cx, cy) in CELLS.items():
            if cx <= x < cx + 32 and cy <= y < cy + 32:
                r, g, b = palette[name]
                lx, ly = x - cx, y - cy
                # a little texture so that the mapping shows: a darker stripe and a light seam
                if name == "shirt" and 14 <= lx <= 17:
                    r, g, b = r * 0.7, g * 0.7, b * 0.7
                if name == "trousers" and ly % 8 == 0:
                    r, g, b = r * 0.8, g * 0.8, b * 0.8
                if name == "skin" and ly in (10, 11) and lx in (9, 10, 21, 22):
                    r, g, b = 20, 20, 30      # eyes on the face cell
                return (int(r), int(g), int(b), 255)
        return (255, 0, 255, 255)
    return pixel


def mask_pixel(x, y):
    """Region mask: red = region 1 (shirt), green = region 2 (trousers), blue = region 3 (shoes)."""
    if x >= 32 and y < 32:
        return (255, 0, 0, 255)
    if x < 32 and y >= 32:
        return (0, 255, 0, 255)
    if x >= 32 and y >= 32:
        return (0, 0, 255, 255)
    return (0, 0, 0, 255)


# ---------------------------------------------------------------------------------------------
# geometry: boxes with flat normals; each corner carries its own joint weights

class Mesh:
    def __init__(self):
        self.pos, self.nrm, self.uv, self.jnt, self.wgt, self.idx = [], [], [], [], [], []

    def box(self, lo, hi, cell, weight_of):
        """Axis-aligned box lo..hi; weight_of(corner) -> [(joint, weight)...] (at most 4)."""
        x0, y0, z0 = lo
        x1, y1, z1 = hi
        faces = [  # normal, four corners counter-clockwise seen from outside
            ((0, 0, 1), [(x0, y0, z1), (x1, y0, z1), (x1, y1, z1), (x0, y1, z1)]),
            ((0, 0, -1), [(x1, y0, z0), (x0, y0, z0), (x0, y1, z0), (x1, y1, z0)]),
            ((1, 0, 0), [(x1, y0, z1), (x1, y0, z0), (x1, y1, z0), (x1, y1, z1)]),
            ((-1, 0, 0), [(x0, y0, z0), (x0, y0, z1), (x0, y1, z1), (x0, y1, z0)]),
            ((0, 1, 0), [(x0, y1, z1), (x1, y1, z1), (x1, y1, z0), (x0, y1, z0)]),
            ((0, -1, 0), [(x0, y0, z0), (x1, y0, z0), (x1, y0, z1), (x0, y0, z1)]),
        ]
        uvs = [(0, 1), (1, 1), (1, 0), (0, 0)]
        for n, corners in faces:
            base = len(self.pos)
            for c, (u, v) in zip(corners, uvs):
                self.pos.append(c)
                self.nrm.append(n)
                self.uv.append(cell_uv(cell, u, v))
                w = weight_of(c)[:4]
                js = [j for j, _ in w] + [0] * (4 - len(w))
                ws = [x for _, x in w] + [0.0] * (4 - len(w))
                total = sum(ws)
                self.jnt.append(js)
                self.wgt.append([x / total for x in ws])
            self.idx += [base, base + 1, base + 2, base, base + 2, base + 3]


def rigid(j):
    return lambda c: [(j, 1.0)]


def blend_y(j, other, y_blend, y_rigid):
    """A limb box: corners at the y_blend end (the joint) share j and other half and half, so the
    joint bends smoothly; corners at the y_rigid end follow j alone."""
    def w(c):
        return [(j, 0.5), (other, 0.5)] if abs(c[1] - y_blend) < abs(c[1] - y_rigid) else [(j, 1.0)]
    return w


# ---------------------------------------------------------------------------------------------
# glTF writer

class Gltf:
    def __init__(self, name):
        self.name = name
        self.bin = bytearray()
        self.doc = {"asset": {"version": "2.0", "generator": "libgame modelgen"},
                    "buffers": [], "bufferViews": [], "accessors": [], "nodes": [], "meshes": [],
                    "scenes": [{"nodes": []}], "scene": 0}

    def _view(self, data, target=None):
        while len(self.bin) % 4:
            self.bin.append(0)
        view = {"buffer": 0, "byteOffset": len(self.bin), "byteLength": len(data)}
        if target:
            view["target"] = target
        self.bin.extend(data)
        self.doc["bufferViews"].append(view)
        return len(self.doc["bufferViews"]) - 1

    def accessor(self, values, ctype, typ, target=None, minmax=False):
        fmt = {5126: "f", 5123: "H", 5121: "B"}[ctype]
        flat = [v for item in values for v in (item if isinstance(item, (list, tuple)) else [item])]
        data = struct.pack("<%d%s" % (len(flat), fmt), *flat)
        acc = {"bufferView": self._view(data, target), "componentType": ctype, "count": len(values), "type": typ}
        if minmax:
            n = len(values[0]) if isinstance(values[0], (list, tuple)) else 1
            cols = [[(v[i] if n > 1 else v) for v in values] for i in range(n)]
            acc["min"] = [min(c) for c in cols]
            acc["max"] = [max(c) for c in cols]
        self.doc["accessors"].append(acc)
        return len(self.doc["accessors"]) - 1

    def primitive(self, mesh, material, skinned=True):
        attrs = {
            "POSITION": self.accessor(mesh.pos, 5126, "VEC3", 34962, minmax=True),
            "NORMAL": self.accessor(mesh.nrm, 5126, "VEC3", 34962),
            "TEXCOORD_0": self.accessor(mesh.uv, 5126, "VEC2", 34962),
        }
        if skinned:
            attrs["JOINTS_0"] = self.accessor(mesh.jnt, 5123, "VEC4", 34962)
            attrs["WEIGHTS_0"] = self.accessor(mesh.wgt, 5126, "VEC4", 34962)
        return {"attributes": attrs, "indices": self.accessor(mesh.idx, 5123, "SCALAR", 34963), "material": material}

    def node(self, **kw):
        self.doc["nodes"].append(kw)
        return len(self.doc["nodes"]) - 1

    def save(self, outdir):
        self.doc["buffers"] = [{"byteLength": len(self.bin), "uri": self.name + ".bin"}]
        with open(os.path.join(outdir, self.name + ".bin"), "wb") as f:
            f.write(self.bin)
        with open(os.path.join(outdir, self.name + ".gltf"), "w") as f:
            json.dump(self.doc, f, indent=1)

    def save_glb(self, outdir):
        """The same model as one binary file: header, JSON chunk, BIN chunk (both 4-byte padded)."""
        self.doc["buffers"] = [{"byteLength": len(self.bin)}]
        text = json.dumps(self.doc).encode()
        text += b" " * (-len(text) % 4)
        body = bytes(self.bin) + b"\0" * (-len(self.bin) % 4)
        chunks = struct.pack("<II", len(text), 0x4E4F534A) + text + struct.pack("<II", len(body), 0x004E4942) + body
        with open(os.path.join(outdir, self.name + ".glb"), "wb") as f:
            f.write(struct.pack("<III", 0x46546C67, 2, 12 + len(chunks)) + chunks)


def textured_material(name, image_index):
    return {"name": name, "pbrMetallicRoughness": {"baseColorTexture": {"index": image_index},
                                                   "metallicFactor": 0.0, "roughnessFactor": 1.0}}


def colour_material(name, rgba):
    return {"name": name, "pbrMetallicRoughness": {"baseColorFactor": list(rgba), "metallicFactor": 0.0,
                                                   "roughnessFactor": 1.0}}


# ---------------------------------------------------------------------------------------------
# skeletons and clips

def add_skeleton(g, joints):
    """joints: [(name, parent index or None, world rest position)] -> node indices (joint order)."""
    nodes = []
    for name, parent, pos in joints:
        local = pos if parent is None else tuple(p - q for p, q in zip(pos, joints[parent][2]))
        nodes.append(g.node(name=name, translation=list(local)))
    for i, (_, parent, _) in enumerate(joints):
        if parent is not None:
            g.doc["nodes"][nodes[parent]].setdefault("children", []).append(nodes[i])
    return nodes


def add_skin(g, joints, joint_nodes):
    ibm = []
    for _, _, (x, y, z) in joints:
        ibm.append([1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -x, -y, -z, 1])
    acc = g.accessor(ibm, 5126, "MAT4")
    g.doc.setdefault("skins", []).append({"joints": joint_nodes, "inverseBindMatrices": acc,
                                          "skeleton": joint_nodes[0]})
    return len(g.doc["skins"]) - 1


def add_clip(g, name, duration, fps, channels):
    """channels: {(node, path): f(t) -> value tuple}; sampled at fps, last key at duration."""
    n = int(round(duration * fps))
    times = [i / fps for i in range(n + 1)]
    anim = {"name": name, "samplers": [], "channels": []}
    tacc = g.accessor(times, 5126, "SCALAR", minmax=True)
    for (node, path), f in channels.items():
        vals = [f(t) for t in times]
        vacc = g.accessor(vals, 5126, "VEC4" if path == "rotation" else "VEC3")
        anim["samplers"].append({"input": tacc, "output": vacc, "interpolation": "LINEAR"})
        anim["channels"].append({"sampler": len(anim["samplers"]) - 1, "target": {"node": node, "path": path}})
    g.doc.setdefault("animations", []).append(anim)


X = (1, 0, 0)
Z = (0, 0, 1)


def humanoid(name, outdir, scale, colours, hair_rgba):
    s = scale
    J = [  # name, parent, world rest position
        ("hips", None, (0, 45 * s, 0)), ("spine", 0, (0, 58 * s, 0)), ("chest", 1, (0, 70 * s, 0)),
        ("head", 2, (0, 80 * s, 0)),
        ("upperarm_l", 2, (13 * s, 77 * s, 0)), ("forearm_l", 4, (13 * s, 62 * s, 0)), ("hand_l", 5, (13 * s, 50 * s, 0)),
        ("upperarm_r", 2, (-13 * s, 77 * s, 0)), ("forearm_r", 7, (-13 * s, 62 * s, 0)), ("hand_r", 8, (-13 * s, 50 * s, 0)),
        ("thigh_l", 0, (6 * s, 44 * s, 0)), ("shin_l", 10, (6 * s, 24 * s, 0)),
        ("thigh_r", 0, (-6 * s, 44 * s, 0)), ("shin_r", 12, (-6 * s, 24 * s, 0)),
    ]
    body, hair = Mesh(), Mesh()
    body.box((-9 * s, 44 * s, -5 * s), (9 * s, 58 * s, 5 * s), "shirt", blend_y(0, 1, 58 * s, 44 * s))
    body.box((-10 * s, 58 * s, -6 * s), (10 * s, 78 * s, 6 * s), "shirt", blend_y(2, 1, 58 * s, 78 * s))
    body.box((-6 * s, 79 * s, -6 * s), (6 * s, 91 * s, 6 * s), "skin", rigid(3))
    for side, sx, ua, fa, ha in (("l", 1, 4, 5, 6), ("r", -1, 7, 8, 9)):
        x0, x1 = sorted((sx * 10 * s, sx * 16 * s))
        body.box((x0, 62 * s, -3 * s), (x1, 78 * s, 3 * s), "shirt", rigid(ua))
        body.box((x0, 50 * s, -3 * s), (x1, 62 * s, 3 * s), "shirt", blend_y(fa, ua, 62 * s, 50 * s))
        body.box((x0, 44 * s, -3 * s), (x1, 50 * s, 3 * s), "skin", rigid(ha))
    for sx, th, sh in ((1, 10, 11), (-1, 12, 13)):
        x0, x1 = sorted((sx * 1 * s, sx * 9 * s))
        body.box((x0, 24 * s, -4 * s), (x1, 44 * s, 4 * s), "trousers", rigid(th))
        body.box((x0, 4 * s, -4 * s), (x1, 24 * s, 4 * s), "trousers", blend_y(sh, th, 24 * s, 4 * s))
        body.box((x0, 0, -4 * s), (x1, 4 * s, 7 * s), "shoes", rigid(sh))
    hair.box((-7 * s, 89 * s, -7 * s), (7 * s, 94 * s, 7 * s), "skin", rigid(3))
    hair.box((-7 * s, 80 * s, -7 * s), (7 * s, 89 * s, -5 * s), "skin", rigid(3))

    g = Gltf(name)
    g.doc["images"] = [{"uri": name + ".png"}]
    g.doc["samplers"] = [{"magFilter": 9728, "minFilter": 9728}]
    g.doc["textures"] = [{"source": 0, "sampler": 0}]
    g.doc["materials"] = [textured_material("body", 0), colour_material("hair", hair_rgba)]
    g.doc["meshes"] = [{"name": name + "_mesh", "primitives": [g.primitive(body, 0), g.primitive(hair, 1)]}]
    jn = add_skeleton(g, J)
    skin = add_skin(g, J, jn)
    mesh_node = g.node(name="body", mesh=0, skin=skin)
    root = g.node(name=name, children=[mesh_node, jn[0]])
    g.doc["scenes"][0]["nodes"] = [root]

    rest = {i: tuple(p - q for p, q in zip(J[i][2], J[J[i][1]][2])) if J[i][1] is not None else J[i][2]
            for i in range(len(J))}

    def rot(axis, amp, phase=0.0, period=1.0, bias=0.0):
        return lambda t: quat_axis(axis, bias + amp * math.sin(2 * math.pi * (t / period) + phase))

    def bob(amp, period):
        return lambda t: (rest[0][0], rest[0][1] + amp * abs(math.sin(2 * math.pi * t / period)), rest[0][2])

    add_clip(g, "idle", 2.0, 10, {
        (jn[2], "rotation"): rot(X, 3, period=2.0),
        (jn[3], "rotation"): rot(Z, 4, period=2.0),
        (jn[4], "rotation"): rot(Z, 4, period=2.0, bias=6),
        (jn[7], "rotation"): rot(Z, -4, period=2.0, bias=-6),
    })
    for clip, period, leg, arm, knee, lean, lift in (("walk", 1.0, 28, 22, 30, 4, 1.5 * s),
                                                     ("run", 0.6, 48, 45, 60, 14, 4 * s)):
        add_clip(g, clip, period, 20, {
            (jn[0], "translation"): bob(lift, period),
            (jn[1], "rotation"): rot(X, 0, bias=lean),
            (jn[10], "rotation"): rot(X, leg, 0.0, period),
            (jn[12], "rotation"): rot(X, leg, math.pi, period),
            (jn[11], "rotation"): (lambda ph: lambda t: quat_axis(X, -knee * max(0.0, math.sin(2 * math.pi * t / period + ph))))(0.5),
            (jn[13], "rotation"): (lambda ph: lambda t: quat_axis(X, -knee * max(0.0, math.sin(2 * math.pi * t / period + ph))))(0.5 + math.pi),
            (jn[4], "rotation"): rot(X, arm, math.pi, period),
            (jn[7], "rotation"): rot(X, arm, 0.0, period),
            (jn[5], "rotation"): rot(X, 0, bias=-arm * 0.8),
            (jn[8], "rotation"): rot(X, 0, bias=-arm * 0.8),
        })
    g.save(outdir)
    write_png(os.path.join(outdir, name + ".png"), 64, 64, atlas_pixel(colours))
    return J


HIT_PEAK = 0.2        # seconds into "hit": frame 6 at 30 frames a second
HIT_LENGTH = 0.6
DEATH_FALL = 1.0      # seconds of "death" until the monster lies on its side
DEATH_LENGTH = 1.2


def monster(outdir):
    J = [("root", None, (0, 30, 0)), ("body", 0, (0, 40, 0)), ("head", 1, (0, 62, 6)),
         ("leg_l", 0, (12, 28, 0)), ("leg_r", 0, (-12, 28, 0)),
         ("arm_l", 1, (22, 50, 0)), ("arm_r", 1, (-22, 50, 0))]
    m = Mesh()
    m.box((-20, 26, -14), (20, 58, 14), "shirt", blend_y(0, 1, 58, 26))
    m.box((-12, 58, -8), (12, 74, 16), "skin", rigid(2))
    m.box((-12, 74, 0), (-8, 86, 4), "shoes", rigid(2))
    m.box((8, 74, 0), (12, 86, 4), "shoes", rigid(2))
    for sx, leg, arm in ((1, 3, 5), (-1, 4, 6)):
        x0, x1 = sorted((sx * 6, sx * 18))
        m.box((x0, 0, -7), (x1, 28, 7), "trousers", blend_y(leg, 0, 28, 0))
        a0, a1 = sorted((sx * 20, sx * 30))
        m.box((a0, 24, -5), (a1, 54, 5), "skin", rigid(arm))
    g = Gltf("monster")
    g.doc["images"] = [{"uri": "monster.png"}]
    g.doc["textures"] = [{"source": 0}]
    g.doc["materials"] = [textured_material("monster", 0)]
    g.doc["meshes"] = [{"name": "monster_mesh", "primitives": [g.primitive(m, 0)]}]
    jn = add_skeleton(g, J)
    skin = add_skin(g, J, jn)
    root = g.node(name="monster", children=[g.node(name="hide", mesh=0, skin=skin), jn[0]])
    g.doc["scenes"][0]["nodes"] = [root]
    sway = lambda axis, amp, ph, per: (lambda t: quat_axis(axis, amp * math.sin(2 * math.pi * t / per + ph)))
    add_clip(g, "idle", 1.6, 10, {(jn[1], "rotation"): sway(Z, 5, 0, 1.6), (jn[2], "rotation"): sway(X, 6, 1, 1.6)})
    add_clip(g, "walk", 1.2, 20, {(jn[3], "rotation"): sway(X, 25, 0, 1.2), (jn[4], "rotation"): sway(X, 25, math.pi, 1.2),
                                  (jn[5], "rotation"): sway(X, 20, math.pi, 1.2), (jn[6], "rotation"): sway(X, 20, 0, 1.2),
                                  (jn[1], "rotation"): sway(Z, 6, 0, 1.2)})
    # hit: a jolt that peaks at HIT_PEAK (the frame games hang the blow's effects on), then eases
    # back to the rest pose; death: the monster keels over onto its side and stays down.
    hit = lambda t: max(0.0, t / HIT_PEAK if t < HIT_PEAK else 1 - (t - HIT_PEAK) / (HIT_LENGTH - HIT_PEAK))
    fall = lambda t: min(1.0, t / DEATH_FALL) ** 2
    jolt = lambda joint, axis, deg: ((jn[joint], "rotation"), lambda t: quat_axis(axis, deg * hit(t)))
    add_clip(g, "hit", HIT_LENGTH, 20, dict([
        jolt(1, X, -20), jolt(2, X, -25), jolt(5, Z, 50), jolt(6, Z, -50),
        ((jn[0], "translation"), lambda t: (0, 30 - 4 * hit(t), 0))]))
    add_clip(g, "death", DEATH_LENGTH, 20, {
        (jn[0], "rotation"): lambda t: quat_axis(Z, -90 * fall(t)),
        (jn[0], "translation"): lambda t: (0, 30 - 10 * fall(t), 0),
        (jn[2], "rotation"): lambda t: quat_axis(X, 30 * fall(t)),
        (jn[5], "rotation"): lambda t: quat_axis(Z, 70 * fall(t)),
    })
    g.save(outdir)
    write_png(os.path.join(outdir, "monster.png"), 64, 64,
              atlas_pixel({"skin": (180, 100, 70), "shirt": (130, 70, 50), "trousers": (90, 50, 40), "shoes": (230, 220, 200)}))


def crate(outdir):
    m = Mesh()
    m.box((-20, -20, -20), (20, 20, 20), "shirt", rigid(0))
    g = Gltf("crate")
    g.doc["images"] = [{"uri": "crate.png"}]
    g.doc["textures"] = [{"source": 0}]
    g.doc["materials"] = [textured_material("crate", 0)]
    g.doc["meshes"] = [{"name": "crate", "primitives": [g.primitive(m, 0, skinned=False)]}]
    g.doc["scenes"][0]["nodes"] = [g.node(name="crate", mesh=0)]
    g.save(outdir)

    def px(x, y):
        edge = x < 4 or y < 4 or x >= 60 or y >= 60 or abs(x - y) < 3
        return (120, 80, 40, 255) if edge else (200, 150, 80, 255)
    write_png(os.path.join(outdir, "crate.png"), 64, 64, px)


def many_bones(outdir, count=80):
    J = [("b%d" % i, None if i == 0 else i - 1, (0, i * 1.0, 0)) for i in range(count)]
    m = Mesh()
    for i in range(count):   # every joint moves a box, so none is dropped as unused
        m.box((-2, i, -2), (2, i + 1, 2), "shirt", rigid(i))
    g = Gltf("manybones")
    g.doc["materials"] = [colour_material("plain", (1, 1, 1, 1))]
    g.doc["meshes"] = [{"name": "chain", "primitives": [g.primitive(m, 0)]}]
    jn = add_skeleton(g, J)
    skin = add_skin(g, J, jn)
    g.doc["scenes"][0]["nodes"] = [g.node(name="chain", children=[g.node(name="m", mesh=0, skin=skin), jn[0]])]
    g.save(outdir)


def two_bones(outdir):
    """A bar of two joints whose skin leaves out the optional inverse bind matrices (identity, the
    glTF default), as noibm.gltf and noibm.glb; and fewibm.gltf, whose skin has fewer matrices than
    joints (a damaged file)."""
    J = [("root", None, (0, 0, 0)), ("tip", 0, (0, 10, 0))]
    m = Mesh()
    m.box((-2, 0, -2), (2, 5, 2), "shirt", rigid(0))
    m.box((-2, 5, -2), (2, 10, 2), "shirt", rigid(1))
    for name in ("noibm", "fewibm"):
        g = Gltf(name)
        g.doc["materials"] = [colour_material("plain", (1, 1, 1, 1))]
        g.doc["meshes"] = [{"name": "bar", "primitives": [g.primitive(m, 0)]}]
        jn = add_skeleton(g, J)
        skin = add_skin(g, J, jn)
        if name == "noibm":
            del g.doc["skins"][skin]["inverseBindMatrices"]
        else:
            g.doc["accessors"][g.doc["skins"][skin]["inverseBindMatrices"]]["count"] = 1
        g.doc["scenes"][0]["nodes"] = [g.node(name="bar", children=[g.node(name="m", mesh=0, skin=skin), jn[0]])]
        g.save(outdir)
        if name == "noibm":
            g.save_glb(outdir)


def palette(path, regions):
    lines = ['<?xml version="1.0" encoding="utf-8"?>', "<palette>"]
    for r, colours in enumerate(regions, 1):
        lines.append("  <region%d>" % r)
        for cid, m in colours:
            lines.append('    <color id="%d" value="%s"/>' % (cid, ",".join("%g" % v for v in m)))
        lines.append("  </region%d>" % r)
    lines.append("</palette>")
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")


def main():
    if len(sys.argv) != 2:
        sys.stderr.write("usage: modelgen.py OUTDIR\n")
        return 2
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    humanoid("hero", out, 1.0, {"skin": (235, 190, 150), "shirt": (200, 40, 40), "trousers": (50, 70, 160),
                                "shoes": (70, 45, 30)}, (0.25, 0.15, 0.08, 1))
    humanoid("follower", out, 0.8, {"skin": (225, 180, 140), "shirt": (40, 160, 90), "trousers": (90, 80, 60),
                                    "shoes": (40, 40, 40)}, (0.9, 0.8, 0.3, 1))
    monster(out)
    crate(out)
    many_bones(out)
    two_bones(out)
    write_png(os.path.join(out, "hero.gltf_p.png"), 64, 64, mask_pixel)
    ident = (1, 0, 0, 0, 1, 0, 0, 0, 1)
    swap_rb = (0, 0, 1, 0, 1, 0, 1, 0, 0)        # red <-> blue
    to_green = (0, 1, 0, 1, 0, 0, 0, 0, 1)      # red <-> green
    grey = (0.33, 0.33, 0.33, 0.33, 0.33, 0.33, 0.33, 0.33, 0.33)
    dark = (0.4, 0, 0, 0, 0.4, 0, 0, 0, 0.4)
    palette(os.path.join(out, "hero.gltf.pal"), [
        [(0, ident), (1, swap_rb), (2, to_green), (3, grey)],
        [(0, ident), (1, swap_rb), (2, dark)],
        [(0, ident), (1, grey), (2, dark)],
    ])
    return 0


if __name__ == "__main__":
    sys.exit(main())
