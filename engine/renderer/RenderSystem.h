// RenderSystem: joins the renderer to the director. GLViewImpl::create calls install(), which
//   - makes the renderer, the program cache and the texture cache for the new context,
//   - sets the view on the director and installs the frame's draw step (clear, visit the running
//     scene and the notification node, render the queue, statistics, swap),
//   - fills the director's cache hooks: purge (texture cache and sprite frames emptied), memory
//     warning (unused textures removed) and clean-unused (mask bit 0x1: unused sprite frames;
//     0x2000: every unused texture; otherwise unused textures whose kind k has bit 1 << k set).
//
//   RenderSystem::captureNextFrame("build/shot.png");   // written after the next frame renders
//   RenderSystem::onContextRecreated();                 // after the host rebuilt the GL surface
#pragma once
#include <string>

#include "base/Director.h"

namespace engine {

class GLView;
class Scene;
class Node;

class RenderSystem : public DrawDelegate {
public:
    static RenderSystem* getInstance();
    static void install(GLView* view);
    static void viewDestroyed(GLView* view);
    static void onDesignResolutionChanged();
    // Old GL names forgotten, state cache invalidated, programs relinked, renderer buffers remade;
    // then the custom event "event_renderer_recreated". Textures are rebuilt by the caller (all at
    // once with VolatileTextureMgr::reloadAllTextures, or stepwise).
    static void onContextRecreated();
    static void captureNextFrame(const std::string& pngPath);
    static void setDefaultProjection();  // 2-D orthographic over the design resolution
    // The GL state a frame starts from: no depth, cull, scissor or stencil test, premultiplied
    // blending, the state cache forgotten, the default projection and viewport. For restarts.
    static void setGLDefaultValues();

    void drawFrame(Scene* runningScene, Node* notificationNode, bool displayStats) override;
    // One frame of a tree without swapping (tests read the pixels back afterwards).
    void renderScene(Node* root);
    unsigned int getFramesDrawn() const { return m_frames; }
    float getFrameRate() const { return m_fps; }

private:
    void limitFramesInFlight();  // waits for the frame before the last
    void drawStats();
    GLView* m_view = nullptr;
    std::string m_capturePath;
    unsigned int m_frames = 0;
    float m_fps = 0, m_accum = 0;
    int m_accumFrames = 0;
    uint64_t m_lastTicks = 0;
};

}  // namespace engine
