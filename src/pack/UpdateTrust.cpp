// UpdateTrust: the update key, the installed-version record and the checked merge entry points.
//
// [SECTION] settings and files
// [SECTION] the check
// [SECTION] the entry points
#include "pack/UpdateTrust.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "base/Log.h"
#include "pack/PackOperations.h"
#include "pack/UpdateSignature.h"
#include "platform/FileUtils.h"

namespace {

// Gates a pack merge behind a signature check and a version check. Both Trusted entry points hand
// checkedMerge the bare operation as a callable; it loads the key, runs checkSignature on the
// patch, compares versions, copies the patch beside the target, calls the operation on that copy
// and then records the new version. The host's key, the record path and the warned flag are plain
// statics without a lock, so the setters belong before the first merge and on the same thread.
// CheckUpdateSignature runs the same signature checks without merging or looking at the installed
// version.
constexpr const char* kKeyFile = "Config/update.pub";
constexpr const char* kVersionFile = "Config/update.ini";
constexpr const char* kRecordFile = "Config/update.ver";
constexpr size_t kMaxSmallFile = 64 * 1024;

// Empty means the host has set no key, and UpdatePublicKey then looks for a key file.
std::string s_hostKey;
std::string s_recordPath;
bool s_warnedUnverified = false;

// ---------------------------------------------------------------------------------------------
// [SECTION] settings and files

bool readSmallFile(const std::string& path, std::string& out) {
    // Stops once the text has passed the cap, so even a huge file fills at most 65,536 + 4,096
    // bytes. On failure the output may hold part of the file, and a caller that goes on using it
    // has to clear it first, as UpdatePublicKey does.
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    out.clear();
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0 && out.size() <= kMaxSmallFile) out.append(buf, n);
    // Exactly 65,536 bytes still pass and 65,537 fail. ferror is needed because fread can return 0
    // for an error as well as for the end of the file.
    bool ok = !std::ferror(f) && out.size() <= kMaxSmallFile;
    std::fclose(f);
    return ok;
}

bool fileExists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// "a/b/game.pkg" gives "a/b" and a bare "game.pkg" gives ".", so a slash and a name can be
// appended to either.
std::string folderOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

const std::string& workPath() { return engine::FileUtils::getInstance()->getAppWorkPath(); }

std::string recordPathFor(const std::string& target) {
    // The host's path wins, then the app work path, then the target's folder. The choice has to
    // come out the same from run to run, or the version recorded by the last merge is not found.
    if (!s_recordPath.empty()) return s_recordPath;
    // The work path is joined without a separator, here and for the other Config files, so it has
    // to end in a slash.
    if (!workPath().empty()) return workPath() + kRecordFile;
    return folderOf(target) + "/update.ver";
}

// The installer's reading of a version text: each part's leading digits, 0 without any.
UpdateVersion looseVersion(const std::string& text) {
    UpdateVersion v;
    uint32_t* parts[3] = {&v.major, &v.minor, &v.patch};
    const char* s = text.c_str();
    // "1.12rc.3" reads as 1, 12, 3: strtoul stops at the first non-digit and strchr jumps to the
    // next dot. With "2" there is no dot, so s becomes null and the loop ends with minor and patch
    // untouched.
    for (int i = 0; i < 3 && s; ++i) {
        // A number too long for unsigned long comes back as ULONG_MAX, so the cap below catches
        // overflow too.
        unsigned long n = std::strtoul(s, nullptr, 10);
        *parts[i] = n > 999999999ul ? 999999999u : static_cast<uint32_t>(n);
        s = std::strchr(s, '.');
        if (s) ++s;
    }
    return v;
}

// The installed package's version: the first "Version=" line of the installed update.ini.
bool installedPackageVersion(UpdateVersion& out) {
    std::string text;
    if (workPath().empty() || !readSmallFile(workPath() + kVersionFile, text)) return false;
    size_t pos = 0;
    while (pos < text.size()) {
        // Splitting at CR and LF alike turns a CRLF into an extra empty line, which the length
        // test below skips.
        size_t stop = text.find_first_of("\r\n", pos);
        if (stop == std::string::npos) stop = text.size();
        std::string line = text.substr(pos, stop - pos);
        // A bare "Version=" is exactly 8 characters long and is passed over, so a later line can
        // still supply the version.
        if (line.size() > 8 && line.compare(0, 8, "Version=") == 0) {
            out = looseVersion(line.substr(8));
            return true;
        }
        pos = stop + 1;
    }
    return false;
}

// Replaces one purpose's line and keeps the others by writing the whole record to a temporary file
// and renaming it over the old one. A failure before the rename leaves the old record as it was.
bool writeRecord(const std::string& path, const std::string& purpose, const std::string& version) {
    std::string text, old;
    if (readSmallFile(path, old)) {
        size_t pos = 0;
        while (pos < old.size()) {
            size_t lf = old.find('\n', pos);
            if (lf == std::string::npos) lf = old.size();
            std::string line = old.substr(pos, lf - pos);
            // Comparing with the "=" included keeps "scripts2=1.0.0" when the purpose is
            // "scripts". Older lines of the same purpose are dropped, so duplicates collapse into
            // the one appended below.
            if (!line.empty() && line.compare(0, purpose.size() + 1, purpose + "=") != 0) text += line + "\n";
            pos = lf + 1;
        }
    }
    text += purpose + "=" + version + "\n";
    engine::FileUtils::getInstance()->createDirectory(folderOf(path));
    std::string tmp = path + ".tmp";
    FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f) return false;
    // The data is forced to storage before the rename; in the other order a power cut could leave
    // the final name on an empty or short file.
    bool ok =
        std::fwrite(text.data(), 1, text.size(), f) == text.size() && std::fflush(f) == 0 && fsync(fileno(f)) == 0;
    // fclose stands first in the expression so that the handle is closed even after a failed
    // write.
    ok = std::fclose(f) == 0 && ok;
    if (ok) ok = std::rename(tmp.c_str(), path.c_str()) == 0;
    if (!ok) std::remove(tmp.c_str());
    return ok;
}

// Copies src to dst; false (and no dst) when either side fails.
bool copyFile(const std::string& src, const std::string& dst) {
    FILE* in = std::fopen(src.c_str(), "rb");
    if (!in) return false;
    FILE* out = std::fopen(dst.c_str(), "wb");
    bool ok = out != nullptr;
    char buf[65536];
    size_t n;
    while (ok && (n = std::fread(buf, 1, sizeof buf, in)) > 0) ok = std::fwrite(buf, 1, n, out) == n;
    // The loop ends the same way for a read error and for the end of the file; ferror keeps a
    // truncated copy from passing as complete.
    ok = ok && !std::ferror(in);
    std::fclose(in);
    // Buffered bytes may be written out as late as fclose, so its result counts as well.
    if (out) ok = std::fclose(out) == 0 && ok;
    if (!ok) std::remove(dst.c_str());
    return ok;
}

// Results are ignored because either file may not exist. The list's name is the copy's plus
// ".txt", the same pairing as between a patch and its list.
void removeCopy(const std::string& copy) {
    std::remove(copy.c_str());
    std::remove((copy + ".txt").c_str());
}

// Returns false so that a caller can log and fail in one return statement.
bool refuse(const std::string& why) {
    engine::log("update refused: %s", why.c_str());
    return false;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] the check

// Every check but the version; on success `sig` is the parsed file, `digest` the patch's and
// `listDigest` the element list's (when the signature covers it).
bool checkSignature(const std::string& patch, const std::string& pem, const std::string& purpose,
                    UpdateSignatureFile& sig, unsigned char digest[64], unsigned char listDigest[64],
                    std::string& why) {
    // The order matters: listSigned and purpose are filled in by the parse, and the verification
    // needs the digests computed before it. On failure the output arguments may be partly filled,
    // but the reason is set on each failing path.
    std::string sigPath = patch + ".sig", text;
    if (!fileExists(sigPath)) {
        why = "no signature beside the patch [" + sigPath + "]";
        return false;
    }
    if (!readSmallFile(sigPath, text)) {
        why = "cannot read the signature [" + sigPath + "]";
        return false;
    }
    std::string detail;
    if (!ParseUpdateSignature(text.data(), text.size(), sig, detail)) {
        why = "damaged signature [" + sigPath + "]: " + detail;
        return false;
    }
    if (!UpdatePatchDigest(patch, digest)) {
        why = "cannot read the patch [" + patch + "]";
        return false;
    }
    // listDigest stays unset when the signature does not cover a list, so test sig.listSigned
    // before using it.
    if (sig.listSigned && !UpdatePatchDigest(patch + ".txt", listDigest)) {
        why = "the signed element list is missing [" + patch + ".txt]";
        return false;
    }
    if (!VerifyUpdateSignature(pem, sig, digest, sig.listSigned ? listDigest : nullptr, detail)) {
        why = detail + " [" + patch + "]";
        return false;
    }
    // Compared after the verification, when the purpose in the header is known to be signed. An
    // empty purpose skips the test.
    if (!purpose.empty() && sig.purpose != purpose) {
        why = "the patch is for " + sig.purpose + ", not for " + purpose + " [" + patch + "]";
        return false;
    }
    return true;
}

// Copies `from` to `to` and requires the copy's digest to be `want`.
bool copyChecked(const std::string& from, const std::string& to, const unsigned char want[64]) {
    // The digest is taken from the copy as read back, not from the source, so a source that
    // changed between check and copy is caught. A copy that differs stays on disk for checkedMerge
    // to remove.
    unsigned char got[64];
    return copyFile(from, to) && UpdatePatchDigest(to, got) && std::memcmp(got, want, sizeof got) == 0;
}

// The key, or a refusal: `present` false means no key at all.
bool loadKey(std::string& pem, bool& present) {
    // No key gives true with present false, a usable key gives true with present true, and a key
    // that is there but unusable gives false. Keeping the last case apart stops a damaged key file
    // from switching verification off.
    present = UpdatePublicKey(pem);
    return !present || IsUpdatePublicKey(pem);
}

// The whole rule around `merge(patchCopy)`; `target` is the archive the merge writes.
template <typename Merge>
bool checkedMerge(const std::string& target, const std::string& patch, const std::string& purpose, Merge merge) {
    std::string pem;
    bool present = false;
    if (!loadKey(pem, present)) return refuse(std::string("the update key cannot be read (") + kKeyFile + ")");
    if (!present) {
        if (!s_warnedUnverified) {
            s_warnedUnverified = true;
            engine::log("updates are not verified: no update key (%s)", kKeyFile);
        }
        // Without a key the callable gets the caller's own patch path, and no version is compared
        // or recorded.
        return merge(patch);
    }
    UpdateSignatureFile sig;
    unsigned char digest[64], listDigest[64];
    std::string why;
    if (!checkSignature(patch, pem, purpose, sig, digest, listDigest, why)) return refuse(why);

    std::string record = recordPathFor(target);
    UpdateVersion installed;
    // The result can be ignored: without a readable ini the version keeps its constructed value,
    // and the record may still raise it.
    installedPackageVersion(installed);
    UpdateVersion recorded;
    std::string r = ReadRecordedUpdateVersion(record, purpose);
    // The larger version wins. Ini 1.4.0 with record 1.5.0 gives 1.5.0; once a new package brings
    // ini 2.0.0, that record no longer matters.
    if (!r.empty() && ParseUpdateVersion(r, recorded) && CompareUpdateVersion(recorded, installed) > 0)
        installed = recorded;
    // Equal is refused too: with 1.5.0 installed, a patch signed as 1.5.0 stops here and 1.5.1
    // goes on. Without this test an old patch with a valid signature could roll the pack back.
    if (CompareUpdateVersion(sig.version, installed) <= 0)
        return refuse("version " + FormatUpdateVersion(sig.version) + " of " + purpose +
                      " is not newer than the installed " + FormatUpdateVersion(installed) + " [" + patch + "]");

    // What is merged is a private copy with exactly the bytes that were checked; an element list
    // the signature does not cover stays behind (the merge then records no names or CRCs).
    std::string copy = target + ".verified";
    removeCopy(copy);  // what an interrupted earlier merge may have left
    // If the second copy fails, the first may already be complete, so the cleanup removes both
    // names.
    if (!copyChecked(patch, copy, digest) ||
        (sig.listSigned && !copyChecked(patch + ".txt", copy + ".txt", listDigest))) {
        removeCopy(copy);
        return refuse("the patch could not be copied beside [" + target + "] as it was checked");
    }
    std::string version = FormatUpdateVersion(sig.version);
    engine::log("update verified: version %s for %s [%s]", version.c_str(), purpose.c_str(), patch.c_str());
    bool ok = merge(copy);
    removeCopy(copy);
    // A merge that stopped part-way is not the version yet: the same patch may be offered again.
    if (ok && PackOperationInterrupted())
        engine::log("update: the merge of version %s of %s stopped part-way; the version is not recorded",
                    version.c_str(), purpose.c_str());
    else if (ok && !writeRecord(record, purpose, version))
        engine::log("ERROR: cannot record the installed version %s of %s in [%s]", version.c_str(), purpose.c_str(),
                    record.c_str());
    // A failed record write is logged but does not change the result, since the merge has already
    // succeeded by then.
    return ok;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// [SECTION] the entry points

void SetUpdatePublicKey(const std::string& pem) { s_hostKey = pem; }
void SetUpdateRecordPath(const std::string& path) { s_recordPath = path; }

// True means that a key source exists, not that the key is usable. The first source found decides;
// later ones are not tried even when its content is bad.
bool UpdatePublicKey(std::string& pem) {
    pem.clear();
    if (!s_hostKey.empty()) {
        pem = s_hostKey;
        return true;
    }
    engine::FileUtils* fu = engine::FileUtils::getInstance();
    if (fu->isFileExistInAppPackage(kKeyFile)) {
        engine::Data d = fu->getDataFromAppPackageOnly(kKeyFile);
        pem.assign(d.begin(), d.end());
        return true;
    }
    if (!workPath().empty() && fileExists(workPath() + kKeyFile)) {
        // A failed read may have left part of the file in pem. Clearing it and still returning
        // true makes loadKey refuse, whereas false would let the merge run unverified.
        if (!readSmallFile(workPath() + kKeyFile, pem)) pem.clear();
        return true;
    }
    return false;
}

// A matching line whose version does not parse is skipped and the search goes on. The result is in
// FormatUpdateVersion's form, not as the file spells it.
std::string ReadRecordedUpdateVersion(const std::string& path, const std::string& purpose) {
    std::string text;
    if (!readSmallFile(path, text)) return "";
    size_t pos = 0;
    while (pos < text.size()) {
        size_t lf = text.find('\n', pos);
        // A last line without a newline still counts; pos then lands past the end and stops the
        // loop.
        if (lf == std::string::npos) lf = text.size();
        std::string line = text.substr(pos, lf - pos);
        UpdateVersion v;
        // For "scripts" the first 8 characters of "scripts=1.4.2" are compared and "1.4.2" is
        // parsed; a line with nothing after the "=" is too short to match.
        if (line.size() > purpose.size() + 1 && line.compare(0, purpose.size() + 1, purpose + "=") == 0 &&
            ParseUpdateVersion(line.substr(purpose.size() + 1), v))
            return FormatUpdateVersion(v);
        pos = lf + 1;
    }
    return "";
}

// The version is written on success only. The installed version is not consulted, so true does not
// mean that TrustedMergePkg would accept the patch.
bool CheckUpdateSignature(const std::string& patch, const std::string& pem, const std::string& purpose,
                          std::string& version, std::string& why) {
    UpdateSignatureFile sig;
    unsigned char digest[64], listDigest[64];
    if (!checkSignature(patch, pem, purpose, sig, digest, listDigest, why)) return false;
    version = FormatUpdateVersion(sig.version);
    return true;
}

// The purpose is derived from dst, so a patch signed for another pack fails the purpose test.
// Capturing by reference works because checkedMerge calls the lambda before it returns.
bool TrustedMergePkg(const char* dst, const char* patch) {
    if (!dst || !patch) return false;
    return checkedMerge(dst, patch, UpdatePurposeForPack(dst),
                        [&](const std::string& p) { return MergePkg(dst, p.c_str()); });
}

// The purpose is validated first because it becomes the key of a line in the record file. The
// private copy, and the record when it falls back to a folder, sit beside out and not beside base.
bool TrustedUpdatePkg(const char* out, const char* base, const char* patch, const char* purpose) {
    if (!out || !base || !patch || !purpose || !IsValidUpdatePurpose(purpose)) return false;
    return checkedMerge(out, patch, purpose, [&](const std::string& p) { return UpdatePkg(out, base, p.c_str()); });
}
