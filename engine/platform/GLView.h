// GLView: the surface the engine draws into and the source of input events. This base class
// keeps the sizes and the resolution policy; the SDL/EGL view (GLViewImpl) makes it real.
#pragma once
#include <string>
#include <vector>

#include "base/Geometry.h"
#include "base/Ref.h"

namespace engine {

enum class ResolutionPolicy { EXACT_FIT, NO_BORDER, SHOW_ALL, FIXED_HEIGHT, FIXED_WIDTH, UNKNOWN };

class GLView : public Ref {
public:
    ~GLView() override = default;

    virtual bool isOpenGLReady() { return false; }
    virtual void end();  // closes the view; runs the end handler
    virtual void swapBuffers() {}
    virtual void pollEvents() {}
    virtual void setIMEKeyboardState(bool open) {}
    virtual bool windowShouldClose() { return false; }

    const Size& getFrameSize() const { return m_frameSize; }
    virtual void setFrameSize(float width, float height);
    virtual void setDesignResolutionSize(float width, float height, ResolutionPolicy policy);
    const Size& getDesignResolutionSize() const { return m_designResolutionSize; }
    ResolutionPolicy getResolutionPolicy() const { return m_resolutionPolicy; }
    Size getVisibleSize() const;
    Vec2 getVisibleOrigin() const;
    Rect getVisibleRect() const { return Rect(getVisibleOrigin(), getVisibleSize()); }
    float getScaleX() const { return m_scaleX; }
    float getScaleY() const { return m_scaleY; }
    const Rect& getViewPortRect() const { return m_viewPortRect; }
    const std::string& getViewName() const { return m_viewName; }
    void setViewName(const std::string& n) { m_viewName = n; }

    // Keyboard settings kept for the text input (numbers as the host's input method takes them).
    // Kept for hosts that deliver several pointers; the desktop view has one (the mouse).
    void setMultiTouchEnabled(bool on) { m_multiTouch = on; }
    bool isMultiTouchEnabled() const { return m_multiTouch; }
    void setIMEKeyboardType(int t) { m_imeKeyboardType = t; }
    int getIMEKeyboardType() const { return m_imeKeyboardType; }
    void setIMEKeyboardAppearance(int a) { m_imeKeyboardAppearance = a; }
    int getIMEKeyboardAppearance() const { return m_imeKeyboardAppearance; }
    void setIMEReturnKeyType(int t) { m_imeReturnKeyType = t; }
    int getIMEReturnKeyType() const { return m_imeReturnKeyType; }
    void setIMEEnablesReturnKeyAutomatically(bool on) { m_imeReturnKeyAutomatic = on; }
    bool getIMEEnablesReturnKeyAutomatically() const { return m_imeReturnKeyAutomatic; }

    // What happens when the view ends (the host glue asks the host to terminate the process).
    static void setEndHandler(void (*handler)()) { s_endHandler = handler; }

protected:
    void updateDesignResolutionSize();
    std::string m_viewName;
    Size m_frameSize;
    Size m_designResolutionSize;
    Rect m_viewPortRect;
    float m_scaleX = 1, m_scaleY = 1;
    ResolutionPolicy m_resolutionPolicy = ResolutionPolicy::UNKNOWN;
    int m_imeKeyboardType = 0, m_imeKeyboardAppearance = 0, m_imeReturnKeyType = 0;
    bool m_imeReturnKeyAutomatic = false;
    bool m_multiTouch = true;
    static inline void (*s_endHandler)() = nullptr;
};

}  // namespace engine
