// What the renderer benchmarks share: the headless 960 x 640 view they draw on and the white
// 16 x 16 texture their sprites use.
#pragma once
#include <cstdio>
#include <vector>

#include "platform/GLViewImpl.h"
#include "platform/Image.h"
#include "renderer/Texture2D.h"
#include "renderer/TextureCache.h"

namespace rendererbench {

// The view, or null (and a line on stderr) when there is no GL context.
inline engine::GLViewImpl* openView(const char* name) {
    engine::GLViewImpl* view = engine::GLViewImpl::create(name, 960, 640);
    if (!view) std::fprintf(stderr, "%s: no GL context\n", name);
    return view;
}

inline engine::Texture2D* whiteTexture() {
    std::vector<unsigned char> px(16 * 16 * 4, 255);
    engine::Image img;
    img.initWithRawData(px.data(), px.size(), 16, 16, 32);
    return engine::TextureCache::getInstance()->addImage(&img, "bench:white");
}

}  // namespace rendererbench
