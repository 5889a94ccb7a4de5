// GltfCheck: skins, animations and the node graph checked (skins mended) before the importer sees
// a glTF 2.0 file.
//
// [SECTION] helpers: bytes, base64, appended elements
// [SECTION] the checks
// [SECTION] reading and writing the document
// [SECTION] the check
#include "3d/GltfCheck.h"

#include <json/json.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>

namespace engine::gltf {

// ---------------------------------------------------------------------------------------------
// [SECTION] helpers: bytes, base64, appended elements

namespace {

constexpr uint32_t kGlbMagic = 0x46546C67;   // "glTF"
constexpr uint32_t kChunkJson = 0x4E4F534A;  // "JSON"
constexpr Json::ArrayIndex kMaxJoints = 65536;
constexpr size_t kMaxZeroBytes = 16 << 20;

uint32_t readU32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24; }
void putU32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = (uint8_t)(v >> (8 * i));
}

std::string base64(const std::string& bytes) {
    static const char* k = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (size_t i = 0; i < bytes.size(); i += 3) {
        uint32_t v = (uint8_t)bytes[i] << 16;
        if (i + 1 < bytes.size()) v |= (uint8_t)bytes[i + 1] << 8;
        if (i + 2 < bytes.size()) v |= (uint8_t)bytes[i + 2];
        out += k[v >> 18 & 63];
        out += k[v >> 12 & 63];
        out += i + 1 < bytes.size() ? k[v >> 6 & 63] : '=';
        out += i + 2 < bytes.size() ? k[v & 63] : '=';
    }
    return out;
}

// Appends to root[name] (made an array when absent) and gives the new element's index.
Json::ArrayIndex append(Json::Value& root, const char* name, Json::Value v) {
    Json::Value& list = root[name];
    if (!list.isArray()) list = Json::Value(Json::arrayValue);
    list.append(std::move(v));
    return list.size() - 1;
}

// A buffer view over `bytes`, in a buffer of its own (a data URI).
Json::ArrayIndex embeddedView(Json::Value& root, const std::string& bytes) {
    Json::Value buffer(Json::objectValue);
    buffer["byteLength"] = (Json::UInt)bytes.size();
    buffer["uri"] = "data:application/octet-stream;base64," + base64(bytes);
    Json::Value view(Json::objectValue);
    view["buffer"] = append(root, "buffers", buffer);
    view["byteLength"] = (Json::UInt)bytes.size();
    return append(root, "bufferViews", view);
}

// An accessor of `joints` identity matrices.
Json::ArrayIndex identityMatrices(Json::Value& root, Json::ArrayIndex joints) {
    static const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::string bytes;
    bytes.reserve(joints * sizeof kIdentity);
    for (Json::ArrayIndex i = 0; i < joints; ++i)
        bytes.append(reinterpret_cast<const char*>(kIdentity), sizeof kIdentity);
    Json::Value accessor(Json::objectValue);
    accessor["bufferView"] = embeddedView(root, bytes);
    accessor["componentType"] = 5126;  // float
    accessor["count"] = joints;
    accessor["type"] = "MAT4";
    return append(root, "accessors", accessor);
}

// ---------------------------------------------------------------------------------------------
// [SECTION] the checks

// Bytes of one accessor element; 0 when the type is unknown (the importer refuses it).
size_t elementBytes(const Json::Value& a) {
    static const std::map<std::string, size_t> kCount = {{"SCALAR", 1}, {"VEC2", 2}, {"VEC3", 3}, {"VEC4", 4},
                                                         {"MAT2", 4},   {"MAT3", 9}, {"MAT4", 16}};
    const Json::Value &type = a["type"], &comp = a["componentType"];
    if (!type.isString() || !comp.isUInt()) return 0;
    auto it = kCount.find(type.asString());
    unsigned c = comp.asUInt();
    size_t size = c == 5120 || c == 5121 ? 1 : c == 5122 || c == 5123 ? 2 : c == 5125 || c == 5126 ? 4 : 0;
    return it == kCount.end() ? 0 : it->second * size;
}

// An accessor without a buffer view holds zeros; the importer has nothing to read then (and
// loses memory), so it gets a view of zeros.
bool checkAccessors(Json::Value& root, bool& changed, std::string* error) {
    if (!root.isMember("accessors") || !root["accessors"].isArray()) return true;
    Json::Value& accessors = root["accessors"];
    for (Json::ArrayIndex i = 0; i < accessors.size(); ++i) {
        const Json::Value& a = accessors[i];
        if (!a.isObject() || a.isMember("bufferView") || a.isMember("sparse") || !a["count"].isUInt()) continue;
        size_t bytes = elementBytes(a) * a["count"].asUInt();
        if (!bytes) continue;
        if (bytes > kMaxZeroBytes) {
            if (error) *error = "accessor " + std::to_string(i) + " of zeros is too large";
            return false;
        }
        Json::ArrayIndex view = embeddedView(root, std::string(bytes, '\0'));
        root["accessors"][i]["bufferView"] = view;
        changed = true;
    }
    return true;
}

// Every buffer view inside its buffer and every accessor inside its view: the importer allocates
// its arrays before it checks, and loses them when it finds a read past the end.
bool checkRanges(const Json::Value& doc, std::string* error) {
    auto refuse = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    const Json::Value &buffers = doc["buffers"], &views = doc["bufferViews"], &accessors = doc["accessors"];
    // Sizes beyond 2^40 count as too large, so the sums below cannot overflow.
    auto size = [](const Json::Value& v, const char* k) -> uint64_t {
        return v[k].isUInt64() ? std::min<uint64_t>(v[k].asUInt64(), 1ull << 40) : 0;
    };
    if (views.isArray())
        for (Json::ArrayIndex i = 0; i < views.size(); ++i) {
            const Json::Value& v = views[i];
            if (!v.isObject()) continue;
            const Json::Value& b = v["buffer"];
            if (!b.isUInt() || !buffers.isArray() || b.asUInt() >= buffers.size())
                return refuse("buffer view " + std::to_string(i) + " names no buffer");
            if (size(v, "byteOffset") + size(v, "byteLength") > size(buffers[b.asUInt()], "byteLength"))
                return refuse("buffer view " + std::to_string(i) + " reaches past its buffer");
        }
    if (!accessors.isArray()) return true;
    for (Json::ArrayIndex i = 0; i < accessors.size(); ++i) {
        const Json::Value& a = accessors[i];
        if (!a.isObject()) continue;
        // count, componentType and type are required; the importer reads on without them.
        if (!a["count"].isUInt() || !elementBytes(a))
            return refuse("accessor " + std::to_string(i) + " lacks its count, component type or type");
        if (!a.isMember("bufferView")) {
            // An offset needs a view (the format forbids it without one); the importer reads the
            // zeros from that offset, past their end.
            if (size(a, "byteOffset") || (a.isMember("byteOffset") && !a["byteOffset"].isUInt64()))
                return refuse("accessor " + std::to_string(i) + " has a byte offset but no buffer view");
            continue;
        }
        const Json::Value& vi = a["bufferView"];
        if (!vi.isUInt() || !views.isArray() || vi.asUInt() >= views.size())
            return refuse("accessor " + std::to_string(i) + " names no buffer view");
        const Json::Value& v = views[vi.asUInt()];
        uint64_t elem = elementBytes(a), count = size(a, "count");
        if (!count) continue;  // nothing to read
        uint64_t stride = size(v, "byteStride") ? size(v, "byteStride") : elem;
        if (count > (1ull << 20) * 16 || stride > 4096 ||
            size(a, "byteOffset") + stride * (count - 1) + elem > size(v, "byteLength"))
            return refuse("accessor " + std::to_string(i) + " reaches past its buffer view");
    }
    return true;
}

// Animations: each channel names a sampler of its animation and a node, with a path the format
// knows; each sampler names an input and an output accessor. The importer follows them unchecked.
bool checkAnimations(const Json::Value& doc, std::string* error) {
    const Json::Value &anims = doc["animations"], &accessors = doc["accessors"], &nodes = doc["nodes"];
    if (!anims.isArray()) return true;
    auto index = [](const Json::Value& v, const Json::Value& list) {
        return v.isUInt() && list.isArray() && v.asUInt() < list.size();
    };
    for (Json::ArrayIndex a = 0; a < anims.size(); ++a) {
        const Json::Value& an = anims[a];
        if (!an.isObject()) continue;
        auto refuse = [&](const std::string& why) {
            if (error) *error = "animation " + std::to_string(a) + " " + why;
            return false;
        };
        const Json::Value &samplers = an["samplers"], &channels = an["channels"];
        if (samplers.isArray())
            for (const Json::Value& s : samplers)
                if (!index(s["input"], accessors) || !index(s["output"], accessors))
                    return refuse("has a sampler without its accessors");
        if (channels.isArray())
            for (const Json::Value& c : channels) {
                const Json::Value& t = c["target"];
                if (!t.isObject()) return refuse("has a channel without a target");
                static const char* kPaths[] = {"translation", "rotation", "scale", "weights"};
                bool known = false;
                for (const char* p : kPaths) known = known || (t["path"].isString() && t["path"].asString() == p);
                bool nodeOk = !t.isMember("node") || index(t["node"], nodes);  // no node: ignored
                if (!index(c["sampler"], samplers) || !nodeOk || !known)
                    return refuse("has a channel without its sampler, node or path");
                // The importer reads the key times before it finds the values the wrong shape, and
                // loses them: times are scalars, values VEC3 (translation, scale), VEC4 (rotation)
                // or scalars (weights).
                const Json::Value& s = samplers[c["sampler"].asUInt()];
                const std::string path = t["path"].asString();
                const char* want = path == "rotation" ? "VEC4" : path == "weights" ? "SCALAR" : "VEC3";
                const Json::Value &in = accessors[s["input"].asUInt()], &out = accessors[s["output"].asUInt()];
                if (!in.isObject() || !out.isObject() || in["type"] != "SCALAR" || out["type"] != want)
                    return refuse("has a " + path + " channel whose sampler holds other values");
            }
    }
    return true;
}

// The node graph: children are nodes, each node has at most one parent, no node is its own
// ancestor, and a scene's roots are nodes without a parent, each named once. The importer builds
// a node for every time it meets one, and loses them when one is met twice (or loops).
bool checkNodes(const Json::Value& doc, std::string* error) {
    auto refuse = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    const Json::Value &nodes = doc["nodes"], &scenes = doc["scenes"];
    const Json::ArrayIndex n = nodes.isArray() ? nodes.size() : 0;
    std::vector<int64_t> parent(n, -1);
    for (Json::ArrayIndex i = 0; i < n; ++i) {
        if (!nodes[i].isObject()) continue;
        const Json::Value& children = nodes[i]["children"];
        if (!children.isArray()) continue;
        for (const Json::Value& c : children) {
            if (!c.isUInt() || c.asUInt() >= n)
                return refuse("node " + std::to_string(i) + " has a child that is not a node");
            Json::ArrayIndex k = c.asUInt();
            if (parent[k] >= 0) return refuse("node " + std::to_string(k) + " is the child of more than one node");
            parent[k] = i;
        }
    }
    // One parent each: a node is in a loop when walking up from it comes back to it.
    std::vector<uint8_t> state(n, 0);  // 0 not seen, 1 on the current walk, 2 reaches a root
    for (Json::ArrayIndex i = 0; i < n; ++i) {
        int64_t k = i;
        while (k >= 0 && state[k] == 0) {
            state[k] = 1;
            k = parent[k];
        }
        if (k >= 0 && state[k] == 1) return refuse("node " + std::to_string(k) + " is its own ancestor");
        for (k = i; k >= 0 && state[k] == 1; k = parent[k]) state[k] = 2;
    }
    if (doc.isMember("scene") &&
        (!doc["scene"].isUInt() || !scenes.isArray() || doc["scene"].asUInt() >= scenes.size()))
        return refuse("the default scene is not a scene");
    if (!scenes.isArray()) return true;
    for (Json::ArrayIndex s = 0; s < scenes.size(); ++s) {
        if (!scenes[s].isObject()) continue;
        const Json::Value& roots = scenes[s]["nodes"];
        if (!roots.isArray()) continue;
        std::vector<bool> named(n, false);
        for (const Json::Value& r : roots) {
            if (!r.isUInt() || r.asUInt() >= n)
                return refuse("scene " + std::to_string(s) + " has a root that is not a node");
            Json::ArrayIndex k = r.asUInt();
            if (parent[k] >= 0 || named[k])
                return refuse("scene " + std::to_string(s) + " has node " + std::to_string(k) +
                              " as a root twice or as a child");
            named[k] = true;
        }
    }
    return true;
}

// Mesh attributes and indices of the shapes the format allows: the importer copies each into
// arrays of its own element size, and when one is larger it gives up and loses what it had
// read (joints as three floats lost the weights read before them).
bool checkMeshes(const Json::Value& doc, std::string* error) {
    const Json::Value &meshes = doc["meshes"], &accessors = doc["accessors"];
    if (!meshes.isArray()) return true;
    enum : unsigned { B = 5121, S = 5123, I = 5125, F = 5126 };
    struct Rule {
        const char* prefix;  // an attribute name, or its start when it ends with '_'
        std::vector<const char*> types;
        std::vector<unsigned> components;
    };
    static const Rule kRules[] = {
        {"POSITION", {"VEC3"}, {F}},
        {"NORMAL", {"VEC3"}, {F}},
        {"TANGENT", {"VEC4"}, {F}},
        {"TEXCOORD_", {"VEC2"}, {F, B, S}},
        {"COLOR_", {"VEC3", "VEC4"}, {F, B, S}},
        {"JOINTS_", {"VEC4"}, {B, S}},
        {"WEIGHTS_", {"VEC4"}, {F, B, S}},
    };
    auto fits = [&](const Json::Value& index, const Rule& r) {
        if (!index.isUInt() || !accessors.isArray() || index.asUInt() >= accessors.size()) return false;
        const Json::Value& a = accessors[index.asUInt()];
        if (!a.isObject() || !a["type"].isString() || !a["componentType"].isUInt()) return false;
        const std::string type = a["type"].asString();
        unsigned comp = a["componentType"].asUInt();
        return std::any_of(r.types.begin(), r.types.end(), [&](const char* t) { return type == t; }) &&
               std::find(r.components.begin(), r.components.end(), comp) != r.components.end();
    };
    static const Rule kIndices = {"indices", {"SCALAR"}, {B, S, I}};
    for (Json::ArrayIndex m = 0; m < meshes.size(); ++m) {
        if (!meshes[m].isObject()) continue;  // the importer refuses it
        const Json::Value& prims = meshes[m]["primitives"];
        if (!prims.isArray()) continue;
        for (const Json::Value& p : prims) {
            if (!p.isObject()) continue;
            auto refuse = [&](const std::string& what) {
                if (error)
                    *error = "mesh " + std::to_string(m) + " has " + what + " of a shape the format does not allow";
                return false;
            };
            if (p.isMember("indices") && !fits(p["indices"], kIndices)) return refuse("indices");
            const Json::Value& attrs = p["attributes"];
            if (!attrs.isObject()) continue;
            for (const std::string& name : attrs.getMemberNames())
                for (const Rule& r : kRules) {
                    size_t n = std::strlen(r.prefix);
                    bool named = r.prefix[n - 1] == '_' ? name.compare(0, n, r.prefix) == 0 : name == r.prefix;
                    if (named && !fits(attrs[name], r)) return refuse("a " + name + " attribute");
                }
        }
    }
    return true;
}

// Checks and mends the skins of a parsed document; sets changed when it added matrices.
bool checkSkins(Json::Value& root, bool& changed, std::string* error) {
    const Json::Value& doc = root;  // const reads add no members
    const Json::Value& skins = doc["skins"];
    if (!skins.isArray()) return true;
    for (Json::ArrayIndex s = 0; s < skins.size(); ++s) {
        if (!skins[s].isObject()) continue;  // the importer refuses it
        // Joints are required, and each must be a node: the importer reads them unchecked.
        const Json::Value& joints = skins[s]["joints"];
        const Json::Value& nodes = doc["nodes"];
        Json::ArrayIndex n = joints.isArray() ? joints.size() : 0;
        auto refuse = [&](const std::string& why) {
            if (error) *error = "skin " + std::to_string(s) + " " + why;
            return false;
        };
        if (!n) return refuse("has no joints");
        if (n > kMaxJoints) return refuse("has " + std::to_string(n) + " joints");
        for (Json::ArrayIndex j = 0; j < n; ++j)
            if (!joints[j].isUInt() || !nodes.isArray() || joints[j].asUInt() >= nodes.size())
                return refuse("has a joint that is not a node");
        const Json::Value& ibm = skins[s]["inverseBindMatrices"];
        if (ibm.isNull()) {
            Json::ArrayIndex acc = identityMatrices(root, n);
            root["skins"][s]["inverseBindMatrices"] = acc;
            changed = true;
            continue;
        }
        const Json::Value& accessors = doc["accessors"];
        if (!ibm.isUInt() || !accessors.isArray() || ibm.asUInt() >= accessors.size()) continue;  // importer refuses
        const Json::Value& count = accessors[ibm.asUInt()]["count"];
        if (count.isUInt() && count.asUInt() < n) {
            if (error)
                *error = "skin " + std::to_string(s) + " has " + std::to_string(count.asUInt()) +
                         " inverse bind matrices for " + std::to_string(n) + " joints";
            return false;
        }
    }
    return true;
}

// Base64 text as the importer decodes it: whole groups of four, '=' only at the end. The importer
// allocates the output before it looks at the characters and loses it when one is bad.
bool validBase64(const std::string& t) {
    if (t.size() % 4) return false;
    size_t pad = t.size() >= 2 && t[t.size() - 2] == '=' ? 2 : !t.empty() && t.back() == '=' ? 1 : 0;
    for (size_t i = 0; i + pad < t.size(); ++i) {
        char c = t[i];
        if (!std::isalnum((unsigned char)c) && c != '+' && c != '/') return false;
    }
    return pad < 2 || t[t.size() - 1] == '=';
}

// The importer keeps the offsets into a data URI's header in a char each: a header (up to its
// comma) longer than that points the data before the text (a wild read, then the decoded memory
// is lost).
constexpr size_t kMaxDataUriHeader = 126;

// Images embedded as data URIs: their headers must fit as well.
bool checkImages(const Json::Value& root, std::string* error) {
    const Json::Value& images = root["images"];
    if (!images.isArray()) return true;
    for (Json::ArrayIndex i = 0; i < images.size(); ++i) {
        const Json::Value& uri = images[i]["uri"];
        if (!uri.isString()) continue;
        const std::string u = uri.asString();
        size_t comma = u.find(',');
        if (u.compare(0, 5, "data:") == 0 && comma != std::string::npos && comma > kMaxDataUriHeader) {
            if (error) *error = "image " + std::to_string(i) + " has a data URI header too long";
            return false;
        }
    }
    return true;
}

// Buffers embedded as data URIs must decode.
bool checkBuffers(const Json::Value& root, std::string* error) {
    if (!checkImages(root, error)) return false;
    const Json::Value& buffers = root["buffers"];
    if (!buffers.isArray()) return true;
    for (Json::ArrayIndex b = 0; b < buffers.size(); ++b) {
        const Json::Value& uri = buffers[b]["uri"];
        if (!uri.isString()) continue;
        const std::string u = uri.asString();
        if (u.compare(0, 5, "data:") != 0) continue;
        size_t comma = u.find(',');
        if (comma != std::string::npos && comma > kMaxDataUriHeader) {
            if (error) *error = "buffer " + std::to_string(b) + " has a data URI header too long";
            return false;
        }
        // The importer decodes base64 whenever ";base64" is anywhere in the header.
        bool base64 = comma != std::string::npos && u.find(";base64") < comma;
        if (base64 && !validBase64(u.substr(comma + 1))) {
            if (error) *error = "buffer " + std::to_string(b) + " holds damaged base64 data";
            return false;
        }
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] reading and writing the document

bool parse(const char* begin, const char* end, Json::Value& root) {
    Json::CharReaderBuilder b;
    b["collectComments"] = false;
    std::unique_ptr<Json::CharReader> reader(b.newCharReader());
    std::string ignored;
    return reader->parse(begin, end, &root, &ignored) && root.isObject();
}

std::string write(const Json::Value& root) {
    Json::StreamWriterBuilder b;
    b["indentation"] = "";
    b["emitUTF8"] = true;
    return Json::writeString(b, root);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// [SECTION] the check

bool check(const std::vector<uint8_t>& file, std::vector<uint8_t>& mended, std::string* error) {
    auto refuse = [&](const char* why) {
        if (error) *error = why;
        return false;
    };
    mended.clear();
    if (file.empty()) return refuse("the model file is empty");
    const char* text = reinterpret_cast<const char*>(file.data());
    const bool binary = file.size() >= 4 && readU32(file.data()) == kGlbMagic;
    size_t jsonAt = 0, jsonLen = file.size();
    if (binary) {
        // Header (magic, version, length), then the JSON chunk (length, type, text).
        if (file.size() < 20 || readU32(file.data() + 16) != kChunkJson) return refuse("a GLB file without its JSON");
        jsonLen = readU32(file.data() + 12);
        jsonAt = 20;
        if (jsonLen > file.size() - jsonAt) return refuse("a GLB file cut short");
    }
    Json::Value root;
    if (!parse(text + jsonAt, text + jsonAt + jsonLen, root)) return refuse("the glTF JSON does not parse");
    bool changed = false;
    try {
        if (!checkBuffers(root, error) || !checkRanges(root, error) || !checkAnimations(root, error) ||
            !checkNodes(root, error) || !checkMeshes(root, error))
            return false;
        if (!checkAccessors(root, changed, error) || !checkSkins(root, changed, error)) return false;
    } catch (const Json::Exception&) {
        // A member read from something that is no object (or a number that is text): the
        // document is not the glTF the checks walk.
        return refuse("the glTF JSON has an element of the wrong kind");
    }
    if (!changed) return true;
    std::string json = write(root);
    if (!binary) {
        mended.assign(json.begin(), json.end());
        return true;
    }
    while (json.size() % 4) json += ' ';  // chunks stay 4-byte aligned
    size_t restAt = jsonAt + jsonLen;     // the chunk length counts its padding
    mended.assign(file.begin(), file.begin() + 20);
    mended.insert(mended.end(), json.begin(), json.end());
    mended.insert(mended.end(), file.begin() + restAt, file.end());
    putU32(mended, 8, (uint32_t)mended.size());
    putU32(mended, 12, (uint32_t)json.size());
    return true;
}

}  // namespace engine::gltf
