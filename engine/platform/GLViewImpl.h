// GLViewImpl: the real GL view. SDL2 makes the window and an OpenGL ES 2.0 context (RGBA8,
// depth 24, stencil 8) through EGL; with no display ($DISPLAY and $WAYLAND_DISPLAY unset), or
// with LIBGAME_VIDEO=offscreen, SDL's "offscreen" driver gives a window-less EGL surface.
//
//   GLViewImpl* view = GLViewImpl::create("game", 480, 320);   // null + log line without GL
//   Director::getInstance()->setOpenGLView(view);             // creating it installed the renderer
//   view->setDesignResolutionSize(1136, 640, ResolutionPolicy::SHOW_ALL);
//   Director::getInstance()->mainLoop();
//   view->saveFrameToPNG("build/shot.png");                  // the last drawn frame
//
// Events: the mouse is touch 0 (began / moved while held / ended), keys and text input go to the
// event dispatcher (and the director's key target), closing the window ends the director.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "platform/GLView.h"

struct SDL_Window;

namespace engine {

class Touch;

class GLViewImpl : public GLView {
public:
    static GLViewImpl* create(const std::string& viewName);  // 960 x 640
    static GLViewImpl* create(const std::string& viewName, float width, float height);
    static GLViewImpl* createWithRect(const std::string& viewName, const Rect& rect) {
        return create(viewName, rect.size.width, rect.size.height);
    }
    static bool isOffscreen();  // the driver in use (after create) is the offscreen one
    static const char* getVideoDriverName();

    bool isOpenGLReady() override { return m_context != nullptr; }
    void end() override;
    void swapBuffers() override;
    void pollEvents() override;
    void setIMEKeyboardState(bool open) override;
    bool windowShouldClose() override { return m_shouldClose; }
    void setFrameSize(float width, float height) override;
    void setDesignResolutionSize(float width, float height, ResolutionPolicy policy) override;

    // Viewport and scissor in design points (converted by the scale factors).
    void setViewPortInPoints(float x, float y, float w, float h);
    void setScissorInPoints(float x, float y, float w, float h);
    bool isScissorEnabled() const;
    Rect getScissorRect() const;
    float getFrameZoomFactor() const { return 1; }

    // Read-back of the current frame buffer: RGBA rows top to bottom.
    bool readPixels(int x, int y, int w, int h, std::vector<unsigned char>& rgba) const;
    bool saveFrameToPNG(const std::string& path) const;
    int getFramebufferWidth() const { return (int)m_frameSize.width; }
    int getFramebufferHeight() const { return (int)m_frameSize.height; }

    // Text typed while the keyboard is open (UTF-8), and deletions; without handlers they go to
    // the text field attached to the input method (IMEDispatcher).
    void setTextInputHandler(std::function<void(const std::string&)> onText, std::function<void()> onBackspace) {
        m_onText = std::move(onText);
        m_onBackspace = std::move(onBackspace);
    }

    // Feeds one mouse action as the touch (tests drive input with these).
    void handleMouse(int type, float windowX, float windowY, int button);  // 0 down, 1 move, 2 up
    Vec2 windowToGL(float wx, float wy) const;

protected:
    GLViewImpl() = default;
    ~GLViewImpl() override;
    bool initWithSize(const std::string& name, float w, float h);

private:
    void applyViewport();
    SDL_Window* m_window = nullptr;
    void* m_context = nullptr;
    bool m_shouldClose = false;
    bool m_mouseDown = false;
    bool m_imeOpen = false;
    Touch* m_touch = nullptr;
    std::function<void(const std::string&)> m_onText;
    std::function<void()> m_onBackspace;
};

}  // namespace engine
