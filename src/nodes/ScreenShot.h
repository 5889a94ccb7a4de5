// ScreenShot: the current frame read back from the GL frame buffer into a texture, at once or at
// the very end of the next frame; and the same written as a PNG file in the writable folder.
//
//   Texture2D* t = ScreenShot::create()->getTexture();        // now: what the frame buffer holds
//   shot->getTextureWithCallFunc(callFunc);                    // after everything of the next frame
//   shot->saveToFile("shots/last.png");                        // now, under the writable folder
//   shot->saveToFileAtFrameEnd("shots/end.png", done);         // done(1 or 0) after the next frame
//
// The texture covers the GL view's viewport (its first row is the top of the screen), pixel
// format RGBA8888, kind tag 7. A pending capture keeps the object alive until it ran; a second
// request before the frame is drawn replaces the callback, so only the last one is called, once.
// File names must be relative, inside the writable folder (no "..", no absolute path) and end in
// ".png"; anything else is refused with a log line.
//
// Limits: main thread only, GL context current. Dependencies: engine renderer, Texture2D,
// Image (PNG), FileUtils, CallFunc.
#pragma once
#include <functional>
#include <string>

#include "base/Ref.h"
#include "nodes/NodeCallback.h"

namespace engine {
class CallFunc;
class Texture2D;
}  // namespace engine

class ScreenShot : public engine::Ref {
public:
    static ScreenShot* create();
    ~ScreenShot() override;

    engine::Texture2D* getTexture();                          // autoreleased; null without a view
    void getTextureWithCallFunc(engine::CallFunc* callback);  // null: nothing is pending any more
    bool saveToFile(const std::string& name);
    bool saveToFileAtFrameEnd(const std::string& name, NodeCallbackPtr done);

    // The full path a name is written to, or "" when the name is refused.
    static std::string writablePathFor(const std::string& name);
    // How a captured texture reaches the callback; the script layer wraps it for the scripts.
    // Default: the call-function action's insert-argument call with the texture.
    static void setDeliverFunction(std::function<void(engine::CallFunc*, engine::Texture2D*)> f);

private:
    void queueCapture();
    void capture();
    engine::CallFunc* m_pending = nullptr;  // retained
    std::string m_pendingFile;
    NodeCallbackPtr m_fileDone;
    bool m_queued = false;
};
