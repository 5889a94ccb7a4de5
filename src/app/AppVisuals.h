// AppVisuals: the few display pieces the installation and recovery screens need (image sprite,
// title label, bar-type progress display) and the engine's texture-rebuild steps, behind plain
// functions so the screens' logic reads the same whatever the renderer offers.
//
// Images are looked up through the engine's file utility; a missing image gives null (the
// screens log it). Nodes returned are autoreleased, ready for addChild.
//
// [SECTION] textures after a lost GL context
#pragma once
#include <string>

namespace engine {
class Node;
}

namespace appvisual {

engine::Node* CreateImage(const std::string& file);
engine::Node* CreateTitle(const std::string& text, const std::string& font, float size);
void SetTitleText(engine::Node* title, const std::string& text);
void SetTitleOutline(engine::Node* title, unsigned char r, unsigned char g, unsigned char b, int width);
// Bar type, midpoint (0, 0), change rate (1, 0), 0 percent; null when the image is missing.
engine::Node* CreateProgressBar(const std::string& file);
void SetProgressPercent(engine::Node* bar, float percent);

// ---------------------------------------------------------------------------------------------
// [SECTION] textures after a lost GL context
void ReleaseRendererResources();  // GL names of volatile textures, GL state cache, shaders
void RestoreGLDefaults();
void ResetRebuildIndex();
bool RebuildStep(int n);  // true when no texture is left
int VolatileTextureCount();
void ReloadAllTextures();
void RebuildNodeTexture(engine::Node* node);  // this node's texture at once (if it has one)
void RemoveNodeTexture(engine::Node* node);   // drop this node's texture from the cache
void RemoveUnusedTextures();

}  // namespace appvisual
