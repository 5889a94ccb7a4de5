// ScreenShot: see ScreenShot.h.
#include "nodes/ScreenShot.h"

#include <cfloat>
#include <vector>

#include "2d/ActionInstant.h"
#include "base/Director.h"
#include "base/Log.h"
#include "platform/FileUtils.h"
#include "platform/GLView.h"
#include "platform/Image.h"
#include "renderer/GLCommon.h"
#include "renderer/RenderCommand.h"
#include "renderer/Renderer.h"
#include "renderer/Texture2D.h"

using namespace engine;

namespace {
// Reads the viewport back from GL and hands the pixels on as a texture or a PNG file, at once or
// at the end of a frame. Deferred requests only store what is wanted and queue one shared command;
// when it runs, the capture serves the pending callback first and the pending file second. Both
// paths go through the same read-back, which turns the rows top first. The function held here
// decides how a texture reaches its callback and is shared by all ScreenShot objects.
std::function<void(CallFunc*, Texture2D*)>& deliver() {
    static std::function<void(CallFunc*, Texture2D*)> f = [](CallFunc* cb, Texture2D* t) {
        cb->executeWithArgument(t);
    };
    return f;
}

// The viewport's pixels, top row first (w x h x 4 bytes); false without a view.
bool readViewport(std::vector<unsigned char>& rows, unsigned& w, unsigned& h, Size& size) {
    GLView* v = Director::getInstance()->getOpenGLView();
    if (!v) return false;
    Rect vp = v->getViewPortRect();
    w = (unsigned)vp.size.width;
    h = (unsigned)vp.size.height;
    // A zero-sized viewport fails here, so the buffers indexed below are never empty.
    if (!w || !h) return false;
    size = vp.size;
    std::vector<unsigned char> raw((size_t)w * h * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels((GLint)vp.origin.x, (GLint)vp.origin.y, (GLsizei)w, (GLsizei)h, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
    rows.resize(raw.size());
    size_t stride = (size_t)w * 4;
    // GL returns the bottom row first. With h = 3, output rows 0, 1, 2 are copied from raw rows 2,
    // 1, 0.
    for (unsigned y = 0; y < h; ++y) std::copy_n(&raw[(size_t)(h - 1 - y) * stride], stride, &rows[(size_t)y * stride]);
    return true;
}
}  // namespace

void ScreenShot::setDeliverFunction(std::function<void(CallFunc*, Texture2D*)> f) {
    // An empty function restores the default delivery, so the stored one can always be called.
    deliver() = f ? std::move(f) : [](CallFunc* cb, Texture2D* t) { cb->executeWithArgument(t); };
}

ScreenShot* ScreenShot::create() {
    auto* s = new ScreenShot();
    s->autorelease();
    return s;
}

ScreenShot::~ScreenShot() { safeRelease(m_pending); }

Texture2D* ScreenShot::getTexture() {
    std::vector<unsigned char> rows;
    unsigned w = 0, h = 0;
    Size size;
    if (!readViewport(rows, w, h, size)) return nullptr;
    auto* t = new Texture2D();
    if (!t->initWithData(rows.data(), rows.size(), Texture2D::PixelFormat::RGBA8888, (int)w, (int)h, size,
                         Texture2D::PixelFormat::RGBA8888)) {
        // The autorelease comes only after success, so a failed texture is still owned here and
        // must be released directly.
        t->release();
        return nullptr;
    }
    t->autorelease();
    t->setTextureKind(7);
    return t;
}

void ScreenShot::getTextureWithCallFunc(CallFunc* callback) {
    // Retain comes before release because the new callback may be the pending one, whose last
    // reference could otherwise go.
    safeRetain(callback);
    safeRelease(m_pending);
    m_pending = callback;
    if (callback) queueCapture();
}

// After every other command of the frame: the largest global z. The renderer keeps this object
// alive until the command ran and frees the command after the frame.
void ScreenShot::queueCapture() {
    // A texture request and a file request in the same frame share one command; a second one would
    // find nothing left to do.
    if (m_queued) return;
    m_queued = true;
    auto* cmd = new CustomCommand();
    cmd->init(FLT_MAX);
    cmd->func = [this] { capture(); };
    Renderer* r = Renderer::getInstance();
    r->addExtraRenderCommand(cmd, this);
    r->addCommand(cmd);
}

void ScreenShot::capture() {
    // Cleared before any callback runs, so a callback that asks for another capture can queue a
    // new command.
    m_queued = false;
    if (m_pending) {
        CallFunc* cb = m_pending;
        // The pending reference moves to the local pointer, which is released after delivery. A
        // request made inside the callback therefore fills an empty slot and is not lost.
        m_pending = nullptr;
        Texture2D* t = getTexture();
        deliver()(cb, t);
        cb->release();
    }
    if (!m_pendingFile.empty()) {
        std::string name;
        // Swapping empties the member before the save and the callback, so a new file request made
        // by the callback survives.
        name.swap(m_pendingFile);
        NodeCallbackPtr done = std::move(m_fileDone);
        m_fileDone = nullptr;
        bool ok = saveToFile(name);
        if (done && done->alive()) done->callInt(ok ? 1 : 0);
    }
}

std::string ScreenShot::writablePathFor(const std::string& name) {
    // The length test runs before the suffix compare, whose start offset would wrap around for
    // names under four characters. The shortest accepted form is one character plus the suffix, as
    // in "a.png".
    bool bad = name.empty() || name[0] == '/' || name.find('\\') != std::string::npos || name.size() < 5 ||
               name.compare(name.size() - 4, 4, ".png") != 0;
    // "shots/last.png" yields the parts "shots" and "last.png" and passes; "a//b.png" yields an
    // empty middle part and is refused.
    for (size_t start = 0; !bad && start <= name.size();) {  // no ".." part, no empty part
        size_t end = name.find('/', start);
        if (end == std::string::npos) end = name.size();
        std::string part = name.substr(start, end - start);
        if (part.empty() || part == "." || part == "..") bad = true;
        start = end + 1;
    }
    if (bad) return "";
    std::string root = FileUtils::getInstance()->getWritablePath();
    if (root.empty()) return "";
    if (root.back() != '/') root += '/';
    return root + name;
}

bool ScreenShot::saveToFile(const std::string& name) {
    std::string path = writablePathFor(name);
    if (path.empty()) {
        log("ScreenShot: refused the file name %s (a relative .png path inside the writable folder)", name.c_str());
        return false;
    }
    std::vector<unsigned char> rows;
    unsigned w = 0, h = 0;
    Size size;
    if (!readViewport(rows, w, h, size)) return false;
    size_t slash = path.rfind('/');
    if (slash != std::string::npos) FileUtils::getInstance()->createDirectory(path.substr(0, slash));
    Image img;
    if (!img.initWithRawData(rows.data(), rows.size(), (int)w, (int)h, 32, false)) return false;
    if (!img.saveToFile(path, false)) {
        log("ScreenShot: cannot write %s", path.c_str());
        return false;
    }
    return true;
}

bool ScreenShot::saveToFileAtFrameEnd(const std::string& name, NodeCallbackPtr done) {
    if (writablePathFor(name).empty()) {
        log("ScreenShot: refused the file name %s (a relative .png path inside the writable folder)", name.c_str());
        return false;
    }
    // A second request before the capture replaces both name and callback: the earlier file is not
    // written and its callback is not called.
    m_pendingFile = name;
    m_fileDone = std::move(done);
    queueCapture();
    return true;
}
