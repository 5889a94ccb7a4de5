// Stand-in for libFuzzer's main when the compiler has no -fsanitize=fuzzer: runs the target once
// on every file named on the command line (folders are walked one level deep).
#include <cstdint>
#include <cstdio>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <vector>

// Paths become whole-file buffers handed to the target one after another in this process, so an
// abort in the target ends the run and later inputs are not tried. Paths that cannot be opened are
// counted and passed over; the target's return value is ignored.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

static int runFile(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        std::fprintf(stderr, "cannot open %s\n", path.c_str());
        return 1;
    }
    std::vector<uint8_t> bytes;
    uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
    std::fclose(f);
    // An empty file still runs the target, with size 0 and a data pointer that may be null.
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    return 0;
}

int main(int argc, char** argv) {
    int failures = 0, runs = 0;
    for (int i = 1; i < argc; ++i) {
        struct stat st;
        if (stat(argv[i], &st) != 0) {
            std::fprintf(stderr, "missing %s\n", argv[i]);
            ++failures;
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            DIR* d = opendir(argv[i]);
            if (!d) {
                ++failures;
                continue;
            }
            std::vector<std::string> names;
            // Names are copied out because readdir may reuse its entry; the dot test drops "." and
            // ".." along with hidden files.
            while (dirent* e = readdir(d))
                if (e->d_name[0] != '.') names.push_back(e->d_name);
            closedir(d);
            for (auto& n : names) {
                failures += runFile(std::string(argv[i]) + "/" + n);
                ++runs;
            }
        } else {
            failures += runFile(argv[i]);
            ++runs;
        }
    }
    std::printf("ran %d inputs\n", runs);
    return failures ? 1 : 0;
}
