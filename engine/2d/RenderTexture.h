// RenderTexture: an off-screen frame buffer with a texture (kind 6) and a sprite that shows it.
//
//   RenderTexture* rt = RenderTexture::create(128, 128);
//   rt->beginWithClear(0, 0, 0, 0);  node->visit(renderer, transform, 0);  rt->end();
//   rt->saveToFile("/tmp/rt.png");
//
// begin() .. end() queue commands (inside a render group) that switch the frame buffer,
// viewport and projection; nodes visited in between land in the texture. Between begin and end
// the renderer's capture switch is on, so nodes drawn twice in a frame use fresh commands.
// Outside a frame, the queued drawing runs when the texture is read (saveToFile, newImage).
#pragma once
#include <functional>
#include <string>

#include "2d/Node.h"
#include "renderer/GLCommon.h"
#include "renderer/RenderCommand.h"
#include "renderer/Texture2D.h"

namespace engine {

class Sprite;
class Image;

class RenderTexture : public Node {
public:
    static RenderTexture* create(int w, int h, Texture2D::PixelFormat format = Texture2D::PixelFormat::RGBA8888,
                                 GLuint depthStencilFormat = 0x88F0 /* GL_DEPTH24_STENCIL8_OES */);
    RenderTexture();
    ~RenderTexture() override;
    bool initWithWidthAndHeight(int w, int h, Texture2D::PixelFormat format, GLuint depthStencilFormat);

    void begin();
    void beginWithClear(float r, float g, float b, float a);
    void beginWithClear(float r, float g, float b, float a, float depth, int stencil);
    void end();
    void clear(float r, float g, float b, float a);
    void clearDepth(float depth);
    void clearStencil(int stencil);
    // Keep the screen's projection: the texture then shows what the screen would.
    void setKeepMatrix(bool keep) { m_keepMatrix = keep; }
    bool isKeepMatrix() const { return m_keepMatrix; }
    void setAutoDraw(bool on) { m_autoDraw = on; }
    bool isAutoDraw() const { return m_autoDraw; }
    void setClearColor(const Color4F& c) { m_clearColor = c; }
    void setClearFlags(GLbitfield f) { m_clearFlags = f; }

    Sprite* getSprite() const { return m_sprite; }
    void setSprite(Sprite* s);
    Texture2D* getTexture() const { return m_texture; }

    // PNG or JPEG by extension; queued after the frame's drawing when called during a frame.
    bool saveToFile(const std::string& path, bool isRGBA = true,
                    std::function<void(RenderTexture*, const std::string&)> done = nullptr);
    Image* newImage(bool flipImage = true);  // caller releases; null when nothing can be read

    void visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) override;
    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;

private:
    void onBegin();
    void onEnd();
    void onClear();
    bool ensureFramebuffer();
    void runPending();

    GLuint m_fbo = 0, m_depthStencil = 0, m_depthStencilFormat = 0, m_attachedName = 0;
    GLint m_oldFbo = 0;
    GLint m_oldViewport[4] = {0, 0, 0, 0};
    int m_pixelsW = 0, m_pixelsH = 0;
    Texture2D::PixelFormat m_format = Texture2D::PixelFormat::RGBA8888;
    Texture2D* m_texture = nullptr;
    Sprite* m_sprite = nullptr;
    bool m_keepMatrix = false, m_autoDraw = false;
    Color4F m_clearColor{0, 0, 0, 0};
    float m_clearDepth = 1;
    int m_clearStencil = 0;
    GLbitfield m_clearFlags = 0, m_pendingClearFlags = 0;
    GroupCommand* m_groupCommand = nullptr;
    CustomCommand m_beginCommand, m_endCommand, m_clearCommand;
    Mat4 m_savedProjection;
    bool m_begun = false;
};

}  // namespace engine
