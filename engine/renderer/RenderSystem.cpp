// RenderSystem: joins the renderer to the director; the interface and its contracts: RenderSystem.h.
#include "renderer/RenderSystem.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <chrono>

#include "2d/Node.h"
#include "2d/Scene.h"
#include "2d/SpriteFrameCache.h"
#include "3d/Model3D.h"
#include "3d/Shader3D.h"
#include "base/EventDispatcher.h"
#include "base/Log.h"
#include "platform/GLViewImpl.h"
#include "platform/PixelBuffer.h"
#include "renderer/GLProgram.h"
#include "renderer/GLStateCache.h"
#include "renderer/Renderer.h"
#include "renderer/StatsDisplay.h"
#include "renderer/TextureCache.h"

namespace engine {

static RenderSystem* s_system = nullptr;

RenderSystem* RenderSystem::getInstance() {
    if (!s_system) s_system = new RenderSystem();
    return s_system;
}

void RenderSystem::install(GLView* view) {
    RenderSystem* rs = getInstance();
    rs->m_view = view;
    Renderer::getInstance()->initGLView();
    GLProgramCache::getInstance();
    TextureCache::getInstance();
    Director* d = Director::getInstance();
    d->setDrawDelegate(rs);
    d->setPurgeCachesHandler([] {
        if (SpriteFrameCache::hasInstance()) SpriteFrameCache::getInstance()->removeSpriteFrames();
        if (TextureCache::hasInstance()) TextureCache::getInstance()->removeAllTextures();
    });
    d->setMemoryWarningPurge([] {
        if (TextureCache::hasInstance()) TextureCache::getInstance()->removeUnusedTextures();
        pixelpool::trim();  // idle image blocks waiting for reuse go back to the system
    });
    d->setCleanUnusedHandler([](uint32_t mask) {
        if ((mask & 0x1) && SpriteFrameCache::hasInstance())
            SpriteFrameCache::getInstance()->removeUnusedSpriteFrames();
        if (!TextureCache::hasInstance()) return;
        if (mask & 0x2000) TextureCache::getInstance()->removeUnusedTextures();
        else if (mask & ~0x1u) TextureCache::getInstance()->removeUnusedTexturesOfKindMask(mask & ~0x1u);
    });
    d->setOpenGLView(view);
    setDefaultProjection();
}

void RenderSystem::viewDestroyed(GLView* view) {
    if (!s_system || s_system->m_view != view) return;
    s_system->m_view = nullptr;
    if (Director::hasInstance() && Director::getInstance()->getDrawDelegate() == s_system)
        Director::getInstance()->setDrawDelegate(nullptr);
}

void RenderSystem::onDesignResolutionChanged() { setDefaultProjection(); }

void RenderSystem::setDefaultProjection() {
    Director* d = Director::getInstance();
    Size s = d->getWinSize();
    if (d->getProjection() == 1 && s.height > 0) {
        // Perspective: the eye in front of the centre, the z = 0 plane filling the design area.
        float zeye = s.height / 1.1566f;
        Mat4 p = Mat4::createPerspective(60, s.width / s.height, 10, zeye + s.height / 2 + 262144);
        Mat4 v = Mat4::createLookAt(Vec3(s.width / 2, s.height / 2, zeye), Vec3(s.width / 2, s.height / 2, 0),
                                    Vec3(0, 1, 0));
        Renderer::loadProjection(p * v);
    } else {
        // A deep depth range: 3-D sprites in the 2-D world (map roles) carry large depths.
        Renderer::loadProjection(Mat4::createOrthographicOffCenter(0, s.width, 0, s.height, -262144, 262144));
    }
    // The viewport too: foreign code (render textures run outside a frame, the host) may have moved it.
    if (GLView* v = Director::getInstance()->getOpenGLView()) {
        const Rect& vp = v->getViewPortRect();
        if (vp.size.width > 0 && vp.size.height > 0)
            glViewport((GLint)vp.origin.x, (GLint)vp.origin.y, (GLsizei)vp.size.width, (GLsizei)vp.size.height);
    }
}

void RenderSystem::setGLDefaultValues() {
    if (!Renderer::hasInstance()) return;  // no GL view, no GL state
    gl::invalidateStateCache();
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_STENCIL_TEST);
    gl::blendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    setDefaultProjection();
}

void RenderSystem::onContextRecreated() {
    VolatileTextureMgr::releaseAllGLNames();
    ModelData::contextRecreated();
    Shader3D::contextRecreated();
    gl::invalidateStateCache();
    GLProgramCache::getInstance()->reloadDefaultGLPrograms();
    Renderer::getInstance()->initGLView();
    if (Director::hasInstance() && Director::getInstance()->getEventDispatcher())
        Director::getInstance()->getEventDispatcher()->dispatchCustomEvent("event_renderer_recreated");
}

void RenderSystem::captureNextFrame(const std::string& pngPath) { getInstance()->m_capturePath = pngPath; }

void RenderSystem::drawFrame(Scene* runningScene, Node* notificationNode, bool displayStats) {
    Renderer* r = Renderer::getInstance();
    auto now = (uint64_t)std::chrono::duration_cast<std::chrono::microseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
                   .count();
    if (m_lastTicks) {
        m_accum += (now - m_lastTicks) / 1e6f;
        ++m_accumFrames;
        if (m_accum >= 0.5f) {
            m_fps = m_accumFrames / m_accum;
            m_accum = 0;
            m_accumFrames = 0;
        }
    }
    m_lastTicks = now;

    setDefaultProjection();
    r->clear();
    const Mat4& identity = Mat4::IDENTITY;
    r->setInFrame(true);
    if (runningScene) runningScene->visit(r, identity, 0);
    if (notificationNode) notificationNode->visit(r, identity, 0);
    r->render();
    r->setInFrame(false);
    r->resetStatistics();
    if (displayStats) drawStats();
    ++m_frames;
    if (!m_capturePath.empty()) {
        auto* v = dynamic_cast<GLViewImpl*>(m_view);
        if (v && !v->saveFrameToPNG(m_capturePath)) log("RenderSystem: cannot write %s", m_capturePath.c_str());
        m_capturePath.clear();
    }
    if (m_view) m_view->swapBuffers();
    limitFramesInFlight();
}

namespace {

// One frame in flight at most: a fence after each frame, waited for after the next one. A
// headless surface's swap neither submits nor waits, so without this the driver queues every
// frame's geometry and memory grows by about a megabyte a frame; a windowed swap keeps its own
// pace and the fence is already signalled when waited for.
struct FrameFence {
    PFNEGLCREATESYNCKHRPROC create = nullptr;
    PFNEGLCLIENTWAITSYNCKHRPROC wait = nullptr;
    PFNEGLDESTROYSYNCKHRPROC destroy = nullptr;
    bool looked = false;
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLSyncKHR last = EGL_NO_SYNC_KHR;

    void frameDone() {
        if (!looked) {
            looked = true;
            create = reinterpret_cast<PFNEGLCREATESYNCKHRPROC>(eglGetProcAddress("eglCreateSyncKHR"));
            wait = reinterpret_cast<PFNEGLCLIENTWAITSYNCKHRPROC>(eglGetProcAddress("eglClientWaitSyncKHR"));
            destroy = reinterpret_cast<PFNEGLDESTROYSYNCKHRPROC>(eglGetProcAddress("eglDestroySyncKHR"));
        }
        EGLDisplay d = eglGetCurrentDisplay();
        if (!create || !wait || !destroy || d == EGL_NO_DISPLAY) {
            glFlush();
            return;
        }
        EGLSyncKHR now = create(d, EGL_SYNC_FENCE_KHR, nullptr);
        if (last != EGL_NO_SYNC_KHR && display == d) {
            wait(d, last, EGL_SYNC_FLUSH_COMMANDS_BIT_KHR, 1000000000ull);  // at most a second
            destroy(d, last);
        }
        last = now;  // a new display (a lost context) forgets the old fence with its display
        display = d;
        if (now == EGL_NO_SYNC_KHR) glFlush();
    }
};

FrameFence s_frameFence;

}  // namespace

void RenderSystem::limitFramesInFlight() { s_frameFence.frameDone(); }

void RenderSystem::renderScene(Node* root) {
    Renderer* r = Renderer::getInstance();
    setDefaultProjection();
    r->clear();
    r->setInFrame(true);
    if (root) root->visit(r, Mat4::IDENTITY, 0);
    r->render();
    r->setInFrame(false);
    r->resetStatistics();
}

void RenderSystem::drawStats() {
    Renderer* r = Renderer::getInstance();
    int calls = r->getLastFrameDrawCalls(), verts = r->getLastFrameVertices();
    StatsDisplay::draw(m_fps, calls, verts);
    r->render();
    r->setLastFrameStatistics(calls, verts);  // the statistics' own draw does not count
}

}  // namespace engine
