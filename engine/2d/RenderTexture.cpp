// RenderTexture: an off-screen frame buffer with a texture (kind 6) and a sprite that shows it; the interface and
// its contracts: RenderTexture.h.
//
// [SECTION] begin / end
// [SECTION] reading back
#include "2d/RenderTexture.h"

#include <cstring>
#include <vector>

#include "2d/Sprite.h"
#include "base/Director.h"
#include "base/Log.h"
#include "platform/Image.h"
#include "renderer/Renderer.h"

namespace engine {

// Lets nodes draw into a texture instead of the current frame buffer, shows that texture through a
// sprite, and reads its pixels back. begin opens a command group and end closes it, and whatever
// is queued between them runs later, bracketed by onBegin and onEnd, which switch the frame
// buffer, viewport and projection and put them back. ensureFramebuffer builds the GL objects and
// repairs them when the texture name changes, so it runs before each use. newImage and saveToFile
// first render what is still queued, or join the queue when a frame is already under way.
RenderTexture* RenderTexture::create(int w, int h, Texture2D::PixelFormat format, GLuint depthStencilFormat) {
    auto* rt = new RenderTexture();
    if (!rt->initWithWidthAndHeight(w, h, format, depthStencilFormat)) {
        delete rt;
        return nullptr;
    }
    rt->autorelease();
    return rt;
}

RenderTexture::RenderTexture() = default;

RenderTexture::~RenderTexture() {
    safeRelease(m_sprite);
    safeRelease(m_texture);
    delete m_groupCommand;
    if (m_fbo) glDeleteFramebuffers(1, &m_fbo);
    if (m_depthStencil) glDeleteRenderbuffers(1, &m_depthStencil);
}

bool RenderTexture::initWithWidthAndHeight(int w, int h, Texture2D::PixelFormat format, GLuint depthStencilFormat) {
    if (w <= 0 || h <= 0 || w > 8192 || h > 8192) {
        log("RenderTexture: bad size %dx%d", w, h);
        return false;
    }
    if (format == Texture2D::PixelFormat::AUTO) format = Texture2D::PixelFormat::RGBA8888;
    // The texture is sized in pixels and the node in points: 100 by 50 at a scale factor of 2
    // gives a 200 by 100 texture, while the content size stays 100 by 50.
    float s = Director::hasInstance() ? Director::getInstance()->getContentScaleFactor() : 1.0f;
    m_pixelsW = (int)(w * s);
    m_pixelsH = (int)(h * s);
    m_format = format;
    m_depthStencilFormat = depthStencilFormat;
    m_texture = new Texture2D();
    m_texture->setTextureKind(6);
    if (!m_texture->initWithData(nullptr, 0, Texture2D::PixelFormat::RGBA8888, m_pixelsW, m_pixelsH,
                                 Size((float)m_pixelsW, (float)m_pixelsH), format)) {
        return false;
    }
    // The premultiplied flag, the blend function and setOpacityModifyRGB below belong together;
    // changing one alone would make translucent parts blend wrongly.
    m_texture->setPremultipliedAlpha(true);
    if (!ensureFramebuffer()) return false;
    Sprite* sp = Sprite::createWithTexture(m_texture);
    sp->setFlippedY(true);  // frame-buffer rows run bottom up
    sp->setBlendFunc(BlendFunc::ALPHA_PREMULTIPLIED);
    sp->setOpacityModifyRGB(true);
    setSprite(sp);
    setContentSize(Size((float)w, (float)h));
    return true;
}

bool RenderTexture::ensureFramebuffer() {
    // Returns at once only while the frame buffer is known to GL and the texture still has the
    // name that was attached. A rebuilt texture can have a new name, which calls for a new
    // attachment.
    if (m_fbo && glIsFramebuffer(m_fbo) && m_attachedName == m_texture->getName() && m_texture->getName()) return true;
    if (!m_texture->getName() && !m_texture->rebuild()) return false;  // after a lost context
    // The bound frame buffer is saved and restored because this can run in the middle of a frame,
    // with another target active.
    GLint old = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &old);
    if (!m_fbo || !glIsFramebuffer(m_fbo)) glGenFramebuffers(1, &m_fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, m_fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_texture->getName(), 0);
    if (m_depthStencilFormat) {
        if (!m_depthStencil || !glIsRenderbuffer(m_depthStencil)) glGenRenderbuffers(1, &m_depthStencil);
        glBindRenderbuffer(GL_RENDERBUFFER, m_depthStencil);
        glRenderbufferStorage(GL_RENDERBUFFER, m_depthStencilFormat, m_pixelsW, m_pixelsH);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, m_depthStencil);
        // The packed format holds depth and stencil in one buffer, which has to be attached at
        // both points; other formats are attached as depth only.
        if (m_depthStencilFormat == GL_DEPTH24_STENCIL8_OES)
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, m_depthStencil);
        glBindRenderbuffer(GL_RENDERBUFFER, 0);
    }
    // The status call examines the bound frame buffer, so it has to come before the old one is
    // bound again.
    bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, (GLuint)old);
    if (!ok) {
        log("RenderTexture: frame buffer incomplete (%dx%d)", m_pixelsW, m_pixelsH);
        return false;
    }
    // Recorded only on success, so after a failure the next call goes through the whole setup
    // again.
    m_attachedName = m_texture->getName();
    return true;
}

void RenderTexture::setSprite(Sprite* s) {
    // Retaining first means that passing the current sprite again cannot free it.
    safeRetain(s);
    safeRelease(m_sprite);
    m_sprite = s;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] begin / end
// ---------------------------------------------------------------------------------------------
void RenderTexture::begin() {
    Renderer* r = Renderer::getInstance();
    if (!m_groupCommand) m_groupCommand = new GroupCommand();
    GroupCommand* g = r->commandFor(m_groupCommand, this);
    g->init(m_globalZOrder);
    // The group command goes into the queue that is current now; after pushGroup, further commands
    // land in the group's own queue. The order matters, since the group would otherwise be queued
    // inside itself.
    r->addCommand(g);
    r->pushGroup(g->getRenderQueueID());
    CustomCommand* b = r->commandFor(&m_beginCommand, this);
    b->init(m_globalZOrder);
    // The function captures this, so the object must still exist when the renderer runs it. It is
    // queued first so that the target is switched before anything draws.
    b->func = [this] { onBegin(); };
    r->addCommand(b);
    r->setCapturing(true);
    m_begun = true;
}

void RenderTexture::beginWithClear(float r, float g, float b, float a) {
    // Depth and stencil reuse the values last given to beginWithClear, clearDepth or clearStencil.
    beginWithClear(r, g, b, a, m_clearDepth, m_clearStencil);
}

void RenderTexture::beginWithClear(float r, float g, float b, float a, float depth, int stencil) {
    // begin has to come first, so that the clear command lands in the group behind onBegin and
    // wipes the texture, not the outer target.
    begin();
    m_clearColor = Color4F(r, g, b, a);
    m_clearDepth = depth;
    m_clearStencil = stencil;
    Renderer* ren = Renderer::getInstance();
    CustomCommand* c = ren->commandFor(&m_clearCommand, this);
    c->init(m_globalZOrder);
    GLbitfield flags = GL_COLOR_BUFFER_BIT | (m_depthStencilFormat ? GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT : 0);
    Color4F col = m_clearColor;
    // The values are captured by copy, so a later change to the members does not alter a clear
    // already queued.
    c->func = [flags, col, depth, stencil] {
        glClearColor(col.r, col.g, col.b, col.a);
        if (flags & GL_DEPTH_BUFFER_BIT) {
            // glClear obeys the write masks, so depth and stencil writes are switched on before
            // clearing. Depth writing is off again afterwards.
            glDepthMask(GL_TRUE);
            glClearDepthf(depth);
        }
        if (flags & GL_STENCIL_BUFFER_BIT) {
            glStencilMask(0xFF);
            glClearStencil(stencil);
        }
        glClear(flags);
        glDepthMask(GL_FALSE);
    };
    ren->addCommand(c);
}

void RenderTexture::end() {
    // An end without a matching begin would pop a group that this object never pushed.
    if (!m_begun) return;
    Renderer* r = Renderer::getInstance();
    CustomCommand* e = r->commandFor(&m_endCommand, this);
    e->init(m_globalZOrder);
    e->func = [this] { onEnd(); };
    // Added before popGroup, so that onEnd is the last command inside the group.
    r->addCommand(e);
    r->popGroup();
    r->setCapturing(false);
    m_begun = false;
}

void RenderTexture::clear(float r, float g, float b, float a) {
    beginWithClear(r, g, b, a);
    end();
}

void RenderTexture::clearDepth(float depth) {
    m_clearDepth = depth;
    begin();
    Renderer* r = Renderer::getInstance();
    // A separate command is created for each call and handed to the renderer, so several clears
    // can be queued in one frame without overwriting each other.
    auto* c = new CustomCommand();
    r->addExtraRenderCommand(c, this);
    c->init(m_globalZOrder);
    c->func = [depth] {
        glDepthMask(GL_TRUE);
        glClearDepthf(depth);
        glClear(GL_DEPTH_BUFFER_BIT);
        glDepthMask(GL_FALSE);
    };
    r->addCommand(c);
    end();
}

void RenderTexture::clearStencil(int stencil) {
    m_clearStencil = stencil;
    begin();
    Renderer* r = Renderer::getInstance();
    auto* c = new CustomCommand();
    r->addExtraRenderCommand(c, this);
    c->init(m_globalZOrder);
    c->func = [stencil] {
        glStencilMask(0xFF);
        glClearStencil(stencil);
        glClear(GL_STENCIL_BUFFER_BIT);
    };
    r->addCommand(c);
    end();
}

void RenderTexture::onBegin() {
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &m_oldFbo);
    glGetIntegerv(GL_VIEWPORT, m_oldViewport);
    // Pushed before the early return below, because onEnd pops the projection in any case and the
    // two must balance.
    Renderer::pushProjection();
    if (!ensureFramebuffer()) return;
    glBindFramebuffer(GL_FRAMEBUFFER, m_fbo);
    glViewport(0, 0, m_pixelsW, m_pixelsH);
    if (!m_keepMatrix) {
        Size s = getContentSize();
        // The projection spans the content size in points while the viewport covers the pixels, so
        // children keep their usual coordinates at any scale factor.
        Renderer::loadProjection(Mat4::createOrthographicOffCenter(0, s.width, 0, s.height, -1024, 1024));
    }
}

void RenderTexture::onEnd() {
    glBindFramebuffer(GL_FRAMEBUFFER, (GLuint)m_oldFbo);
    glViewport(m_oldViewport[0], m_oldViewport[1], m_oldViewport[2], m_oldViewport[3]);
    Renderer::popProjection();
}

// ---------------------------------------------------------------------------------------------
// [SECTION] reading back
// ---------------------------------------------------------------------------------------------
void RenderTexture::runPending() {
    Renderer* r = Renderer::getInstance();
    // Outside a frame, queued drawing has not reached the texture yet, so it is rendered now.
    // Inside a frame the renderer is already working through its queues and must not be started
    // again.
    if (!r->isInFrame()) r->render();
}

// Returns a new Image that the caller has to release, or null on failure.
Image* RenderTexture::newImage(bool flipImage) {
    runPending();
    if (!ensureFramebuffer()) return nullptr;
    // The cast comes first so that the product is computed in size_t, not int.
    std::vector<unsigned char> raw((size_t)m_pixelsW * m_pixelsH * 4), rows(raw.size());
    GLint old = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &old);
    glBindFramebuffer(GL_FRAMEBUFFER, m_fbo);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, m_pixelsW, m_pixelsH, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
    glBindFramebuffer(GL_FRAMEBUFFER, (GLuint)old);
    size_t stride = (size_t)m_pixelsW * 4;
    // glReadPixels delivers the bottom row first. With flipImage and a height of 4, output row 0
    // comes from raw row 3, which puts the top row first.
    for (int y = 0; y < m_pixelsH; ++y)
        std::memcpy(&rows[(size_t)y * stride], &raw[(size_t)(flipImage ? m_pixelsH - 1 - y : y) * stride], stride);
    auto* img = new Image();
    if (!img->initWithRawData(rows.data(), rows.size(), m_pixelsW, m_pixelsH, 32, true)) {
        delete img;
        return nullptr;
    }
    return img;
}

bool RenderTexture::saveToFile(const std::string& path, bool isRGBA,
                               std::function<void(RenderTexture*, const std::string&)> done) {
    // Everything is captured by value because the function may run after saveToFile has returned.
    auto save = [this, path, isRGBA, done] {
        Image* img = newImage(true);
        bool ok = img && img->saveToFile(path, !isRGBA);
        if (!ok) log("RenderTexture: cannot save %s", path.c_str());
        if (img) img->release();
        // The callback runs whether or not the file was written.
        if (done) done(this, path);
        return ok;
    };
    Renderer* r = Renderer::getInstance();
    // Outside a frame the return value tells whether saving worked. Inside one, true only means
    // that the save was queued, and a failure shows up only in the log.
    if (!r->isInFrame()) return save();
    // During a frame: after everything queued so far has drawn.
    auto* c = new CustomCommand();
    r->addExtraRenderCommand(c, this);
    c->init(m_globalZOrder);
    c->func = [save] { save(); };
    r->addCommand(c);
    return true;
}

void RenderTexture::visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) {
    if (!m_visible) return;
    uint32_t flags = processParentFlags(parentTransform, parentFlags);
    // The sprite is visited before begin, so its commands go to the surrounding queue and not into
    // the texture.
    if (m_sprite) m_sprite->visit(renderer, m_modelViewTransform, flags);
    if (m_autoDraw && renderer) {
        begin();
        if (m_clearFlags) {
            GLbitfield f = m_clearFlags;
            Color4F c = m_clearColor;
            auto* cmd = new CustomCommand();
            renderer->addExtraRenderCommand(cmd, this);
            cmd->init(m_globalZOrder);
            cmd->func = [f, c] {
                glClearColor(c.r, c.g, c.b, c.a);
                glClear(f);
            };
            renderer->addCommand(cmd);
        }
        sortAllChildren();
        // Children start from the identity matrix, so they are placed relative to the texture and
        // not to this node's position. The sprite is left out, as it would draw the texture into
        // itself.
        for (Node* child : getChildren())
            if (child != m_sprite) child->visit(renderer, Mat4::IDENTITY, FLAGS_TRANSFORM_DIRTY);
        end();
    }
}

// Empty because visit lets the sprite do the drawing.
void RenderTexture::draw(Renderer*, const Mat4&, uint32_t) {}

}  // namespace engine
