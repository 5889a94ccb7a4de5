// Application: the engine's application object. The program derives from it and answers the
// lifecycle hooks; the director and the host glue call them on the main thread.
#pragma once
#include <cstdint>

namespace engine {

struct GLContextAttrs {
    int redBits = 8, greenBits = 8, blueBits = 8, alphaBits = 8, depthBits = 24, stencilBits = 8;
};

class Application {
public:
    static Application* getInstance() { return s_instance; }
    Application();
    virtual ~Application();

    virtual void initGLContextAttrs() {}
    virtual bool applicationDidFinishLaunching() = 0;
    virtual void applicationDidEnterBackground() = 0;
    virtual void applicationWillEnterForeground() = 0;
    virtual void applicationDidReceiveMemoryWarning() {}
    virtual void applicationWillTerminate() {}
    virtual void applicationUpdate(float dt) {}  // once per frame, also while paused
    virtual void applicationRestart() {}         // the host reported a restart request
    virtual uint8_t applicationBackgroundFetch() { return 0; }
    virtual void applicationPrepareRestart() {}  // scripts ask the host to restart

    // Runs the application once the GL view is installed: raises the launch event.
    int run();

    static void setGLContextAttrs(const GLContextAttrs& a) { s_glContextAttrs = a; }
    static const GLContextAttrs& getGLContextAttrs() { return s_glContextAttrs; }

private:
    static inline Application* s_instance = nullptr;
    static inline GLContextAttrs s_glContextAttrs{};
};

}  // namespace engine
