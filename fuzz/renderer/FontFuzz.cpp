// TrueType/OpenType font files through FreeType labels (Label::createWithTTF): the face, embedded
// bitmap strikes of any depth and outlines at several sizes, with outline and shadow, wrapped
// lines. Written to a scratch file because labels read fonts by path. No GL context: the raster
// and composition run, the texture upload is refused. The scratch folder is made and removed for
// each input: libFuzzer ends without running exit handlers.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "2d/Label.h"
#include "base/AutoreleasePool.h"
#include "base/DeletionQueue.h"
#include "base/Log.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool quiet = (engine::setLogToStderr(false), true);
    (void)quiet;
    const char* tmp = std::getenv("TMPDIR");
    std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/fuzz_font_XXXXXX";
    if (!mkdtemp(tmpl.data())) std::abort();
    const std::string dir = tmpl;
    // A new name each time: the face cache keys on the path.
    static unsigned n = 0;
    std::string path = dir + "/f" + std::to_string(n++ % 4) + ".ttf";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
    {
        engine::AutoreleasePool pool;
        for (float px : {8.f, 10.f, 12.f, 14.f, 31.f}) {
            engine::Label* l =
                engine::Label::createWithTTF("A Ag\n\xe4\xbd\xa0 wrap me", path, px, engine::Size(40, 0));
            if (!l) break;
            l->enableOutline(engine::Color4B(0, 0, 255, 255), 2);
            l->enableShadow(engine::Color4B::BLACK, engine::Size(2, -2), 1);
        }
    }
    engine::DeletionQueue::instance().drain();
    std::remove(path.c_str());
    rmdir(dir.c_str());
    return 0;
}
