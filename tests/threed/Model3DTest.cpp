// Model loading: what the generated files hold, and damaged, oversized and incomplete models.
//
// [SECTION] the generated models
// [SECTION] scratch files
// [SECTION] damaged and oversized files, the cache
// [SECTION] what the importer mishandles
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <json/json.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <vector>

#include "3d/Model3D.h"
#include "GoldenHarness.h"
#include "TestFileSource.h"
#include "TestFiles.h"
#include "platform/FileUtils.h"

using namespace engine;

// [SECTION] the generated models

namespace {
std::string model(const char* name) { return std::string(LIBGAME_MODELS_DIR) + "/" + name; }
}  // namespace

TEST(Model3D, HeroHasSkeletonClipsAndTwoMaterials) {
    std::string err;
    auto m = ModelData::load(model("hero.gltf"), &err);
    ASSERT_TRUE(m) << err;
    EXPECT_EQ(m->meshes.size(), 2u);
    ASSERT_TRUE(m->meshes[0].skinned());
    EXPECT_EQ(m->meshes[0].jointNodes.size(), 14u);
    EXPECT_GE(m->findClip("idle"), 0);
    EXPECT_GE(m->findClip("walk"), 0);
    EXPECT_GE(m->findClip("run"), 0);
    EXPECT_NEAR(m->clips[m->findClip("walk")].duration, 1.0f, 1e-3f);
    // The height of 94 units is what the golden tests build their screen positions on.
    EXPECT_NEAR(m->bounds.hi.y, 94.f, 0.5f);
}

// A game ships its models in packs: the glTF file, its buffer and its texture as pack elements
// ("models/hero.*"), none of them on disk; the importer opens the buffer through the same source.
TEST(Model3D, HeroLoadsFromThePacksWithItsBufferAndTexture) {
    testsupport::MemoryFileSource packs;
    for (const char* name : {"hero.gltf", "hero.bin", "hero.png"})
        packs.files[std::string("models/") + name] = testsupport::readFile(model(name));
    FileUtils* fu = FileUtils::getInstance();
    fu->setFileSource(&packs);
    std::string err;
    auto m = ModelData::load("models/hero.gltf", &err);
    bool textureFound = false;
    for (const MaterialData& md : m ? m->materials : std::vector<MaterialData>())
        textureFound = textureFound || (md.texture == "models/hero.png" && fu->isFileExist(md.texture));
    fu->setFileSource(nullptr);
    fu->purgeCachedEntries();
    ASSERT_TRUE(m) << err;
    EXPECT_EQ(m->meshes.size(), 2u);
    EXPECT_GE(m->findClip("walk"), 0);
    EXPECT_TRUE(textureFound);
}

// [SECTION] scratch files

namespace {
std::string scratch() {
    std::string d = std::string(LIBGAME_BINARY_DIR) + "/threed_scratch";
    // The result is ignored on purpose of reuse: a directory left by an earlier run serves just as
    // well.
    mkdir(d.c_str(), 0755);
    return d;
}
// Reads in binary mode so that the bytes arrive unchanged. A file that cannot be opened gives an
// empty string.
std::string slurp(const std::string& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}
// The temporary stream is closed when the statement ends, so a load that follows sees the whole
// file.
void spit(const std::string& p, const std::string& s) { std::ofstream(p, std::ios::binary) << s; }
}  // namespace

// [SECTION] damaged and oversized files, the cache

// Damaged files: each is refused with a message, never a crash.
TEST(Model3D, DamagedModelsAreRefusedWithAMessage) {
    std::string d = scratch();
    std::string gltf = slurp(model("hero.gltf")), bin = slurp(model("hero.bin"));
    ASSERT_FALSE(gltf.empty());
    struct Case {
        const char* name;
        std::string json, binary;
    };
    std::vector<Case> cases = {
        {"cut_json", gltf.substr(0, gltf.size() / 2), bin},
        {"cut_bin", gltf, bin.substr(0, bin.size() / 3)},
        {"empty", "", ""},
        {"garbage", std::string(300, '\x7f'), bin},
        {"no_bin", gltf, std::string()},
    };
    for (const auto& c : cases) {
        std::string dir = d + "/" + c.name;
        mkdir(dir.c_str(), 0755);
        spit(dir + "/hero.gltf", c.json);
        if (!c.binary.empty()) spit(dir + "/hero.bin", c.binary);
        else unlink((dir + "/hero.bin").c_str());
        std::string err;
        auto m = ModelData::load(dir + "/hero.gltf", &err);
        EXPECT_FALSE(m) << c.name;
        EXPECT_FALSE(err.empty()) << c.name;
    }
    std::string err;
    EXPECT_FALSE(ModelData::load(d + "/nothing_here.gltf", &err));
    EXPECT_EQ(err, "file not found");
}

TEST(Model3D, MoreBonesThanTheShaderTakesIsRefused) {
    std::string err;
    EXPECT_FALSE(ModelData::load(model("manybones.gltf"), &err));
    // The message must name both the model's bone count and the limit.
    EXPECT_NE(err.find("80 bones, more than the 40"), std::string::npos) << err;
}

TEST(Model3D, CacheGivesTheSameDataForTheSamePath) {
    auto a = ModelCache::getInstance()->load(model("crate.gltf"));
    auto b = ModelCache::getInstance()->load(model("crate.gltf"));
    ASSERT_TRUE(a);
    // Compares addresses, not contents: the second load must share the first one's data.
    EXPECT_EQ(a.get(), b.get());
    EXPECT_FALSE(a->meshes[0].skinned());
}

// [SECTION] what the importer mishandles

// A skin may leave out its inverse bind matrices (glTF: identity then); the importer read them
// anyway (a crash). Both the .gltf and the .glb form load with identity matrices.
TEST(Model3D, SkinWithoutInverseBindMatricesLoadsWithIdentity) {
    for (const char* name : {"noibm.gltf", "noibm.glb"}) {
        std::string err;
        auto m = ModelData::load(model(name), &err);
        ASSERT_TRUE(m) << name << ": " << err;
        ASSERT_EQ(m->meshes.size(), 1u) << name;
        const MeshData& mesh = m->meshes[0];
        ASSERT_TRUE(mesh.skinned()) << name;
        ASSERT_EQ(mesh.inverseBind.size(), 2u) << name;
        for (const Mat4& ibm : mesh.inverseBind)
            for (int i = 0; i < 16; ++i) EXPECT_EQ(ibm.m[i], i % 5 == 0 ? 1.f : 0.f) << name << " element " << i;
    }
}

// Only glTF 2.0 files, by name; a file the glTF reader refuses goes to no other reader.
TEST(Model3D, OnlyGltfFilesAreRead) {
    std::string d = scratch();
    struct Case {
        const char* name;
        std::string bytes;
        const char* error;  // part of the message; null: any message
    } cases[] = {
        {"box.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n", "not a glTF 2.0 model"},
        {"box.fbx", slurp(model("crate.gltf")), "not a glTF 2.0 model"},
        {"noext", slurp(model("crate.gltf")), "not a glTF 2.0 model"},
        {"obj_inside.gltf", "v 0 0 0\nf 1 1", nullptr},  // 13 bytes another reader would take
        {"ply_inside.glb", "ply\nformat a", nullptr},
    };
    for (const auto& c : cases) {
        std::string p = d + "/" + c.name;
        spit(p, c.bytes);
        std::string err;
        EXPECT_FALSE(ModelData::load(p, &err)) << c.name;
        EXPECT_FALSE(err.empty()) << c.name;
        if (c.error) { EXPECT_NE(err.find(c.error), std::string::npos) << c.name << ": " << err; }
    }
    std::string err;
    EXPECT_TRUE(ModelData::load(model("crate.gltf"), &err)) << err;
}

// Skins the importer would read past or through null are refused: fewer inverse bind matrices
// than joints, no joints, a joint that is not a node.
TEST(Model3D, DamagedSkinsAreRefused) {
    std::string err;
    EXPECT_FALSE(ModelData::load(model("fewibm.gltf"), &err));
    EXPECT_NE(err.find("skin 0 has 1 inverse bind matrices for 2 joints"), std::string::npos) << err;
    std::string d = scratch(), gltf = slurp(model("noibm.gltf"));
    spit(d + "/noibm.bin", slurp(model("noibm.bin")));
    size_t at = gltf.find("\"joints\": [");
    ASSERT_NE(at, std::string::npos);
    struct Case {
        const char* name;
        std::string json;
        const char* error;
    } cases[] = {
        {"nojoints", std::string(gltf).replace(at, 8, "\"jointz\""), "skin 0 has no joints"},
        {"badjoint", std::string(gltf).replace(at, 11, "\"joints\": [99, "), "skin 0 has a joint that is not a node"},
    };
    for (const auto& c : cases) {
        spit(d + "/" + c.name + ".gltf", c.json);
        EXPECT_FALSE(ModelData::load(d + "/" + c.name + ".gltf", &err)) << c.name;
        EXPECT_NE(err.find(c.error), std::string::npos) << c.name << ": " << err;
    }
}

// What the importer lacks is given to it or the file is refused before it reads: an accessor
// without a buffer view holds zeros (the importer lost memory on it); damaged base64 in a data
// URI and an accessor past the end of its view are refused (the importer lost what it allocated).
TEST(Model3D, AccessorOfZerosLoadsAndDamagedBuffersAreRefused) {
    std::string d = scratch(), gltf = slurp(model("crate.gltf"));
    spit(d + "/crate.bin", slurp(model("crate.bin")));
    auto cut = [](std::string s, const std::string& from, const std::string& to) {
        size_t at = s.find(from);
        return at == std::string::npos ? std::string() : s.replace(at, from.size(), to);
    };
    std::string zeros = cut(gltf, "\"bufferView\": 1,", "");  // the normals
    ASSERT_FALSE(zeros.empty());
    spit(d + "/zeros.gltf", zeros);
    std::string err;
    auto m = ModelData::load(d + "/zeros.gltf", &err);
    ASSERT_TRUE(m) << err;
    EXPECT_EQ(m->meshes[0].vertices[0].normal[0], 0.f);

    for (const char* uri :
         {"data:application/octet-stream;base64,AB!D", "data:application/octet-stream;base64x,AB!D"}) {
        std::string bad = cut(gltf, "\"uri\": \"crate.bin\"", std::string("\"uri\": \"") + uri + "\"");
        ASSERT_FALSE(bad.empty());
        spit(d + "/bad64.gltf", bad);
        EXPECT_FALSE(ModelData::load(d + "/bad64.gltf", &err)) << uri;
        EXPECT_NE(err.find("buffer 0 holds damaged base64 data"), std::string::npos) << uri << ": " << err;
    }

    // The importer keeps offsets into the header in a char: a longer one pointed before the text.
    std::string base64 = "\"uri\": \"data:application/octet-stream;base64,";
    for (size_t i = 0; i < 840 / 3; ++i) base64 += "AAAA";
    for (size_t pad : {0, 126 - 36, 127 - 36, 200}) {
        std::string uri = base64;
        uri.insert(uri.find("stream") + 6, pad, 'x');
        std::string longHeader = cut(gltf, "\"uri\": \"crate.bin", uri);
        ASSERT_FALSE(longHeader.empty());
        spit(d + "/longheader.gltf", longHeader);
        bool refused = pad > 126 - 36;
        EXPECT_EQ(!ModelData::load(d + "/longheader.gltf", &err), refused) << pad << ": " << err;
        if (refused) { EXPECT_NE(err.find("buffer 0 has a data URI header too long"), std::string::npos) << err; }
    }

    // Positions (24 of 12 bytes) in a view of 192 bytes: the importer would allocate, then throw.
    std::string shortView = cut(gltf, "\"byteLength\": 288,", "\"byteLength\": 192,");
    ASSERT_FALSE(shortView.empty());
    spit(d + "/shortview.gltf", shortView);
    EXPECT_FALSE(ModelData::load(d + "/shortview.gltf", &err));
    EXPECT_NE(err.find("accessor 0 reaches past its buffer view"), std::string::npos) << err;

    std::string noType = cut(gltf, "\"componentType\": 5126,", "");
    ASSERT_FALSE(noType.empty());
    spit(d + "/notype.gltf", noType);
    EXPECT_FALSE(ModelData::load(d + "/notype.gltf", &err));
    EXPECT_NE(err.find("accessor 0 lacks its count, component type or type"), std::string::npos) << err;
}

// An animation sampler without its input accessor: the importer followed it unchecked (it lost
// memory); refused with a message.
TEST(Model3D, AnimationSamplerWithoutItsAccessorIsRefused) {
    std::string d = scratch(), gltf = slurp(model("hero.gltf"));
    spit(d + "/hero.bin", slurp(model("hero.bin")));
    size_t at = gltf.find("\"input\": ");
    ASSERT_NE(at, std::string::npos);
    spit(d + "/noinput.gltf", gltf.replace(at, 7, "\"inpuv\""));
    std::string err;
    EXPECT_FALSE(ModelData::load(d + "/noinput.gltf", &err));
    EXPECT_NE(err.find("animation 0 has a sampler without its accessors"), std::string::npos) << err;
}

// A node met twice or never left by the importer's walk, a channel whose sampler holds values of
// another shape, a mesh attribute of another shape: the importer lost what it built (a node with
// two parents lost 34 KB, a translation read from rotations lost its key times, joints read from
// floats the weights), and read zeros from an accessor's offset past their end; refused with a
// message.
TEST(Model3D, DamagedNodeGraphsAndMismatchedChannelsAreRefused) {
    std::string d = scratch(), text = slurp(model("hero.gltf"));
    spit(d + "/hero.bin", slurp(model("hero.bin")));
    Json::Value hero;
    std::string why;
    std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
    ASSERT_TRUE(reader->parse(text.data(), text.data() + text.size(), &hero, &why)) << why;
    ASSERT_EQ(hero["scenes"][0]["nodes"][0].asUInt(), 15u);  // "hero", above hips (0) and body (14)
    struct Case {
        const char* name;
        std::function<void(Json::Value&)> edit;
        const char* error;
    } cases[] = {
        {"twoparents", [](Json::Value& j) { j["nodes"][1]["children"].append(5); },
         "node 5 is the child of more than one node"},
        {"badchild", [](Json::Value& j) { j["nodes"][15]["children"][1] = 99; },
         "node 15 has a child that is not a node"},
        {"loop",
         [](Json::Value& j) {
             Json::Value a, b;
             a["children"].append(17);
             b["children"].append(16);
             j["nodes"].append(a);
             j["nodes"].append(b);
         },
         "is its own ancestor"},
        {"self", [](Json::Value& j) { j["nodes"][3]["children"].append(3); },
         "node 3 is the child of more than one node"},
        {"rootchild", [](Json::Value& j) { j["scenes"][0]["nodes"].append(0); },
         "scene 0 has node 0 as a root twice or as a child"},
        {"roottwice", [](Json::Value& j) { j["scenes"][0]["nodes"].append(15); },
         "scene 0 has node 15 as a root twice or as a child"},
        {"badroot", [](Json::Value& j) { j["scenes"][0]["nodes"][0] = 99; }, "scene 0 has a root that is not a node"},
        {"badscene", [](Json::Value& j) { j["scene"] = 3; }, "the default scene is not a scene"},
        {"rotationastranslation",
         [](Json::Value& j) { j["animations"][0]["channels"][0]["target"]["path"] = "translation"; },
         "animation 0 has a translation channel whose sampler holds other values"},
        {"jointsasfloats",
         [](Json::Value& j) {
             Json::Value& a = j["meshes"][0]["primitives"][0]["attributes"];
             a["JOINTS_0"] = a["NORMAL"];
         },
         "mesh 0 has a JOINTS_0 attribute of a shape the format does not allow"},
        {"indicesasvectors",
         [](Json::Value& j) {
             Json::Value& p = j["meshes"][0]["primitives"][0];
             p["indices"] = p["attributes"]["POSITION"];
         },
         "mesh 0 has indices of a shape the format does not allow"},
        {"offsetwithoutview",
         [](Json::Value& j) {
             Json::Value& a = j["accessors"][j["meshes"][0]["primitives"][0]["attributes"]["JOINTS_0"].asUInt()];
             a.removeMember("bufferView");
             a["byteOffset"] = 3;
         },
         "has a byte offset but no buffer view"},
        {"buffernotobject", [](Json::Value& j) { j["buffers"].append(5); }, ""},
        {"samplernotobject", [](Json::Value& j) { j["animations"][0]["samplers"].append(5); }, ""},
        {"timesnotscalars",
         [](Json::Value& j) {
             Json::Value& s = j["animations"][0]["samplers"][0];
             s["input"] = s["output"];
         },
         "animation 0 has a rotation channel whose sampler holds other values"},
    };
    for (const auto& c : cases) {
        Json::Value j = hero;
        c.edit(j);
        spit(d + "/" + c.name + ".gltf", Json::writeString(Json::StreamWriterBuilder(), j));
        std::string err;
        EXPECT_FALSE(ModelData::load(d + "/" + c.name + ".gltf", &err)) << c.name;
        EXPECT_NE(err.find(c.error), std::string::npos) << c.name << ": " << err;
    }
    std::string err;
    spit(d + "/same.gltf", Json::writeString(Json::StreamWriterBuilder(), hero));
    EXPECT_TRUE(ModelData::load(d + "/same.gltf", &err)) << err;
}
