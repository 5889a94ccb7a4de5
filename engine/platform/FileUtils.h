// FileUtils: how the engine finds and reads files.
//
// Names are resolved against the search paths in order (the full-path lookup, cached). The
// defaults follow the phone's layout: the default resource root (the app work path once it is
// set), then the empty root "", then "assets/". Relative candidates are answered by the file
// source hook (the pack layer registers one) or, while reading from the app package is on, by
// the package's assets; here the package's assets are a folder (setAppPackageAssetsPath).
//
// Main thread for changes; lookups and reads may also come from loader threads.
//
// [SECTION] lookup
// [SECTION] reading
// [SECTION] writing
// [SECTION] search paths
// [SECTION] the program's paths
// [SECTION] the app package
#pragma once
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace engine {

using Data = std::vector<uint8_t>;

class FileUtils {
public:
    enum class Status { OK = 0, NotExists, OpenFailed, ReadFailed, NotInitialized, TooLarge, ObtainSizeFailed };

    // The pack layer's side of existence tests and whole-file reads for relative names.
    class FileSource {
    public:
        virtual ~FileSource() = default;
        virtual bool exists(const std::string& relativeName) = 0;                // packs only
        virtual Status readAll(const std::string& resolvedName, Data& out) = 0;  // relative names
        // Whether `data`, which readAll gave for the name, is what the source records for it (a
        // checksum); true when it records nothing.
        virtual bool isIntact(const std::string& resolvedName, const Data& data) { return true; }
    };

    static FileUtils* getInstance();
    static void destroyInstance();

    // [SECTION] lookup
    std::string fullPathForFilename(const std::string& filename) const;  // "" when not found
    bool isFileExist(const std::string& filename) const;                 // pack-aware test
    bool isAbsolutePath(const std::string& path) const { return !path.empty() && path[0] == '/'; }
    bool isDirectoryExist(const std::string& dir) const;
    void purgeCachedEntries();

    // [SECTION] reading
    // Whole file. With `intact`, content the file source gave is checked against what the source
    // records for it (false: damaged); content from disk counts as intact.
    Status getContents(const std::string& filename, Data& out, bool* intact = nullptr) const;
    Data getDataFromFile(const std::string& filename) const;  // empty on failure
    std::string getStringFromFile(const std::string& filename) const;
    // The package's assets only (never the work path); empty when not there.
    Data getDataFromAppPackageOnly(const std::string& filename) const;
    bool isFileExistInAppPackage(const std::string& filename) const;
    long getFileSize(const std::string& filepath) const;  // -1 when missing

    // [SECTION] writing
    bool writeDataToFile(const Data& data, const std::string& fullPath) const;
    bool writeStringToFile(const std::string& s, const std::string& fullPath) const;
    bool createDirectory(const std::string& path) const;  // with parents
    bool removeFile(const std::string& path) const;
    bool renameFile(const std::string& oldFullPath, const std::string& newFullPath) const;

    // [SECTION] search paths
    void setSearchPaths(const std::vector<std::string>& paths);
    const std::vector<std::string>& getSearchPaths() const { return m_searchPaths; }
    void addSearchPath(const std::string& path, bool front = false);
    void removeSearchPath(const std::string& path);
    void setDefaultResourceRootPath(const std::string& path);
    const std::string& getDefaultResourceRootPath() const { return m_defaultResRoot; }

    // [SECTION] the program's paths
    const std::string& getAppWorkPath() const { return m_appWorkPath; }
    void setAppWorkPath(const std::string& path);  // appends '/', becomes the resource root, resets
    void resetAppWorkPath();                       // cache cleared; paths = root, "", "assets/"
    void setScriptPath(const std::string& path) { m_scriptPath = path; }
    const std::string& getScriptPath() const { return m_scriptPath; }
    void setHomeDirectory(const std::string& path) { m_homeDirectory = path; }
    const std::string& getHomeDirectory() const { return m_homeDirectory; }
    std::string getWritablePath() const;

    // [SECTION] the app package
    void setAppPackageAssetsPath(const std::string& dir);  // the package's "assets" folder
    const std::string& getAppPackageAssetsPath() const { return m_assetsPath; }
    void setReadFromAppPackage(bool on) {
        m_readFromAppPackage = on;
        purgeCachedEntries();
    }
    bool isReadFromAppPackage() const { return m_readFromAppPackage; }

    // When on, a lookup that finds nothing writes a log line.
    void setPopupNotify(bool on) { m_popupNotify = on; }
    bool isPopupNotify() const { return m_popupNotify; }

    void setFileSource(FileSource* source) {
        m_source = source;
        purgeCachedEntries();
    }
    FileSource* getFileSource() const { return m_source; }

private:
    FileUtils();
    bool existsCandidate(const std::string& candidate) const;
    std::string packageAssetPath(const std::string& relative) const;  // "" when no package
    static bool readDisk(const std::string& path, Data& out, Status* status);

    std::vector<std::string> m_searchPaths;
    std::string m_defaultResRoot, m_appWorkPath, m_scriptPath, m_homeDirectory, m_assetsPath;
    bool m_readFromAppPackage = false;
    bool m_popupNotify = false;
    FileSource* m_source = nullptr;
    mutable std::mutex m_cacheMutex;
    mutable std::unordered_map<std::string, std::string> m_fullPathCache;
};

}  // namespace engine
