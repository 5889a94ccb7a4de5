// The display pieces of the installation and recovery screens. While the renderer has no
// sprite, label or progress-bar kinds, an image that exists becomes a plain node of the same
// place in the tree, so the screens' timing and decisions work the same way.
#include "app/AppVisuals.h"

#include "2d/Node.h"
#include "platform/FileUtils.h"

#if __has_include("renderer/TextureCache.h")
#include "renderer/TextureCache.h"
#define VISUALS_HAVE_TEXTURE_CACHE 1
#endif

namespace appvisual {

engine::Node* CreateImage(const std::string& file) {
    if (!engine::FileUtils::getInstance()->isFileExist(file)) return nullptr;
    return engine::Node::create();
}

engine::Node* CreateTitle(const std::string& text, const std::string& font, float size) {
    engine::Node* n = engine::Node::create();
    n->setName(text);
    return n;
}

void SetTitleText(engine::Node* title, const std::string& text) {
    if (title) title->setName(text);
}

void SetTitleOutline(engine::Node*, unsigned char, unsigned char, unsigned char, int) {}

engine::Node* CreateProgressBar(const std::string& file) { return CreateImage(file); }

void SetProgressPercent(engine::Node*, float) {}

void ReleaseRendererResources() {
#ifdef VISUALS_HAVE_TEXTURE_CACHE
    engine::VolatileTextureMgr::releaseAllGLNames();
#endif
}

void RestoreGLDefaults() {}

void ResetRebuildIndex() {
#ifdef VISUALS_HAVE_TEXTURE_CACHE
    engine::VolatileTextureMgr::resetRebuildIndex();
#endif
}

bool RebuildStep(int n) {
#ifdef VISUALS_HAVE_TEXTURE_CACHE
    return engine::VolatileTextureMgr::rebuildStep(n);
#else
    return true;
#endif
}

int VolatileTextureCount() {
#ifdef VISUALS_HAVE_TEXTURE_CACHE
    return static_cast<int>(engine::VolatileTextureMgr::getTextureCount());
#else
    return 0;
#endif
}

void ReloadAllTextures() {
#ifdef VISUALS_HAVE_TEXTURE_CACHE
    engine::VolatileTextureMgr::reloadAllTextures();
#endif
}

void RebuildNodeTexture(engine::Node*) {}
void RemoveNodeTexture(engine::Node*) {}

void RemoveUnusedTextures() {
#ifdef VISUALS_HAVE_TEXTURE_CACHE
    if (engine::TextureCache::hasInstance()) engine::TextureCache::getInstance()->removeUnusedTextures();
#endif
}

}  // namespace appvisual
