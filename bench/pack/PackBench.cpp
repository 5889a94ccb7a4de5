// Pack benchmarks, each against a baseline measured in the same run:
//   1. whole-element reads through pfopen/GetBuffer vs open()+read() of a plain file with the
//      same bytes, 1 KiB .. 4 MiB (ratio = plain time / pack time; >= 0.8 wanted from 64 KiB up);
//   2. index lookups per second in a 100,000-element archive vs std::unordered_map;
//   3. `pkgtool create` vs `cp -r` of the same tree.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>
#include <zlib.h>

#include "BenchTimer.h"
#include "pack/PackFileApi.h"
#include "pack/XPackFile.h"
#include "pack/XPackList.h"

namespace {

// Appends the four bytes in the machine's own byte order.
void put32(std::string& s, uint32_t v) { s.append(reinterpret_cast<const char*>(&v), 4); }

// A minimal archive writer (the byte layout directly).
void writeArchive(const std::string& path, const std::vector<std::pair<uint32_t, std::string>>& elems) {
    std::string out;
    // Four zero bytes come first, so element data starts at offset 4. After them come the
    // elements, the index and a trailer of six words.
    put32(out, 0);
    std::vector<std::array<uint32_t, 4>> index;
    for (auto& e : elems) {
        // An entry is the id, the offset and the size twice, since the bytes are appended
        // unchanged. The offset is taken before the append: elements of 1024 and 4096 bytes get
        // offsets 4 and 1028, and the index then starts at 5124.
        index.push_back({e.first, static_cast<uint32_t>(out.size()), static_cast<uint32_t>(e.second.size()),
                         static_cast<uint32_t>(e.second.size())});
        out += e.second;
    }
    // Arrays compare word by word, so this orders the entries by id. The data can stay in
    // insertion order because each entry already carries its offset.
    std::sort(index.begin(), index.end());
    std::string idx;
    for (auto& e : index)
        for (uint32_t v : e) put32(idx, v);
    // The checksum covers the plain index, so it has to be taken before PF_Compress rewrites those
    // bytes in place.
    uint32_t crc =
        static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(idx.data()), static_cast<uInt>(idx.size())));
    unsigned n;
    PF_Compress(&idx[0], static_cast<unsigned>(idx.size()), &idx[0], n, 5);
    out += idx;
    // The trailer is 24 bytes: entry count, index size twice, checksum and two zeros. Seven
    // elements give a count of 7 and a size of 7 * 16 = 112.
    for (uint32_t v : {static_cast<uint32_t>(index.size()), static_cast<uint32_t>(idx.size()),
                       static_cast<uint32_t>(idx.size()), crc, 0u, 0u})
        put32(out, v);
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(out.data(), 1, out.size(), f);
    std::fclose(f);
}

void writeFile(const std::string& path, const std::string& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

// Results of the timed loops are added here; being volatile, it keeps the compiler from dropping
// the work that produced them.
volatile uint64_t g_sink = 0;

void benchReads(const std::string& dir) {
    std::printf("-- whole-element reads: pfopen/GetBuffer vs open()+read() of the same bytes\n");
    std::printf("%10s %14s %14s %8s\n", "size", "plain MB/s", "pack MB/s", "ratio");
    std::vector<size_t> sizes = {1 << 10, 4 << 10, 16 << 10, 64 << 10, 256 << 10, 1 << 20, 4 << 20};
    std::vector<std::pair<uint32_t, std::string>> elems;
    std::mt19937 rng(7);
    for (size_t s : sizes) {
        std::string bytes(s, '\0');
        for (auto& c : bytes) c = static_cast<char>(rng());
        std::string name = "res/e" + std::to_string(s) + ".bin";
        // The id is the hash of the very name later given to pfopen, so both places must build the
        // same string.
        elems.push_back({PF_GetFileNameHash(name.c_str()), bytes});
        writeFile(dir + "/plain" + std::to_string(s), bytes);
    }
    std::string pack = dir + "/bench.pkg", list = dir + "/list.txt";
    writeArchive(pack, elems);
    writeFile(list, pack + "\n");
    // The list file holds one archive path per line. It has to be loaded before the pfopen calls
    // below, which find the elements by name.
    PF_LoadPkgFiles(list.c_str());
    for (size_t s : sizes) {
        std::string name = "res/e" + std::to_string(s) + ".bin", plain = dir + "/plain" + std::to_string(s);
        // Aims at 64 MiB per round, kept within 20 to 20,000 reads: 64 KiB gives 1024 reads, 1 KiB
        // would give 65,536 and is cut to 20,000, and 4 MiB would give 16 and is raised to 20.
        int iters = static_cast<int>(std::max<size_t>(20, (256u << 20) / s / 4));
        if (iters > 20000) iters = 20000;
        auto plainReads = [&] {
            for (int i = 0; i < iters; ++i) {
                int fd = ::open(plain.c_str(), O_RDONLY);
                struct stat st;
                fstat(fd, &st);
                // The buffer is allocated and freed on each pass, so the baseline pays for memory
                // as a caller reading a whole file would.
                char* buf = static_cast<char*>(std::malloc(static_cast<size_t>(st.st_size)));
                ssize_t got = ::read(fd, buf, static_cast<size_t>(st.st_size));
                ::close(fd);
                g_sink += static_cast<uint64_t>(got) + static_cast<unsigned char>(buf[0]);
                std::free(buf);
            }
        };
        auto packReads = [&] {
            for (int i = 0; i < iters; ++i) {
                IFile* f = pfopen(name.c_str(), "rb");
                unsigned size = f->GetSize();
                char* buf = static_cast<char*>(f->GetBuffer());
                g_sink += size + static_cast<unsigned char>(buf[0]);
                pfclose(f);
            }
        };
        auto [tPlain, tPack] = benchtimer::bestSecondsInTurn(3, plainReads, packReads, 0);
        // MB here means 2^20 bytes. The ratio is plain time over pack time, so a value above 1
        // means the pack reads were faster.
        double mb = static_cast<double>(s) * iters / (1 << 20);
        std::printf("%10zu %14.1f %14.1f %8.2f\n", s, mb / tPlain, mb / tPack, tPlain / tPack);
    }
    PF_ClearPkgFiles();
}

void benchLookups(const std::string& dir) {
    std::printf("-- index lookups in a 100,000-element archive vs std::unordered_map\n");
    std::vector<std::pair<uint32_t, std::string>> elems;
    std::vector<uint32_t> ids;
    std::mt19937 rng(11);
    std::unordered_map<uint32_t, uint32_t> baseline;
    while (ids.size() < 100000) {
        // Setting the low bit means id 0 never occurs. A repeated id fails the emplace and is
        // skipped, so the loop runs until there are 100,000 distinct ids.
        uint32_t id = rng() | 1u;
        if (baseline.emplace(id, static_cast<uint32_t>(ids.size())).second) {
            ids.push_back(id);
            // One-byte elements keep the file small: about 100 KB of data beside an index of 1.6
            // MB.
            elems.push_back({id, "x"});
        }
    }
    std::string pack = dir + "/lookup.pkg";
    writeArchive(pack, elems);
    XPackFile::Initialize();
    XPackFile archive;
    if (!archive.Open(pack.c_str(), 0)) {
        std::printf("cannot open %s\n", pack.c_str());
        return;
    }
    // Both sides look up the same shuffled order, so neither gains from insertion order. Every id
    // exists, so only hits are measured.
    std::vector<uint32_t> order = ids;
    std::shuffle(order.begin(), order.end(), rng);
    const int rounds = 20;
    double tPack = benchtimer::secondsOf([&] {
        for (int r = 0; r < rounds; ++r)
            for (uint32_t id : order) {
                XPackFile::XPackElemFileRef ref;
                g_sink += archive.FindElemFile(id, ref) ? ref.nElemIndex : 0;
            }
    });
    double tMap = benchtimer::secondsOf([&] {
        for (int r = 0; r < rounds; ++r)
            for (uint32_t id : order) {
                auto it = baseline.find(id);
                g_sink += it != baseline.end() ? it->second : 0;
            }
    });
    // 20 rounds of 100,000 ids make 2,000,000 lookups a side.
    double n = static_cast<double>(rounds) * order.size();
    std::printf("archive: %.2f M lookups/s   unordered_map: %.2f M lookups/s   ratio %.2f\n", n / tPack / 1e6,
                n / tMap / 1e6, tMap / tPack);
    archive.Close();
    XPackFile::Terminate();
}

// The time includes starting the shell. A failing command is reported with the raw status from
// std::system, but its time is still returned and counted.
double runTimed(const std::string& cmd) {
    int rc = 0;
    double t = benchtimer::secondsOf([&] { rc = std::system(cmd.c_str()); });
    if (rc != 0) std::printf("command failed (%d): %s\n", rc, cmd.c_str());
    return t;
}

void benchCreate(const std::string& dir) {
#ifdef PKGTOOL_PATH
    std::printf("-- pkgtool create vs cp -r (2,000 files, 8 KiB each, in 20 folders)\n");
    std::string tree = dir + "/tree";
    std::mt19937 rng(5);
    for (int d = 0; d < 20; ++d) {
        // The root is made before its subfolder; from the second pass on that call just finds it
        // there, and its result is ignored.
        std::string sub = tree + "/d" + std::to_string(d);
        ::mkdir(tree.c_str(), 0755);
        ::mkdir(sub.c_str(), 0755);
        for (int i = 0; i < 100; ++i) {
            // Random bytes, 2,000 * 8192 = 16,384,000 in all.
            std::string bytes(8192, '\0');
            for (auto& c : bytes) c = static_cast<char>(rng());
            writeFile(sub + "/f" + std::to_string(i) + ".dat", bytes);
        }
    }
    double tCp = 1e30, tPk = 1e30;
    for (int rep = 0; rep < 3; ++rep) {
        // Clears the last repetition's output outside the two timings. If the copy were left, cp
        // -r would put the tree inside it instead of creating it afresh.
        runTimed("rm -rf '" + dir + "/copy' '" + dir + "/tree.pkg' '" + dir + "/tree.pkg.txt'");
        tCp = std::min(tCp, runTimed("cp -r '" + tree + "' '" + dir + "/copy'"));
        // The tool's error output is discarded, so a failure shows only through the message
        // runTimed prints.
        tPk = std::min(
            tPk, runTimed(std::string(PKGTOOL_PATH) + " create '" + dir + "/tree.pkg' '" + tree + "' 2>/dev/null"));
    }
    std::printf("cp -r: %.3fs   pkgtool create: %.3fs   ratio (cp / pkgtool) %.2f\n", tCp, tPk, tCp / tPk);
    std::printf("(pkgtool also flushes the archive to storage before renaming it into place; cp does not)\n");
#else
    std::printf("-- pkgtool create vs cp -r: pkgtool not built, skipped\n");
#endif
}

}  // namespace

int main() {
    char tmpl[] = "/tmp/packbenchXXXXXX";
    std::string dir = mkdtemp(tmpl);
    benchReads(dir);
    benchLookups(dir);
    benchCreate(dir);
    // All files of the three benchmarks live under this one directory, so a single removal at the
    // end is enough.
    std::system(("rm -rf '" + dir + "'").c_str());
    return 0;
}
