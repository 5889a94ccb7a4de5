// GLViewImpl: the real GL view; the interface and its contracts: GLViewImpl.h.
//
// [SECTION] SDL helpers
// [SECTION] creation and the window
// [SECTION] sizes, viewport and scissor
// [SECTION] reading pixels back
// [SECTION] input
#include "platform/GLViewImpl.h"

#include <SDL2/SDL.h>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "2d/TextFieldTTF.h"
#include "base/Director.h"
#include "base/EventDispatcher.h"
#include "base/Log.h"
#include "base/Touch.h"
#include "platform/Application.h"
#include "platform/Image.h"
#include "renderer/GLCommon.h"
#include "renderer/GLStateCache.h"
#include "renderer/RenderSystem.h"

namespace engine {

// ---------------------------------------------------------------------------------------------
// [SECTION] SDL helpers

namespace {
// Opens an SDL window with an OpenGL ES context and turns SDL input into engine events. Creation
// brings up the video session, the window, the context and the sizes in that order, then hands the
// view to the renderer. Size changes first update the base class, then set the GL viewport, then
// tell the renderer, so the viewport rectangle and scale factors are the state that drawing,
// scissoring and input all share. Each call of the polling method drains the SDL queue and sends
// mouse actions through one path, which raises a mouse event and, for the left button, a touch.
bool envSet(const char* name) {
    const char* v = std::getenv(name);
    // A variable that exists but is empty counts as unset, so DISPLAY="" leads to the same choice
    // as no DISPLAY at all.
    return v && *v;
}

// One SDL video session per process; views come and go inside it.
bool initVideo() {
    // Later views reuse the running session, so the driver is chosen only once, by whichever view
    // comes first.
    if (SDL_WasInit(SDL_INIT_VIDEO)) return true;
    const char* forced = std::getenv("LIBGAME_VIDEO");
    // Two ways lead to offscreen: the explicit request, or none of the three variables being set.
    // Setting SDL_VIDEODRIVER alone counts as a choice of driver and keeps this code from forcing
    // its own.
    bool offscreen = (forced && std::strcmp(forced, "offscreen") == 0) ||
                     (!envSet("DISPLAY") && !envSet("WAYLAND_DISPLAY") && !envSet("SDL_VIDEODRIVER"));
    if (offscreen) SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) return true;
    log("GLViewImpl: SDL video init failed: %s", SDL_GetError());
    // The offscreen driver itself has just failed, so trying it again below would not help.
    if (offscreen) return false;
    // A display that cannot be reached (a stale $DISPLAY): draw offscreen rather than not at all.
    log("GLViewImpl: falling back to the offscreen driver");
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        log("GLViewImpl: SDL video init failed: %s", SDL_GetError());
        return false;
    }
    return true;
}

// SDL key codes to the engine's numbering for the keys the game cares about.
int engineKeyCode(SDL_Keycode k) {
    switch (k) {
        case SDLK_ESCAPE:
        case SDLK_AC_BACK:
            return (int)EventKeyboard::KeyCode::KEY_BACK;
        case SDLK_MENU:
            return (int)EventKeyboard::KeyCode::KEY_MENU;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            return (int)EventKeyboard::KeyCode::KEY_ENTER;
        case SDLK_SPACE:
            return (int)EventKeyboard::KeyCode::KEY_SPACE;
        default:
            return (int)k;
    }
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// [SECTION] creation and the window

const char* GLViewImpl::getVideoDriverName() {
    // SDL has no current driver before video is initialised; the empty string spares callers such
    // as isOffscreen a null check.
    const char* d = SDL_WasInit(SDL_INIT_VIDEO) ? SDL_GetCurrentVideoDriver() : nullptr;
    return d ? d : "";
}

bool GLViewImpl::isOffscreen() { return std::strcmp(getVideoDriverName(), "offscreen") == 0; }

GLViewImpl* GLViewImpl::create(const std::string& viewName) { return create(viewName, 960, 640); }

// Returns null when any step of the setup fails. On success the view is autoreleased, so a caller
// that wants to keep it must make sure something retains it.
GLViewImpl* GLViewImpl::create(const std::string& viewName, float width, float height) {
    auto* v = new GLViewImpl();
    if (!v->initWithSize(viewName, width, height)) {
        // The destructor copes with a half-built view: window, context and touch stay null until
        // they are made, and each is tested before it is freed.
        delete v;
        return nullptr;
    }
    v->autorelease();
    return v;
}

bool GLViewImpl::initWithSize(const std::string& name, float w, float h) {
    // The lower bound is 1 because the sizes are cut to int for the window: 0.5 would become 0.
    if (w < 1 || h < 1 || w > 16384 || h > 16384) {
        log("GLViewImpl: bad view size %gx%g", w, h);
        return false;
    }
    if (!initVideo()) return false;
    const GLContextAttrs& a = Application::getGLContextAttrs();
    // SDL keeps GL attributes between windows, so they are reset first to drop anything an earlier
    // view asked for. All of them must be set before SDL_CreateWindow, because the window's pixel
    // format is picked from them.
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, a.redBits);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, a.greenBits);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, a.blueBits);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, a.alphaBits);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, a.depthBits);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, a.stencilBits);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    m_window = SDL_CreateWindow(name.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, (int)w, (int)h,
                                SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
    if (!m_window) {
        log("GLViewImpl: cannot create window (%s driver): %s", getVideoDriverName(), SDL_GetError());
        return false;
    }
    m_context = SDL_GL_CreateContext(m_window);
    if (!m_context) {
        log("GLViewImpl: cannot create an OpenGL ES 2.0 context: %s", SDL_GetError());
        SDL_DestroyWindow(m_window);
        // Cleared because create() deletes the view after this failure, and the destructor would
        // otherwise destroy the same window twice.
        m_window = nullptr;
        return false;
    }
    // The context has to be current before the GL calls further down, starting with glGetString.
    SDL_GL_MakeCurrent(m_window, m_context);
    // Interval 0 means that swapBuffers does not wait for the display's refresh, so it does not
    // pace the frames.
    SDL_GL_SetSwapInterval(0);
    m_viewName = name;
    // A new context starts with GL's default state, so whatever the cache remembers from an
    // earlier context no longer holds.
    gl::invalidateStateCache();
    log("GLViewImpl: %s driver, %s, %s", getVideoDriverName(), (const char*)glGetString(GL_VERSION),
        (const char*)glGetString(GL_RENDERER));
    m_frameSize = Size(w, h);
    // The design size starts equal to the frame size, until setDesignResolutionSize is called.
    m_designResolutionSize = Size(w, h);
    updateDesignResolutionSize();
    // Matches m_imeOpen, which starts as false: text input runs only after
    // setIMEKeyboardState(true).
    SDL_StopTextInput();
    m_touch = new Touch();
    RenderSystem::install(this);
    applyViewport();
    return true;
}

GLViewImpl::~GLViewImpl() {
    // The context goes after the renderer has been told, and before the window it draws into. This
    // also runs for a view whose setup failed, so viewDestroyed can be called for a view that was
    // never installed.
    if (m_touch) m_touch->release();
    RenderSystem::viewDestroyed(this);
    if (m_context) SDL_GL_DeleteContext(m_context);
    if (m_window) SDL_DestroyWindow(m_window);
}

void GLViewImpl::end() {
    m_shouldClose = true;
    GLView::end();
}

void GLViewImpl::swapBuffers() {
    if (m_window) SDL_GL_SwapWindow(m_window);
}

// ---------------------------------------------------------------------------------------------
// [SECTION] sizes, viewport and scissor

void GLViewImpl::setFrameSize(float width, float height) {
    // An unusable size is ignored without a log line, and the old frame size stays in force.
    if (width < 1 || height < 1 || width > 16384 || height > 16384) return;
    if (m_window && m_context) {
        int w = 0, h = 0;
        SDL_GetWindowSize(m_window, &w, &h);
        // Compared as whole pixels: going from 480 to 480.5 leaves the window alone, but the
        // stored frame size below is still updated.
        if (w != (int)width || h != (int)height) {
            if (isOffscreen()) {
                // The offscreen driver's EGL surface keeps its first size: a new window of the
                // new size takes over the same context (textures and programs stay).
                SDL_Window* next = SDL_CreateWindow(m_viewName.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                                    (int)width, (int)height, SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
                // The context moves to the new window before the old one is destroyed, so it is
                // never left without a surface.
                if (next && SDL_GL_MakeCurrent(next, m_context) == 0) {
                    SDL_DestroyWindow(m_window);
                    m_window = next;
                } else {
                    if (next) SDL_DestroyWindow(next);
                    // Puts the context back on the old window. The return below comes before the
                    // base class is called, so the recorded sizes still describe the surface in
                    // use.
                    SDL_GL_MakeCurrent(m_window, m_context);
                    log("GLViewImpl: cannot resize the offscreen surface: %s", SDL_GetError());
                    return;
                }
            } else {
                SDL_SetWindowSize(m_window, (int)width, (int)height);
            }
        }
    }
    GLView::setFrameSize(width, height);
    // Must follow the base class call, since it reads m_viewPortRect, and precede the notice to
    // the renderer.
    applyViewport();
    RenderSystem::onDesignResolutionChanged();
}

void GLViewImpl::setDesignResolutionSize(float width, float height, ResolutionPolicy policy) {
    GLView::setDesignResolutionSize(width, height, policy);
    applyViewport();
    RenderSystem::onDesignResolutionChanged();
}

void GLViewImpl::applyViewport() {
    if (!m_context) return;
    // The rectangle is in frame pixels from the bottom left, as GL counts them; fractions are cut
    // off.
    glViewport((GLint)m_viewPortRect.origin.x, (GLint)m_viewPortRect.origin.y, (GLsizei)m_viewPortRect.size.width,
               (GLsizei)m_viewPortRect.size.height);
}

void GLViewImpl::setViewPortInPoints(float x, float y, float w, float h) {
    // Design points are scaled first and then moved by the viewport's origin, which is already in
    // pixels. With scale 2 and origin x 40, design x 10 lands on pixel 60.
    glViewport((GLint)(x * m_scaleX + m_viewPortRect.origin.x), (GLint)(y * m_scaleY + m_viewPortRect.origin.y),
               (GLsizei)(w * m_scaleX), (GLsizei)(h * m_scaleY));
}

void GLViewImpl::setScissorInPoints(float x, float y, float w, float h) {
    // Width and height are rounded up, unlike in setViewPortInPoints, so a fractional size does
    // not lose its last pixel: 101 points at scale 0.5 give 50.5, hence 51 pixels.
    glScissor((GLint)(x * m_scaleX + m_viewPortRect.origin.x), (GLint)(y * m_scaleY + m_viewPortRect.origin.y),
              (GLsizei)std::ceil(w * m_scaleX), (GLsizei)std::ceil(h * m_scaleY));
}

bool GLViewImpl::isScissorEnabled() const { return glIsEnabled(GL_SCISSOR_TEST) != GL_FALSE; }

Rect GLViewImpl::getScissorRect() const {
    // Asks GL for the box and undoes the conversion of setScissorInPoints. Rounding is not undone:
    // the 51 pixels from a width of 101 at scale 0.5 come back as 102.
    GLint box[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_SCISSOR_BOX, box);
    return Rect((box[0] - m_viewPortRect.origin.x) / m_scaleX, (box[1] - m_viewPortRect.origin.y) / m_scaleY,
                box[2] / m_scaleX, box[3] / m_scaleY);
}

// ---------------------------------------------------------------------------------------------
// [SECTION] reading pixels back

bool GLViewImpl::readPixels(int x, int y, int w, int h, std::vector<unsigned char>& rgba) const {
    // The output vector is touched only after a successful read, so on failure the caller's old
    // contents remain.
    if (!m_context || w <= 0 || h <= 0) return false;
    std::vector<unsigned char> raw((size_t)w * h * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
    if (glGetError() != GL_NO_ERROR) return false;
    rgba.resize(raw.size());
    size_t row = (size_t)w * 4;
    // GL delivers the bottom row first, so rows are copied in reverse: with h = 3, output row 0
    // comes from raw row 2 and row 2 from raw row 0.
    for (int r = 0; r < h; ++r) std::memcpy(&rgba[(size_t)r * row], &raw[(size_t)(h - 1 - r) * row], row);
    return true;
}

bool GLViewImpl::saveFrameToPNG(const std::string& path) const {
    int w = (int)m_frameSize.width, h = (int)m_frameSize.height;
    std::vector<unsigned char> px;
    if (!readPixels(0, 0, w, h, px)) return false;
    Image img;
    if (!img.initWithRawData(px.data(), px.size(), w, h, 32)) return false;
    return img.saveToFile(path, false);
}

// ---------------------------------------------------------------------------------------------
// [SECTION] input

Vec2 GLViewImpl::windowToGL(float wx, float wy) const {
    // Window y grows downwards and design y upwards, hence the subtraction from the frame height.
    // With a frame 640 high, scale 2 and the viewport at the origin, window point (100, 40)
    // becomes (50, 300). Points on the bars around the viewport fall outside the design rectangle.
    float x = (wx - m_viewPortRect.origin.x) / m_scaleX;
    float y = (m_frameSize.height - wy - m_viewPortRect.origin.y) / m_scaleY;
    return Vec2(x, y);
}

void GLViewImpl::handleMouse(int type, float wx, float wy, int button) {
    Director* d = Director::getInstance();
    Vec2 p = windowToGL(wx, wy);
    EventDispatcher* disp = d->getEventDispatcher();
    // Any type other than 0 and 2 counts as a move. The script target below receives this enum's
    // value, not the type argument.
    EventMouse::MouseEventType mt = type == 0   ? EventMouse::MouseEventType::DOWN
                                    : type == 2 ? EventMouse::MouseEventType::UP
                                                : EventMouse::MouseEventType::MOVE;
    EventMouse me(mt);
    me.setCursorPosition(p.x, p.y);
    me.setMouseButton(button);
    if (disp) disp->dispatchEvent(&me);
    if (d->scriptTargets().mouse) d->scriptTargets().mouse((int)mt, p.x, p.y, button);
    // Moves pass whatever their button, since pollEvents reports them with -1; m_mouseDown decides
    // further down whether they belong to a touch.
    if (button != 0 && type != 1) return;  // only the left button is the finger
    if (type == 0) {
        // A press outside the design area starts no touch. Moves and releases are not tested this
        // way, so a drag that began inside goes on, and ends properly, beyond the edge.
        if (m_viewPortRect.size.width > 0 &&
            !Rect(0, 0, m_designResolutionSize.width, m_designResolutionSize.height).containsPoint(p))
            return;
        m_mouseDown = true;
        m_touch->setTouchInfo(0, p, Vec2(wx, wy));
        if (disp) disp->dispatchTouches(EventTouch::EventCode::BEGAN, {m_touch});
    } else if (type == 1) {
        if (!m_mouseDown) return;
        m_touch->setTouchInfo(0, p, Vec2(wx, wy));
        if (disp) disp->dispatchTouches(EventTouch::EventCode::MOVED, {m_touch});
    } else {
        // Without an accepted press there is no touch to end, for example when the button went
        // down on a bar.
        if (!m_mouseDown) return;
        m_mouseDown = false;
        m_touch->setTouchInfo(0, p, Vec2(wx, wy));
        if (disp) disp->dispatchTouches(EventTouch::EventCode::ENDED, {m_touch});
        // A fresh touch for the next press, so that its start point is captured again.
        m_touch->release();
        m_touch = new Touch();
    }
}

void GLViewImpl::setIMEKeyboardState(bool open) {
    m_imeOpen = open;
    if (open) SDL_StartTextInput();
    else SDL_StopTextInput();
}

void GLViewImpl::pollEvents() {
    SDL_Event e;
    Director* d = Director::getInstance();
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
            case SDL_QUIT:
                m_shouldClose = true;
                d->end();
                break;
            case SDL_WINDOWEVENT:
                if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
                    m_shouldClose = true;
                    d->end();
                }
                break;
            case SDL_MOUSEBUTTONDOWN:
                // SDL counts buttons from 1 and the engine from 0: left becomes 0, middle 1 and
                // right 2.
                handleMouse(0, (float)e.button.x, (float)e.button.y,
                            e.button.button == SDL_BUTTON_LEFT ? 0 : e.button.button - 1);
                break;
            case SDL_MOUSEBUTTONUP:
                handleMouse(2, (float)e.button.x, (float)e.button.y,
                            e.button.button == SDL_BUTTON_LEFT ? 0 : e.button.button - 1);
                break;
            case SDL_MOUSEMOTION:
                handleMouse(1, (float)e.motion.x, (float)e.motion.y, -1);
                break;
            case SDL_KEYDOWN:
            case SDL_KEYUP: {
                bool pressed = e.type == SDL_KEYDOWN;
                int code = engineKeyCode(e.key.keysym.sym);
                // These calls come on top of the normal keyboard event, which is still dispatched
                // below. Only presses edit text, and the repeats of a held key count as presses,
                // so holding Backspace keeps deleting.
                if (pressed && m_imeOpen) {
                    // While the keyboard is open, editing keys go to the field that has it.
                    SDL_Keycode k = e.key.keysym.sym;
                    if (k == SDLK_BACKSPACE) {
                        if (m_onBackspace) m_onBackspace();
                        else IMEDispatcher::getInstance()->dispatchDeleteBackward();
                    } else if (k == SDLK_RETURN || k == SDLK_KP_ENTER) {
                        if (m_onText) m_onText("\n");
                        else IMEDispatcher::getInstance()->dispatchInsertText("\n", 1);
                    }
                    IMEDispatcher::getInstance()->dispatchKey(code);
                }
                EventKeyboard ke(code, pressed);
                if (d->getEventDispatcher()) d->getEventDispatcher()->dispatchEvent(&ke);
                if (pressed) {
                    int mods = KEY_MOD_NONE;
                    // KMOD_ALT and KMOD_CTRL each cover the left and the right key; other
                    // modifiers are not passed on.
                    if (e.key.keysym.mod & KMOD_ALT) mods |= KEY_MOD_ALT;
                    if (e.key.keysym.mod & KMOD_CTRL) mods |= KEY_MOD_CTRL;
                    d->applicationKeyPressed(code, mods);
                }
                break;
            }
            case SDL_TEXTINPUT:
                // The length is in bytes of UTF-8, not characters: a typed "é" is passed with
                // length 2.
                if (m_onText) m_onText(e.text.text);
                else IMEDispatcher::getInstance()->dispatchInsertText(e.text.text, std::strlen(e.text.text));
                break;
            default:
                break;
        }
    }
}

}  // namespace engine
