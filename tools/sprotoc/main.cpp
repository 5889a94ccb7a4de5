// sprotoc: compiles sproto schema text into the bundle that pysproto.sproto_create reads.
//
//   sprotoc SCHEMA.sproto [MORE.sproto ...] OUT.spb
//
// Exit status: 0 written; 1 a schema error ("FILE:LINE: message" on stderr) or an I/O error;
// 2 a usage error. Nothing is written when the schema has an error.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "SprotoCompiler.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: sprotoc SCHEMA.sproto [MORE.sproto ...] OUT.spb\n");
        return 2;
    }
    std::vector<SprotoSource> sources;
    for (int i = 1; i < argc - 1; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "sprotoc: cannot read %s\n", argv[i]);
            return 1;
        }
        std::ostringstream text;
        text << in.rdbuf();
        sources.push_back({argv[i], text.str()});
    }
    std::string bundle, error;
    if (!SprotoCompile(sources, &bundle, &error)) {
        std::fprintf(stderr, "sprotoc: %s\n", error.c_str());
        return 1;
    }
    const char* outPath = argv[argc - 1];
    std::string tmp = std::string(outPath) + ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out.write(bundle.data(), static_cast<std::streamsize>(bundle.size()));
        if (!out) {
            std::fprintf(stderr, "sprotoc: cannot write %s\n", outPath);
            std::remove(tmp.c_str());
            return 1;
        }
    }
    if (std::rename(tmp.c_str(), outPath) != 0) {
        std::fprintf(stderr, "sprotoc: cannot write %s\n", outPath);
        std::remove(tmp.c_str());
        return 1;
    }
    return 0;
}
