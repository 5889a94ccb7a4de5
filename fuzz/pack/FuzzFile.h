// How the pack harnesses hand inputs to readers that open files by path.
//
// fuzzMemFile(slot, data, size): an anonymous memory file (memfd) named by /proc/self/fd/N; it
// vanishes with the process, so a crash leaves nothing behind.
// fuzzScratchDir(tag): a per-process folder (in /dev/shm where it exists) for files that need real names (an archive beside its
// element list, the outputs of merge/update/diff). Folders of earlier runs of the same tag whose
// process is gone (it crashed) are removed when the first run starts; the folder goes at exit.
#pragma once
#include <dirent.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

inline std::string fuzzMemFile(int slot, const uint8_t* data, size_t size) {
    static int fds[4] = {-1, -1, -1, -1};
    int& fd = fds[slot & 3];
    if (fd < 0) fd = memfd_create("libgame-fuzz", 0);
    if (fd < 0) return "";
    if (ftruncate(fd, 0) != 0) return "";
    size_t done = 0;
    while (done < size) {
        ssize_t n = pwrite(fd, data + done, size - done, static_cast<off_t>(done));
        if (n <= 0) return "";
        done += static_cast<size_t>(n);
    }
    return "/proc/self/fd/" + std::to_string(fd);
}

// The single input of the archive harnesses.
inline std::string fuzzWriteInput(const uint8_t* data, size_t size) { return fuzzMemFile(0, data, size); }

inline const std::string& fuzzScratchDir(const char* tag) {
    struct Dir {
        std::string path;
        explicit Dir(const char* tag) {
            namespace fs = std::filesystem;
            std::string prefix = std::string("libgame-fuzz-") + tag + "-";
            std::error_code ec;
            // A memory file system where there is one: the pack writer syncs every archive it
            // closes, which on a disk costs more than the whole run.
            fs::path tmp = fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path(ec);
            if (ec) tmp = "/tmp";
            for (const auto& e : fs::directory_iterator(tmp, ec)) {
                std::string name = e.path().filename().string();
                if (name.compare(0, prefix.size(), prefix) != 0) continue;
                long pid = std::strtol(name.c_str() + prefix.size(), nullptr, 10);
                if (pid > 0 && kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) fs::remove_all(e.path(), ec);
            }
            path = (tmp / (prefix + std::to_string(getpid()))).string();
            fs::create_directories(path, ec);
        }
        ~Dir() {
            std::error_code ec;
            std::filesystem::remove_all(path, ec);
        }
    };
    static const Dir dir(tag);
    return dir.path;
}

inline bool fuzzWriteFile(const std::string& path, const uint8_t* data, size_t size) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

// Splits an input into parts: each part but the last is preceded by its 16-bit little-endian
// length (cut short at the end of the input).
struct FuzzParts {
    const uint8_t* data;
    size_t size;
    bool next(const uint8_t*& part, size_t& partSize, bool last) {
        if (last) {
            part = data;
            partSize = size;
            size = 0;
            return true;
        }
        if (size < 2) {
            part = data;
            partSize = 0;
            return false;
        }
        size_t n = static_cast<size_t>(data[0]) | (static_cast<size_t>(data[1]) << 8);
        data += 2;
        size -= 2;
        if (n > size) n = size;
        part = data;
        partSize = n;
        data += n;
        size -= n;
        return true;
    }
};
