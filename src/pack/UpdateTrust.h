// UpdateTrust: the check every downloaded update passes before it is folded into the installed
// packs. The system module's MergePkg and MergeScript call these instead of the bare operations.
//
//   PackInitialize();  TrustedMergePkg(dst, patch);  PackUnitialize();
//   PackInitialize();  TrustedUpdatePkg(out, base, patch, "scripts");  PackUnitialize();
//
// The rule. When the game has an update key (UpdatePublicKey: the host's, else the package's
// "Config/update.pub", else the installed copy of it), a patch is merged only when
//   1. "PATCH.sig" lies beside it and parses (UpdateSignature.h),
//   2. its Ed25519 signature verifies with that key over the patch's bytes, the header and,
//      when the signature says so, the element list "PATCH.txt" (a list it does not cover is
//      left out of the merge),
//   3. the header's purpose is the one asked for ("pack:<dst's name>" for a merge, the caller's
//      for an update; "scripts" for the script pack), and
//   4. the header's version is newer than the installed version of that purpose: the larger of
//      the one recorded by the last verified merge and the installed "Config/update.ini" Version.
// Otherwise the call returns false and logs one line, "update refused: <reason>"; nothing in the
// installed folder has been written (the checks read the patch only). A verified patch is copied
// beside the target ("<target>.verified", with its signed element list) and the copy, hashed
// again and required to be the bytes that were checked, is what is merged, so a patch changed on shared
// storage after the check never gets in. After a merge that ran to its end the version is
// recorded in the record file ("Config/update.ver" in the app work path, one "PURPOSE=VERSION"
// line per purpose; beside the target when there is no work path); one that stopped part-way
// still returns true, as the operations do, but is not recorded, so the patch may come again.
// A damaged or foreign key file refuses every update.
//
// Without a key the bare operation runs, as for games that do not sign, and the log says once per
// process "updates are not verified: no update key (Config/update.pub)".
//
// Same thread and one-at-a-time rule as the pack operations (PackOperations.h).
#pragma once
#include <string>

// The host's key (a PEM "PUBLIC KEY"), taking the place of Config/update.pub; "" clears it.
void SetUpdatePublicKey(const std::string& pem);
// The key in force: the host's, the package's Config/update.pub, the installed copy. False when
// the game has none; true with whatever the file holds otherwise (empty when it cannot be read),
// which the check then refuses unless it is an Ed25519 public key.
bool UpdatePublicKey(std::string& pem);
// Where the installed versions are recorded; "" (the default) for the rule above.
void SetUpdateRecordPath(const std::string& path);

// MergePkg(dst, patch) behind the check, for the purpose "pack:<dst's name without .pkg>".
bool TrustedMergePkg(const char* dst, const char* patch);
// UpdatePkg(out, base, patch) behind the check for `purpose` ("scripts" or "pack:NAME").
bool TrustedUpdatePkg(const char* out, const char* base, const char* patch, const char* purpose);

// Checks only: the signature beside `patch` against `pem` and `purpose` (an empty purpose
// accepts any); on success `version` is the signed version. `why` says what failed.
bool CheckUpdateSignature(const std::string& patch, const std::string& pem, const std::string& purpose,
                          std::string& version, std::string& why);
// The recorded installed version of `purpose` in the record file at `path` ("" when none).
std::string ReadRecordedUpdateVersion(const std::string& path, const std::string& purpose);
