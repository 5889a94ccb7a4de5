// FileUtils: how the engine finds and reads files; the interface and its contracts: FileUtils.h.
#include "platform/FileUtils.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

#include "base/Log.h"

namespace engine {

namespace {
// Turns file names into disk paths or relative names for the file source, and reads, writes and
// tests the files behind them. A lookup joins the name to each search path in turn and caches the
// first hit; reads then pick the disk, the package folder or the file source from the result.
// Changing the search list, the package settings or the source purges the cache, since an old hit
// could point to the wrong place. The mutex covers that cache alone, so settings must not change
// while loader threads read.
FileUtils* s_instance = nullptr;

bool diskFileExists(const std::string& path) {
    struct stat st;
    // stat follows symbolic links, so a link to a regular file counts, while a directory does not.
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}
}  // namespace

// Creation takes no lock, so the first call has to come before loader threads share the object.
FileUtils* FileUtils::getInstance() {
    if (!s_instance) s_instance = new FileUtils();
    return s_instance;
}

void FileUtils::destroyInstance() {
    delete s_instance;
    // Without this reset the next getInstance() would return the deleted object instead of
    // building one with default settings.
    s_instance = nullptr;
}

// The resource root is still empty here, so the first search list is "", "", "assets/".
FileUtils::FileUtils() { resetAppWorkPath(); }

void FileUtils::purgeCachedEntries() {
    // The mutex is not recursive: a caller that already holds it would deadlock here.
    std::lock_guard<std::mutex> lock(m_cacheMutex);
    m_fullPathCache.clear();
}

std::string FileUtils::packageAssetPath(const std::string& relative) const {
    if (m_assetsPath.empty()) return "";
    std::string r = relative;
    // The stored folder already is the assets folder, so the prefix is dropped: with "/p/assets/",
    // both "a.png" and "assets/a.png" give "/p/assets/a.png".
    if (r.compare(0, 7, "assets/") == 0) r = r.substr(7);
    return m_assetsPath + r;
}

// A candidate is a search path joined with a name: absolute ones live on disk; relative ones are
// the package's assets (while reading from it) or the packs.
bool FileUtils::existsCandidate(const std::string& candidate) const {
    if (isAbsolutePath(candidate)) return diskFileExists(candidate);
    if (m_readFromAppPackage) {
        std::string p = packageAssetPath(candidate);
        // A miss in the package is not final; the file source is still asked.
        if (!p.empty() && diskFileExists(p)) return true;
    }
    if (m_source) return m_source->exists(candidate);
    return false;
}

std::string FileUtils::fullPathForFilename(const std::string& filename) const {
    if (filename.empty()) return "";
    // Absolute names come back untested, so a non-empty result does not prove that the file
    // exists.
    if (isAbsolutePath(filename)) return filename;
    {
        // The lock is held for the cache access only, not during the disk and source tests below.
        // Two threads may therefore resolve the same name at once.
        std::lock_guard<std::mutex> lock(m_cacheMutex);
        auto it = m_fullPathCache.find(filename);
        if (it != m_fullPathCache.end()) return it->second;
    }
    for (const auto& sp : m_searchPaths) {
        std::string candidate = sp + filename;
        if (existsCandidate(candidate)) {
            std::lock_guard<std::mutex> lock(m_cacheMutex);
            // Only hits are stored. A missing name is searched again on each call, so a file that
            // appears later is found without a purge.
            m_fullPathCache[filename] = candidate;
            return candidate;
        }
    }
    if (m_popupNotify) log("FileUtils: file not found: %s", filename.c_str());
    return "";
}

bool FileUtils::isFileExist(const std::string& filename) const {
    if (filename.empty()) return false;
    // With package reading off, names without ".pkg" skip the search paths and the cache: a
    // relative one is tried in the source as given, then under the default resource root.
    if (!m_readFromAppPackage && filename.find(".pkg") == std::string::npos) {
        if (isAbsolutePath(filename)) {
            FILE* f = std::fopen(filename.c_str(), "r");
            if (f) std::fclose(f);
            return f != nullptr;
        }
        if (m_source && m_source->exists(filename)) return true;
        return diskFileExists(m_defaultResRoot + filename);
    }
    return !fullPathForFilename(filename).empty();
}

bool FileUtils::isDirectoryExist(const std::string& dir) const {
    struct stat st;
    return stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool FileUtils::readDisk(const std::string& path, Data& out, Status* status) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        *status = Status::OpenFailed;
        return false;
    }
    struct stat st;
    // Opening a directory for reading can succeed, so the type is checked too. Using fstat on the
    // open handle ties the size to the very file being read.
    if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) {
        std::fclose(f);
        *status = Status::ObtainSizeFailed;
        return false;
    }
    out.resize(static_cast<size_t>(st.st_size));
    size_t got = out.empty() ? 0 : std::fread(out.data(), 1, out.size(), f);
    std::fclose(f);
    // A short read discards the partial bytes, so callers get the whole file or nothing.
    if (got != out.size()) {
        out.clear();
        *status = Status::ReadFailed;
        return false;
    }
    *status = Status::OK;
    return true;
}

FileUtils::Status FileUtils::getContents(const std::string& filename, Data& out, bool* intact) const {
    out.clear();
    if (intact) *intact = true;
    if (filename.empty()) return Status::NotExists;
    std::string full = isAbsolutePath(filename) ? filename : fullPathForFilename(filename);
    if (full.empty()) return Status::NotExists;
    Status st = Status::OK;
    if (isAbsolutePath(full)) {
        readDisk(full, out, &st);
        return st;
    }
    // The package comes before the source, as in existsCandidate, so the read uses the place that
    // answered the lookup. If the package file exists but fails to read, that status is returned
    // and the source is not tried.
    if (m_readFromAppPackage) {
        std::string p = packageAssetPath(full);
        if (!p.empty() && diskFileExists(p)) {
            readDisk(p, out, &st);
            return st;
        }
    }
    if (!m_source) return Status::NotExists;
    st = m_source->readAll(full, out);
    // Damage does not change the status: the data is still handed out with OK, and only the flag
    // tells.
    if (st == Status::OK && intact) *intact = m_source->isIntact(full, out);
    return st;
}

Data FileUtils::getDataFromFile(const std::string& filename) const {
    Data d;
    // An empty file and a failed read look the same to the caller; getContents tells them apart.
    if (getContents(filename, d) != Status::OK) d.clear();
    return d;
}

std::string FileUtils::getStringFromFile(const std::string& filename) const {
    Data d = getDataFromFile(filename);
    return std::string(d.begin(), d.end());
}

Data FileUtils::getDataFromAppPackageOnly(const std::string& filename) const {
    Data d;
    std::string p = packageAssetPath(filename);
    Status st;
    if (p.empty() || !readDisk(p, d, &st)) d.clear();
    return d;
}

bool FileUtils::isFileExistInAppPackage(const std::string& filename) const {
    std::string p = packageAssetPath(filename);
    return !p.empty() && diskFileExists(p);
}

long FileUtils::getFileSize(const std::string& filepath) const {
    std::string full = isAbsolutePath(filepath) ? filepath : fullPathForFilename(filepath);
    if (full.empty()) return -1;
    if (!isAbsolutePath(full)) {
        Data d;
        // A relative name has no disk entry to query, so its size costs a full read.
        if (getContents(full, d) != Status::OK) return -1;
        return static_cast<long>(d.size());
    }
    struct stat st;
    if (stat(full.c_str(), &st) != 0) return -1;
    return static_cast<long>(st.st_size);
}

bool FileUtils::writeDataToFile(const Data& data, const std::string& fullPath) const {
    FILE* f = std::fopen(fullPath.c_str(), "wb");
    if (!f) return false;
    size_t n = data.empty() ? 0 : std::fwrite(data.data(), 1, data.size(), f);
    // fclose flushes buffered bytes and can be the first call to report a full disk. It stands
    // first in the test so the file is closed even after a short write.
    bool ok = std::fclose(f) == 0 && n == data.size();
    return ok;
}

bool FileUtils::writeStringToFile(const std::string& s, const std::string& fullPath) const {
    return writeDataToFile(Data(s.begin(), s.end()), fullPath);
}

bool FileUtils::createDirectory(const std::string& path) const {
    if (path.empty()) return false;
    std::string cur;
    size_t i = 0;
    while (i <= path.size()) {
        size_t j = path.find('/', i);
        if (j == std::string::npos) j = path.size();
        cur = path.substr(0, j);
        // For "/a/b" the prefixes are "", "/a" and "/a/b"; the empty one before the leading slash
        // is skipped.
        if (!cur.empty() && !isDirectoryExist(cur)) {
            // EEXIST is tolerated because someone else may create the directory after the test
            // above.
            if (mkdir(cur.c_str(), 0755) != 0 && errno != EEXIST) return false;
        }
        i = j + 1;
    }
    return isDirectoryExist(path);
}

bool FileUtils::removeFile(const std::string& path) const { return ::unlink(path.c_str()) == 0; }

bool FileUtils::renameFile(const std::string& oldFullPath, const std::string& newFullPath) const {
    return std::rename(oldFullPath.c_str(), newFullPath.c_str()) == 0;
}

void FileUtils::setSearchPaths(const std::vector<std::string>& paths) {
    m_searchPaths.clear();
    for (auto p : paths) {
        // Lookups join by plain concatenation, hence the slash. An empty path must stay empty, or
        // "a.png" would become the absolute "/a.png".
        if (!p.empty() && p.back() != '/') p += '/';
        m_searchPaths.push_back(p);
    }
    purgeCachedEntries();
}

void FileUtils::addSearchPath(const std::string& path, bool front) {
    std::string p = path;
    if (!p.empty() && p.back() != '/') p += '/';
    if (front) m_searchPaths.insert(m_searchPaths.begin(), p);
    else m_searchPaths.push_back(p);
    purgeCachedEntries();
}

void FileUtils::removeSearchPath(const std::string& path) {
    std::string p = path;
    if (!p.empty() && p.back() != '/') p += '/';
    // The argument was given the same slash as the stored entries, so "res" matches "res/";
    // duplicates go as well.
    m_searchPaths.erase(std::remove(m_searchPaths.begin(), m_searchPaths.end(), p), m_searchPaths.end());
    purgeCachedEntries();
}

void FileUtils::setDefaultResourceRootPath(const std::string& path) {
    // Only the root changes here; the search list keeps the old one until resetAppWorkPath().
    m_defaultResRoot = path;
    if (!m_defaultResRoot.empty() && m_defaultResRoot.back() != '/') m_defaultResRoot += '/';
}

void FileUtils::setAppWorkPath(const std::string& path) {
    m_appWorkPath = path;
    if (m_appWorkPath.empty() || m_appWorkPath.back() != '/') m_appWorkPath += '/';
    // The root must be set before the reset, which copies it into the search list. Paths added
    // earlier are lost.
    setDefaultResourceRootPath(m_appWorkPath);
    resetAppWorkPath();
}

void FileUtils::resetAppWorkPath() {
    purgeCachedEntries();
    m_searchPaths = {m_defaultResRoot, "", "assets/"};
}

std::string FileUtils::getWritablePath() const {
    // Each branch returns a path ending in '/', so callers can append a file name directly.
    if (!m_appWorkPath.empty()) return m_appWorkPath;
    if (!m_homeDirectory.empty()) return m_homeDirectory.back() == '/' ? m_homeDirectory : m_homeDirectory + "/";
    return "./";
}

void FileUtils::setAppPackageAssetsPath(const std::string& dir) {
    m_assetsPath = dir;
    if (!m_assetsPath.empty() && m_assetsPath.back() != '/') m_assetsPath += '/';
    purgeCachedEntries();
}

}  // namespace engine
