// Signed updates: a patch merges into an installed pack only when its signature verifies with the
// game's update key, its version is newer than the installed one and it is meant for that pack;
// every refusal leaves the installed folder byte for byte as it was.
//
// [SECTION] fixture: keys and installed folders
// [SECTION] merges and refusals
// [SECTION] keys
// [SECTION] the signature file
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <string>

#include "PackTestUtil.h"
#include "base/Log.h"
#include "pack/PackOperations.h"
#include "pack/UpdateSignature.h"
#include "pack/UpdateTrust.h"
#include "pack/XPackFile.h"
#include "platform/FileUtils.h"

using namespace packtest;
namespace fs = std::filesystem;

// ---------------------------------------------------------------------------------------------
// [SECTION] fixture: keys and installed folders

namespace {

// An Ed25519 key pair made for the test; sign() writes PATCH.sig as `pkgtool sign` does (with
// the element list PATCH.txt when there is one).
struct TestKey {
    // Owned by this object and freed in the destructor, so a TestKey is passed by reference and
    // not copied. It starts as null because EVP_PKEY_keygen then allocates the key itself.
    EVP_PKEY* key = nullptr;
    TestKey() {
        EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
        EVP_PKEY_keygen_init(ctx);
        EVP_PKEY_keygen(ctx, &key);
        EVP_PKEY_CTX_free(ctx);
    }
    ~TestKey() { EVP_PKEY_free(key); }
    // The memory BIO owns the text, which is not zero-terminated, so it is copied by its length
    // before the BIO is freed.
    std::string publicPem() const {
        BIO* bio = BIO_new(BIO_s_mem());
        PEM_write_bio_PUBKEY(bio, key);
        char* data = nullptr;
        long n = BIO_get_mem_data(bio, &data);
        std::string s(data, static_cast<size_t>(n));
        BIO_free(bio);
        return s;
    }
    // The header fields are filled first, because the signed message is made from them together
    // with the digests. A later change to the version or purpose in the file therefore breaks the
    // signature.
    void sign(const std::string& patch, const std::string& version, const std::string& purpose) const {
        UpdateSignatureFile sig;
        ASSERT_TRUE(ParseUpdateVersion(version, sig.version));
        sig.purpose = purpose;
        unsigned char digest[64], list[64];
        ASSERT_TRUE(UpdatePatchDigest(patch, digest));
        // A patch may come without a list, so the result is kept as a flag instead of being
        // asserted.
        sig.listSigned = UpdatePatchDigest(patch + ".txt", list);
        std::string msg = UpdateSignedMessage(sig, digest, list);
        size_t len = sizeof sig.signature;
        EVP_MD_CTX* ctx = EVP_MD_CTX_new();
        // Ed25519 does its own hashing, so no digest is named here, and it signs the whole message
        // in one call rather than in pieces. len goes in as the room in the buffer and comes back
        // as the signature's length.
        ASSERT_EQ(EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key), 1);
        ASSERT_EQ(
            EVP_DigestSign(ctx, sig.signature, &len, reinterpret_cast<const unsigned char*>(msg.data()), msg.size()),
            1);
        EVP_MD_CTX_free(ctx);
        writeFile(patch + ".sig", FormatUpdateSignature(sig));
    }
};

// Every file below `root` with its bytes.
std::map<std::string, std::string> snapshot(const std::string& root) {
    // Keyed by path relative to the root, so two snapshots compare equal whatever order the folder
    // is walked in. Folders themselves are not recorded, only files.
    std::map<std::string, std::string> out;
    for (auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file()) out[fs::relative(e.path(), root).string()] = readFile(e.path());
    return out;
}

// The bytes of the element `name` in the archive at `path` ("" when absent).
std::string element(const std::string& path, const std::string& name) {
    // The pack is opened afresh on each call, so the result shows what is on disk. An archive that
    // does not open, an absent element and an unreadable one give different strings, so that a
    // failed comparison tells them apart.
    XPackFile::Initialize();
    XPackFile pack;
    if (!pack.Open(path.c_str(), 0)) return "<no pack>";
    XPackFile::XPackElemFileRef ref;
    if (!pack.FindElemFile(PF_GetFileNameHash(name.c_str()), ref)) return "";
    // The caller owns this buffer and releases it with free. Its length comes from the index
    // entry, since an element may hold zero bytes.
    void* b = pack.GetElemFileBuffer(ref);
    std::string s = b ? std::string(static_cast<char*>(b), ref.nSize) : "<unreadable>";
    free(b);
    return s;
}

// Flips the lowest bit, so the byte is sure to change while the file keeps its size. A failed
// assertion ends this helper but not the test that called it.
void flipByte(const std::string& path, size_t at) {
    std::string b = readFile(path);
    ASSERT_LT(at, b.size());
    b[at] = static_cast<char>(b[at] ^ 0x01);
    writeFile(path, b);
}

// An installed game: work/Config/update.ini at 1.0.0, work/packs/map.pkg; a downloaded patch.
class UpdateTrust : public ::testing::Test {
public:
    void SetUp() override {
        ASSERT_FALSE(dir.path.empty());
        work = dir / "work";
        // The version to beat as long as Config/update.ver has no entry for the pack.
        writeFile(work + "/Config/update.ini", "Version=1.0.0\r\n");
        writeFile(work + "/packs/map.pkg", buildArchive({{"map/a.png", "AAAA"}, {"map/b.png", "BBBB"}}));
        patch = dir / "dl/map-patch.pkg";
        // The patch replaces a.png and adds c.png. It does not mention b.png, which must survive a
        // merge.
        writeFile(patch, buildArchive({{"map/a.png", "patched"}, {"map/c.png", "CCCC"}}));
        // The work path and the update key are shared by the whole process, so TearDown puts them
        // back for the tests that follow.
        engine::FileUtils::getInstance()->setAppWorkPath(work);
        SetUpdatePublicKey(key.publicPem());
    }
    void TearDown() override {
        SetUpdatePublicKey("");
        engine::FileUtils::getInstance()->setAppPackageAssetsPath("");
        engine::FileUtils::getInstance()->resetAppWorkPath();
    }
    // Runs the checked merge of the patch into map.pkg. The purpose is not passed in: it follows
    // from the pack's file name, so map.pkg takes patches signed for pack:map.
    bool merge() {
        PackInitialize();
        bool ok = TrustedMergePkg((work + "/packs/map.pkg").c_str(), patch.c_str());
        PackUnitialize();
        return ok;
    }

    TempDir dir{"update_trust"};
    std::string work, patch;
    TestKey key;
};

// ---------------------------------------------------------------------------------------------
// [SECTION] merges and refusals

TEST_F(UpdateTrust, SignedNewerPatchMergesAndIsRecorded) {
    key.sign(patch, "1.0.1", "pack:map");
    // The capture has to exist before the merge, as the reason for a refusal is found in the log
    // and not in the return value.
    engine::LogCapture log;
    ASSERT_TRUE(merge()) << log.text();
    EXPECT_TRUE(log.contains("update verified: version 1.0.1 for pack:map")) << log.text();
    EXPECT_EQ(element(work + "/packs/map.pkg", "map/a.png"), "patched");
    EXPECT_EQ(element(work + "/packs/map.pkg", "map/b.png"), "BBBB");
    EXPECT_EQ(element(work + "/packs/map.pkg", "map/c.png"), "CCCC");
    // The version is recorded under its purpose, so packs and scripts each have their own.
    EXPECT_EQ(ReadRecordedUpdateVersion(work + "/Config/update.ver", "pack:map"), "1.0.1");
    // No file of this name may be left beside the pack once the merge is done.
    EXPECT_FALSE(fileExists(work + "/packs/map.pkg.verified"));

    // The same patch again is a replay of what is installed now.
    auto before = snapshot(work);
    // Without this the check below would also search the lines of the first merge.
    log.clear();
    EXPECT_FALSE(merge());
    EXPECT_TRUE(log.contains("update refused: version 1.0.1 of pack:map is not newer than the installed 1.0.1"))
        << log.text();
    EXPECT_EQ(snapshot(work), before);
}

TEST_F(UpdateTrust, RefusalsLeaveTheInstalledFolderAsItWas) {
    // A sound key, but not the one set as the update key.
    TestKey other;
    // prepare signs or damages the patch after the loop has reset the fixture. reason is the text
    // expected right after "update refused: " in the log, so a case fails when the patch is
    // refused for some other cause.
    struct Case {
        const char* what;
        std::function<void(UpdateTrust&)> prepare;
        const char* reason;
    };
    // Most cases sign first and do the damage afterwards, since a signature made later would cover
    // the changed bytes. The version and purpose cases carry a valid signature and must be refused
    // for what it says.
    const Case cases[] = {
        {"a flipped byte in the patch",
         [](UpdateTrust& t) {
             t.key.sign(t.patch, "1.0.1", "pack:map");
             // Byte 5 is in the first element's data, which starts at offset 4. The index and its
             // checksum stay intact, so it takes the signature to notice the change.
             flipByte(t.patch, 5);
         },
         "the signature does not match the patch and the update key"},
        {"a flipped byte in the signature",
         [](UpdateTrust& t) {
             t.key.sign(t.patch, "1.0.1", "pack:map");
             std::string s = readFile(t.patch + ".sig");
             // "ed25519=" is 8 characters long, so this is the hex digit at index 12. It is
             // swapped for another digit, which keeps the file well formed and lets the check get
             // as far as the signature.
             size_t at = s.find("ed25519=") + 20;
             s[at] = s[at] == '0' ? '1' : '0';
             writeFile(t.patch + ".sig", s);
         },
         "the signature does not match the patch and the update key"},
        {"a flipped byte in the header's version",
         [](UpdateTrust& t) {
             t.key.sign(t.patch, "1.0.1", "pack:map");
             std::string s = readFile(t.patch + ".sig");
             // Offset 12 is the last digit, so 1.0.1 becomes 1.0.3. That is well formed and newer
             // than the installed version, which leaves the signature as the one thing wrong.
             s[s.find("version=1.0.1") + 12] = '3';
             writeFile(t.patch + ".sig", s);
         },
         "the signature does not match the patch and the update key"},
        {"a flipped byte in the header's purpose",
         [](UpdateTrust& t) {
             t.key.sign(t.patch, "1.0.1", "pack:map");
             std::string s = readFile(t.patch + ".sig");
             // Offset 8 is the first letter after "purpose=", which makes it "qack:map". That is
             // no known form of purpose, so the reader turns the file down before any signature is
             // checked.
             s[s.find("purpose=pack:map") + 8] = 'q';
             writeFile(t.patch + ".sig", s);
         },
         "damaged signature"},
        {"another key", [&other](UpdateTrust& t) { other.sign(t.patch, "1.0.1", "pack:map"); },
         "the signature does not match the patch and the update key"},
        {"an older version", [](UpdateTrust& t) { t.key.sign(t.patch, "0.9.7", "pack:map"); },
         "version 0.9.7 of pack:map is not newer than the installed 1.0.0"},
        {"the installed version", [](UpdateTrust& t) { t.key.sign(t.patch, "1.0.0", "pack:map"); },
         "version 1.0.0 of pack:map is not newer than the installed 1.0.0"},
        {"older than the recorded version",
         [](UpdateTrust& t) {
             // The recorded version counts over the 1.0.0 in update.ini: 2.0.9 would be newer than
             // that but is older than 2.1.0. The scripts entry must not be taken for the pack's.
             writeFile(t.work + "/Config/update.ver", "scripts=3.0.0\npack:map=2.1.0\n");
             t.key.sign(t.patch, "2.0.9", "pack:map");
         },
         "version 2.0.9 of pack:map is not newer than the installed 2.1.0"},
        {"a scripts patch offered as a pack patch", [](UpdateTrust& t) { t.key.sign(t.patch, "1.0.1", "scripts"); },
         "the patch is for scripts, not for pack:map"},
        {"another pack's patch", [](UpdateTrust& t) { t.key.sign(t.patch, "1.0.1", "pack:ui"); },
         "the patch is for pack:ui, not for pack:map"},
        {"a changed element list",
         [](UpdateTrust& t) {
             // The list is signed along with the patch. One digit changed after signing is enough
             // for a refusal, though the patch itself is untouched.
             writeFile(t.patch + ".txt", "Totals:0\tPackTime:2027-1-4 0:0:0\tCRC:0\r\n");
             t.key.sign(t.patch, "1.0.1", "pack:map");
             writeFile(t.patch + ".txt", "Totals:0\tPackTime:2027-1-4 0:0:1\tCRC:0\r\n");
         },
         "the signature does not match the patch and the update key"},
        {"a signed element list gone missing",
         [](UpdateTrust& t) {
             writeFile(t.patch + ".txt", "Totals:0\tPackTime:2027-1-4 0:0:0\tCRC:0\r\n");
             t.key.sign(t.patch, "1.0.1", "pack:map");
             // The signature file still says that a list was signed, so its absence is noticed and
             // not taken for a patch that came without one.
             fs::remove(t.patch + ".txt");
         },
         "the signed element list is missing"},
        {"no signature", [](UpdateTrust&) {}, "no signature beside the patch"},
        {"an empty signature file", [](UpdateTrust& t) { writeFile(t.patch + ".sig", ""); }, "damaged signature"},
        {"a damaged update key",
         [](UpdateTrust& t) {
             t.key.sign(t.patch, "1.0.1", "pack:map");
             // The PEM frame is there but holds no usable key. The refusal has to name the key, as
             // the patch and its signature are in order.
             SetUpdatePublicKey("-----BEGIN PUBLIC KEY-----\nAAAA\n-----END PUBLIC KEY-----\n");
         },
         "the update key cannot be read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Brings everything an earlier case may have changed back to the state after SetUp: the
        // signature, the list, the patch bytes, the recorded version and the key. Without it a
        // case could pass because of damage left by the one before.
        fs::remove(patch + ".sig");
        fs::remove(patch + ".txt");
        writeFile(patch, buildArchive({{"map/a.png", "patched"}, {"map/c.png", "CCCC"}}));
        fs::remove(work + "/Config/update.ver");
        SetUpdatePublicKey(key.publicPem());
        c.prepare(*this);
        // Taken after prepare, because a case may itself write into the work folder, as the one
        // with a recorded version does.
        auto before = snapshot(work);
        engine::LogCapture log;
        EXPECT_FALSE(merge());
        EXPECT_TRUE(log.contains(std::string("update refused: ") + c.reason)) << log.text();
        EXPECT_EQ(snapshot(work), before);
    }
}

// ---------------------------------------------------------------------------------------------
// [SECTION] keys

TEST_F(UpdateTrust, KeyFromTheInstalledConfigAndScriptPatches) {
    SetUpdatePublicKey("");
    // With no key set in code, the key is read from this file in the installed folder.
    writeFile(work + "/Config/update.pub", key.publicPem());
    // The scripts are not changed in place: the update reads the base pack and writes the result
    // to a second file.
    std::string base = work + "/Script/Script.pkg", out = work + "/Script/Script.new.pkg";
    writeFile(base, buildArchive({{"main.pyc", "old main"}, {"ui.pyc", "old ui"}}));
    key.sign(patch, "1.0.1", "scripts");
    auto before = snapshot(work);
    // Offered as the map pack's patch it is refused; as a scripts patch it builds the new pack.
    EXPECT_FALSE(merge());
    EXPECT_EQ(snapshot(work), before);
    PackInitialize();
    // Here the caller names the purpose. The signature is valid but made for scripts, so asking
    // for pack:Script is refused, and the snapshot shows that no output file was begun.
    EXPECT_FALSE(TrustedUpdatePkg(out.c_str(), base.c_str(), patch.c_str(), "pack:Script"));
    PackUnitialize();
    EXPECT_EQ(snapshot(work), before);
    PackInitialize();
    ASSERT_TRUE(TrustedUpdatePkg(out.c_str(), base.c_str(), patch.c_str(), "scripts"));
    PackUnitialize();
    // The new pack holds the patch's elements together with those of the base that the patch does
    // not replace.
    EXPECT_EQ(element(out, "map/a.png"), "patched");
    EXPECT_EQ(element(out, "ui.pyc"), "old ui");
    EXPECT_EQ(ReadRecordedUpdateVersion(work + "/Config/update.ver", "scripts"), "1.0.1");
}

// A merge that stops part-way (an element whose bytes lie past the end of the patch) reports
// success as the operations do, but its version is not recorded, so the patch may come again.
TEST_F(UpdateTrust, AMergeThatStopsPartWayIsNotRecorded) {
    // Built from ids rather than names, because buildArchiveById lets the index be altered before
    // it is written.
    std::vector<std::pair<uint32_t, std::string>> elems = {{PF_GetFileNameHash("map/a.png"), "patched"},
                                                           {PF_GetFileNameHash("map/c.png"), "CCCC"}};
    writeFile(patch, buildArchiveById(elems, [](std::vector<RawEntry>& index) {
                  // The index is sorted by id, so this is the element with the highest one. It now
                  // claims 1048576 bytes, far past the end of the small file. The checksum is
                  // worked out after this change, so the archive still opens and the merge fails
                  // later, when it reads the element.
                  index.back().size = index.back().stored = 1 << 20;
              }));
    key.sign(patch, "1.0.1", "pack:map");
    engine::LogCapture log;
    // The return value does not tell a partial merge from a full one; the log and the recorded
    // version do.
    EXPECT_TRUE(merge());
    EXPECT_TRUE(log.contains("has been interrupt")) << log.text();
    EXPECT_TRUE(log.contains("update: the merge of version 1.0.1 of pack:map stopped part-way")) << log.text();
    EXPECT_EQ(ReadRecordedUpdateVersion(work + "/Config/update.ver", "pack:map"), "");
    // A whole patch with the same version 1.0.1 is accepted now. Had the first attempt been
    // recorded, this one would be refused as not newer.
    writeFile(patch, buildArchive({{"map/a.png", "patched"}, {"map/c.png", "CCCC"}}));
    key.sign(patch, "1.0.1", "pack:map");
    EXPECT_TRUE(merge()) << log.text();
    EXPECT_EQ(ReadRecordedUpdateVersion(work + "/Config/update.ver", "pack:map"), "1.0.1");
}

// The package is read-only on the device; a key written into the work folder does not replace it.
TEST_F(UpdateTrust, ThePackagesKeyComesBeforeTheInstalledCopy) {
    SetUpdatePublicKey("");
    // Stands for a key that was put into the writable work folder.
    TestKey planted;
    writeFile(dir / "package/assets/Config/update.pub", key.publicPem());
    writeFile(work + "/Config/update.pub", planted.publicPem());
    engine::FileUtils::getInstance()->setAppPackageAssetsPath(dir / "package/assets");
    // Signed with the key from the work folder, so the merge would pass if that copy were the one
    // in use.
    planted.sign(patch, "1.0.1", "pack:map");
    auto before = snapshot(work);
    engine::LogCapture log;
    EXPECT_FALSE(merge());
    EXPECT_TRUE(log.contains("update refused: the signature does not match")) << log.text();
    EXPECT_EQ(snapshot(work), before);
    // The same patch signed with the package's key goes through, which shows that the refusal came
    // from the choice of key and not from the patch.
    key.sign(patch, "1.0.1", "pack:map");
    EXPECT_TRUE(merge()) << log.text();
}

TEST_F(UpdateTrust, WithoutAKeyMergesAsBeforeAndSaysSoOnce) {
    SetUpdatePublicKey("");
    engine::LogCapture log;
    ASSERT_TRUE(merge());
    EXPECT_EQ(element(work + "/packs/map.pkg", "map/a.png"), "patched");
    // The patch has no signature and was merged a moment ago. Without a key neither is looked at,
    // so it merges again.
    ASSERT_TRUE(merge());
    const std::string warning = "updates are not verified: no update key (Config/update.pub)";
    size_t first = log.text().find(warning);
    EXPECT_NE(first, std::string::npos) << log.text();
    // A second search from just behind the first hit finds nothing, so two merges gave one
    // warning.
    EXPECT_EQ(log.text().find(warning, first + 1), std::string::npos) << log.text();
    // An unverified patch has no version that could be relied on, so none is recorded.
    EXPECT_FALSE(fileExists(work + "/Config/update.ver"));
}

// ---------------------------------------------------------------------------------------------
// [SECTION] the signature file

// The file reader's rules, each broken once.
TEST(UpdateSignatureFile, ReaderKeepsToTheFormat) {
    // An Ed25519 signature has 64 bytes, which makes 128 hex digits.
    const std::string sig(128, 'a');
    const std::string good =
        "libgame update signature 1\nversion=1.2.3\npurpose=pack:ui-2.x\nlist=signed\ned25519=" + sig + "\n";
    UpdateSignatureFile f;
    std::string why;
    ASSERT_TRUE(ParseUpdateSignature(good.data(), good.size(), f, why)) << why;
    EXPECT_EQ(FormatUpdateVersion(f.version), "1.2.3");
    EXPECT_EQ(f.purpose, "pack:ui-2.x");
    EXPECT_TRUE(f.listSigned);
    EXPECT_EQ(f.signature[0], 0xaa);
    // Writing the parsed fields gives the same text back, so reader and writer agree on order,
    // spelling and line ends.
    EXPECT_EQ(FormatUpdateSignature(f), good);
    // Each text breaks the format in one place and stops before the signature digits. Among the
    // versions, 1.02.3 is turned down so that a version has a single spelling, and a purpose may
    // not contain a path.
    const char* bad[] = {
        "libgame update signature 2\nversion=1.2.3\npurpose=scripts\nlist=none\ned25519=",  // another format
        "libgame update signature 1\nversion=1.2\npurpose=scripts\nlist=none\ned25519=",    // two numbers
        "libgame update signature 1\nversion=1.2.3.4\npurpose=scripts\nlist=none\ned25519=",
        "libgame update signature 1\nversion=1.2.x\npurpose=scripts\nlist=none\ned25519=",
        "libgame update signature 1\nversion=1.02.3\npurpose=scripts\nlist=none\ned25519=",  // two spellings
        "libgame update signature 1\nversion=1.2.1234567890\npurpose=scripts\nlist=none\ned25519=",
        "libgame update signature 1\nversion=1.2.3\npurpose=pack:\nlist=none\ned25519=",
        "libgame update signature 1\nversion=1.2.3\npurpose=pack:../x\nlist=none\ned25519=",
        "libgame update signature 1\nversion=1.2.3\npurpose=assets\nlist=none\ned25519=",
        "libgame update signature 1\r\nversion=1.2.3\npurpose=scripts\nlist=none\ned25519=",
        "libgame update signature 1\nversion=1.2.3\npurpose=scripts\nlist=maybe\ned25519=",
        "libgame update signature 1\nversion=1.2.3\npurpose=scripts\ned25519=",  // no list line
    };
    for (const char* b : bad) {
        // A well formed signature and line end are added, so the fault in the header is the one
        // reason left for a refusal.
        std::string text = std::string(b) + sig + "\n";
        EXPECT_FALSE(ParseUpdateSignature(text.data(), text.size(), f, why)) << text;
    }
    // cut lacks the final line end and extra has bytes after it. The file must match to its last
    // byte, so both are refused.
    std::string cut = good.substr(0, good.size() - 1), extra = good + "x\n", shortSig = good;
    // Takes out two digits just before the line end, which leaves 126 of the 128.
    shortSig.erase(shortSig.size() - 3, 2);
    std::string notHex = good;
    // Replaces the last digit before the line end with a letter that is not hex.
    notHex[notHex.size() - 2] = 'g';
    for (const std::string& t : {cut, extra, shortSig, notHex, std::string()})
        EXPECT_FALSE(ParseUpdateSignature(t.data(), t.size(), f, why)) << t;
    // The folder and the ending are dropped, the ending in either case, while the name keeps its
    // own case: Map.PKG gives pack:Map, which is not pack:map.
    EXPECT_EQ(UpdatePurposeForPack("/a/b/Map.PKG"), "pack:Map");
    EXPECT_EQ(UpdatePurposeForPack("ui.pkg"), "pack:ui");
}

}  // namespace
