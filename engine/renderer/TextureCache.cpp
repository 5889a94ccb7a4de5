// TextureCache: textures by key (the file's full path, or a user key), synchronous and asynchronous loading,
// removal, invalidation and the memory report by kind; the interface and its contracts: TextureCache.h.
//
// [SECTION] cache
// [SECTION] asynchronous loading
// [SECTION] volatile textures
#include "renderer/TextureCache.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "base/Director.h"
#include "base/Log.h"
#include "base/Scheduler.h"
#include "platform/FileUtils.h"
#include "platform/Image.h"

namespace engine {

// ---------------------------------------------------------------------------------------------
// [SECTION] cache
// ---------------------------------------------------------------------------------------------
static TextureCache* s_textureCache = nullptr;

// Made on the first call; hasInstance lets a caller ask about the cache without creating it.
TextureCache* TextureCache::getInstance() {
    if (!s_textureCache) s_textureCache = new TextureCache();
    return s_textureCache;
}

bool TextureCache::hasInstance() { return s_textureCache != nullptr; }

// The global is cleared before the delete, because completeAsync and the drain compare it with
// their own cache and return when it differs.
void TextureCache::destroyInstance() {
    TextureCache* c = s_textureCache;
    s_textureCache = nullptr;
    delete c;
}

TextureCache::TextureCache() = default;

TextureCache::~TextureCache() {
    // The loader is joined before anything else goes, since it works on this object's queue, mutex
    // and condition variable.
    waitForQuit();
    for (auto& kv : m_textures) kv.second->release();
    m_textures.clear();
}

const char* TextureCache::kindName(int kind) {
    static const char* names[] = {nullptr,           "CSprite",        "CLabelTTF",   "CLabelFreeType", "CLabelBMFont",
                                  "CParticleSystem", "CRenderTexture", "CScreenShot", "MapTile",        "CSprite2D",
                                  "CParticle3D",     "CSprite3D",      "GIF"};
    // Slot 0 is null and stays out of reach: kind 8 gives "MapTile", while 0, 13 and negative
    // kinds give "Unknown".
    if (kind >= 1 && kind <= 12) return names[kind];
    return "Unknown";
}

std::string TextureCache::keyFor(const std::string& path) const {
    std::string full = FileUtils::getInstance()->fullPathForFilename(path);
    // A path that resolves to no file is its own key, so user keys pass through here unchanged.
    return full.empty() ? path : full;
}

// The map takes over the reference the texture was created with, so nothing is retained here. The
// key must not be in the map yet, or the old entry would be overwritten without a release. The
// texture is stored before the placeholder handler runs, so the handler can already look it up by
// key.
void TextureCache::added(Texture2D* t, const std::string& key) {
    m_textures[key] = t;
    if (t->isPlaceholder()) {
        t->setPlaceholder(false);
        if (s_placeholderHandler) s_placeholderHandler(key);
    }
}

// The returned texture belongs to the cache; a caller that needs it beyond a removal has to retain
// it.
Texture2D* TextureCache::addImage(const std::string& path) {
    if (path.empty()) return nullptr;
    std::string key = keyFor(path);
    auto it = m_textures.find(key);
    if (it != m_textures.end()) {
        if (m_invalid.count(key)) {
            // The mark goes before the rebuild, so a failed reload is logged once and not tried
            // again on each use. The rebuild keeps the same object, so pointers already handed out
            // stay valid.
            m_invalid.erase(key);
            if (!it->second->rebuild()) log("TextureCache: reload of %s failed", key.c_str());
        }
        return it->second;
    }
    Image img;
    if (!img.initWithImageFile(key)) {
        log("TextureCache: cannot load %s", path.c_str());
        return nullptr;
    }
    auto* t = new Texture2D();
    t->setFilePath(key);
    if (!t->initWithImage(&img)) {
        log("TextureCache: cannot create texture for %s", path.c_str());
        delete t;
        return nullptr;
    }
    added(t, key);
    return t;
}

Texture2D* TextureCache::addImagePOT(const std::string& path) {
    if (path.empty()) return nullptr;
    // The suffix lets one file be cached in both forms. A lookup by the plain path finds the plain
    // texture, not this one.
    std::string key = keyFor(path) + "#pot";
    auto it = m_textures.find(key);
    if (it != m_textures.end()) return it->second;
    Image img;
    if (!img.initWithImageFile(keyFor(path))) {
        log("TextureCache: cannot load %s", path.c_str());
        return nullptr;
    }
    auto* t = new Texture2D();
    t->setFilePath(keyFor(path));
    if (!t->initWithImagePOT(&img)) {
        delete t;
        return nullptr;
    }
    m_textures[key] = t;
    return t;
}

// The key is taken as given, without a file lookup. An entry already under it wins and the image
// is ignored; the image is not freed here in either case.
Texture2D* TextureCache::addImage(Image* image, const std::string& key) {
    if (!image || key.empty()) return nullptr;
    auto it = m_textures.find(key);
    if (it != m_textures.end()) return it->second;
    auto* t = new Texture2D();
    if (!t->initWithImage(image)) {
        delete t;
        return nullptr;
    }
    m_textures[key] = t;
    return t;
}

Texture2D* TextureCache::getTextureForKey(const std::string& key) {
    auto it = m_textures.find(key);
    // The exact key is tried first, so user keys and full paths need no file lookup. A hit on an
    // invalidated entry rebuilds it, so a lookup can cost a file load.
    if (it == m_textures.end()) it = m_textures.find(keyFor(key));
    if (it == m_textures.end()) return nullptr;
    if (m_invalid.count(it->first)) {
        m_invalid.erase(it->first);
        if (!it->second->rebuild()) log("TextureCache: reload of %s failed", it->first.c_str());
    }
    return it->second;
}

// Searches the whole map and returns the key, which may be a user key or end in "#pot". A texture
// held under several keys gives the first in key order, an unknown one an empty string.
std::string TextureCache::getTextureFilePath(Texture2D* texture) const {
    for (auto& kv : m_textures)
        if (kv.second == texture) return kv.first;
    return "";
}

Texture2D* TextureCache::addUserTexture(Texture2D* texture, const std::string& key) {
    if (!texture || key.empty()) return nullptr;
    auto it = m_textures.find(key);
    if (it != m_textures.end()) {
        // Adding the same texture under the same key again must not retain it twice, as a removal
        // releases once per entry.
        if (it->second == texture) return texture;
        texture->retain();
        it->second->release();
        it->second = texture;
    } else {
        texture->retain();
        m_textures[key] = texture;
    }
    // A mark left from the replaced texture would make the next lookup rebuild the new one.
    m_invalid.erase(key);
    return texture;
}

// This only sets a mark; the reload happens in addImage, getTextureForKey or an asynchronous load.
// Unknown keys are ignored, and removals erase the mark too, so marks exist only for cached keys.
void TextureCache::invalidateTextureForKey(const std::string& key) {
    auto it = m_textures.find(key);
    if (it == m_textures.end()) it = m_textures.find(keyFor(key));
    if (it != m_textures.end()) m_invalid.insert(it->first);
}

bool TextureCache::isTextureInvalid(const std::string& key) const {
    return m_invalid.count(key) || m_invalid.count(keyFor(key));
}

void TextureCache::removeTexture(Texture2D* texture) {
    if (!texture) return;
    // The search goes on after a match, because addUserTexture can put one texture under several
    // keys, each holding its own reference.
    for (auto it = m_textures.begin(); it != m_textures.end();) {
        if (it->second == texture) {
            m_invalid.erase(it->first);
            it->second->release();
            it = m_textures.erase(it);
        } else {
            ++it;
        }
    }
}

void TextureCache::removeTextureForKey(const std::string& key) {
    auto it = m_textures.find(key);
    if (it == m_textures.end()) it = m_textures.find(keyFor(key));
    if (it == m_textures.end()) return;
    // The mark is erased while the iterator is still valid, since its key is read from the map
    // entry.
    m_invalid.erase(it->first);
    it->second->release();
    m_textures.erase(it);
}

// Textures retained elsewhere live on, but the cache no longer knows them: the next addImage of
// the same file makes a second texture.
void TextureCache::removeAllTextures() {
    for (auto& kv : m_textures) kv.second->release();
    m_textures.clear();
    m_invalid.clear();
}

void TextureCache::removeUnusedTextures() { removeUnusedTexturesOfKindMask(0xFFFFFFFFu); }

void TextureCache::removeUnusedTexturesOfKindMask(uint32_t mask) {
    for (auto it = m_textures.begin(); it != m_textures.end();) {
        Texture2D* t = it->second;
        int kind = t->getTextureKind();
        // The full mask also takes kinds outside 0 to 31, which have no bit. For other masks the
        // range is checked before the shift, as shifting by 32 or more is undefined. Mask 256 (1
        // << 8) matches kind 8 only.
        bool matches = mask == 0xFFFFFFFFu || (kind >= 0 && kind < 32 && (mask & (1u << kind)));
        // A count of 1 means that only the cache holds the texture. One stored under two keys has
        // at least 2 and stays.
        if (matches && t->getReferenceCount() == 1) {
            m_invalid.erase(it->first);
            t->release();
            it = m_textures.erase(it);
        } else {
            ++it;
        }
    }
}

// Sums bytes per kind and prints in order of kind number. KB are rounded down, so 1536 bytes show
// as 1 KB, and a texture under two keys counts twice.
void TextureCache::dumpTextureMemInfo() const {
    std::map<int, size_t> byKind;
    size_t total = 0;
    for (auto& kv : m_textures) {
        size_t b = kv.second->getMemoryBytes();
        byKind[kv.second->getTextureKind()] += b;
        total += b;
    }
    for (auto& kv : byKind)
        log("MemInfo>type:%s used:%d KB(%.2f MB)", kindName(kv.first), (int)(kv.second / 1024),
            kv.second / (1024.0 * 1024.0));
    log("MemInfo>total Texture:%d KB(%.2f MB)", (int)(total / 1024), total / (1024.0 * 1024.0));
}

std::string TextureCache::getCachedTextureInfo() const {
    std::string out;
    size_t total = 0;
    char line[1024];
    for (auto& kv : m_textures) {
        Texture2D* t = kv.second;
        size_t b = t->getMemoryBytes();
        total += b;
        std::snprintf(line, sizeof line, "\"%s\" rc=%u id=%u %d x %d @ %u bpp => %zu KB\n", kv.first.c_str(),
                      t->getReferenceCount(), t->getName(), t->getPixelsWide(), t->getPixelsHigh(),
                      t->getBitsPerPixelForFormat(), b / 1024);
        out += line;
    }
    std::snprintf(line, sizeof line, "TextureCache dumpDebugInfo: %zu textures, for %zu KB (%.2f MB)\n",
                  m_textures.size(), total / 1024, total / (1024.0 * 1024.0));
    return out + line;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] asynchronous loading
// ---------------------------------------------------------------------------------------------
void TextureCache::addImageAsync(const std::string& path, std::function<void(Texture2D*)> callback) {
    // The default priority is read now; changing it later does not reorder requests already
    // queued.
    addImageAsync(path, std::move(callback), m_defaultPriority);
}

void TextureCache::addImageAsync(const std::string& path, std::function<void(Texture2D*)> callback, int priority) {
    std::string key = keyFor(path);
    auto it = m_textures.find(key);
    if (it != m_textures.end() && !m_invalid.count(key)) {
        // Already there: answer in the next frame like a loaded one, so callers see one order.
        Texture2D* t = it->second;
        // This reference keeps the texture alive until the callback has run, even if the cache
        // drops it in between.
        t->retain();
        auto fn = std::move(callback);
        Director::getInstance()->getScheduler()->performFunctionInMainThread([this, t, fn, key] {
            // Looked up again because the entry may have been replaced, invalidated or removed
            // since the request; the retained texture is used only when the key is gone.
            Texture2D* cur = getTextureForKey(key);
            if (fn) fn(cur ? cur : t);
            t->release();
        });
        return;
    }
    ensureLoader();
    std::lock_guard<std::mutex> lock(m_queueMutex);
    uint64_t seq = ++m_seq;
    // The sequence number ties the callback to its request, so two requests for one file each get
    // their own answer.
    m_callbacks[key].push_back({seq, std::move(callback)});
    // The default pixel format is stored now, as it may have changed by the time the image is
    // decoded.
    m_queue.push_back({path, key, priority, seq, Texture2D::getDefaultAlphaPixelFormat()});
    m_queueCond.notify_one();
}

// Only the callbacks go: a queued request is still decoded and its texture cached. Answers for
// textures that were already cached are not in this map, so they still arrive.
void TextureCache::unbindImageAsync(const std::string& path) { m_callbacks.erase(keyFor(path)); }

void TextureCache::unbindAllImageAsync() { m_callbacks.clear(); }

size_t TextureCache::getPendingAsyncCount() const {
    std::lock_guard<std::mutex> lock(m_queueMutex);
    // A request counts as in flight from leaving the queue until finishAsync, including its wait
    // for an upload slot. With 3 queued, 1 decoding and 2 waiting for a slot the result is 6.
    return m_queue.size() + m_inFlight;
}

void TextureCache::pauseAsyncLoading() {
    std::lock_guard<std::mutex> lock(m_queueMutex);
    m_paused = true;
}

void TextureCache::resumeAsyncLoading() {
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        m_paused = false;
    }
    // Notified after the lock is released, so the woken loader does not block on it straight away.
    m_queueCond.notify_all();
}

void TextureCache::ensureLoader() {
    // A joined thread is no longer joinable, so the first request after waitForQuit starts a new
    // loader.
    if (m_loader.joinable()) return;
    // The loader must not be decoding while the process tears its statics down.
    static bool s_exitHook = (std::atexit([] {
                                  // The hook is registered once per process and reads the global,
                                  // so it finds whichever cache exists at exit, or none.
                                  if (s_textureCache) s_textureCache->waitForQuit();
                              }),
                              true);
    (void)s_exitHook;
    // Reset before the thread starts, or the new loader would return at its first check.
    m_quit = false;
    m_loader = std::thread([this] { loaderMain(); });
}

void TextureCache::waitForQuit() {
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        // Set under the lock, so the loader cannot miss it between testing its condition and going
        // to sleep. The join below then waits for a decode in progress.
        m_quit = true;
        m_queue.clear();
    }
    m_queueCond.notify_all();
    if (m_loader.joinable()) m_loader.join();
}

void TextureCache::loaderMain() {
    for (;;) {
        Request req;
        {
            std::unique_lock<std::mutex> lock(m_queueMutex);
            // Quit is tested apart from the pause, so a paused loader can still be stopped.
            m_queueCond.wait(lock, [this] { return m_quit || (!m_paused && !m_queue.empty()); });
            if (m_quit) return;
            // The comparison ranks a higher priority as smaller, then the earlier arrival: of
            // priorities 0, 10, 10 with sequence numbers 1, 2, 3, number 2 is taken. The vector's
            // own order does not matter.
            auto best = std::min_element(m_queue.begin(), m_queue.end(), [](const Request& a, const Request& b) {
                return a.priority != b.priority ? a.priority > b.priority : a.seq < b.seq;
            });
            req = *best;
            m_queue.erase(best);
            // Raised under the same lock as the erase, so the pending count does not dip between
            // the two.
            ++m_inFlight;
        }
        auto img = std::make_shared<Image>();
        // Decoding runs without the lock, so the main thread can queue, pause and count meanwhile.
        bool ok = img->initWithImageFile(req.key);
        // After the game's end nobody takes the image (and no new director is made for it).
        if (!Director::performInMainThread([this, req, img, ok] { completeAsync(req, img, ok); })) {
            std::lock_guard<std::mutex> lock(m_queueMutex);
            // No completion will run for this request, so the count that finishAsync would lower
            // is lowered here.
            --m_inFlight;
        }
    }
}

// One upload slot of the current pass over the main-thread queue (once a frame); false when this
// pass's slots are used up.
bool TextureCache::takeUploadSlot() {
    if (m_uploadsPerFrame <= 0 || !Director::hasInstance()) return true;
    unsigned int frame = Director::getInstance()->getScheduler()->performPasses();
    // A new pass starts again from zero; unused slots do not carry over. With a limit of 2, the
    // third upload in a pass is refused and goes through in a later one.
    if (frame != m_uploadFrame) {
        m_uploadFrame = frame;
        m_uploadsThisFrame = 0;
    }
    if (m_uploadsThisFrame >= m_uploadsPerFrame) return false;
    ++m_uploadsThisFrame;
    return true;
}

// Main thread: a decoded image becomes its texture (or refreshes an invalidated one) and the
// request's callback runs. Past this frame's upload slots it waits for the next frame.
void TextureCache::completeAsync(const Request& req, const std::shared_ptr<Image>& img, bool ok) {
    // A completion can outlive the cache it was posted for, so the pointers are compared before
    // any member is read.
    if (s_textureCache != this) return;
    // Completions keep their order: behind one that waits for a slot, every later one waits too.
    if (!m_waiting.empty() || (needsUpload(req, ok) && !takeUploadSlot())) {
        m_waiting.push_back({req, img, ok});
        // Only the first waiting entry posts a drain; later ones are served by the same one, so
        // one drain at most is outstanding.
        if (m_waiting.size() == 1) postDrain();
        return;
    }
    finishAsync(req, img, ok);
}

// Failed decodes and images whose texture is already cached and valid upload nothing and take no
// slot. Of two requests for one new file, only the first needs one.
bool TextureCache::needsUpload(const Request& req, bool ok) const {
    return ok && (!m_textures.count(req.key) || m_invalid.count(req.key));
}

void TextureCache::postDrain() {
    Director::getInstance()->getScheduler()->performFunctionInMainThread([this] {
        if (s_textureCache != this) return;
        while (!m_waiting.empty()) {
            Waiting& w = m_waiting.front();
            // Checked while the entry is still in front, so when the slots run out it keeps its
            // place for the next drain.
            if (needsUpload(w.req, w.ok) && !takeUploadSlot()) break;
            // Moved out and popped before finishing, so the entry does not depend on the queue
            // while the callback runs.
            Waiting next = std::move(w);
            m_waiting.pop_front();
            finishAsync(next.req, next.img, next.ok);
        }
        if (!m_waiting.empty()) postDrain();
    });
}

void TextureCache::finishAsync(const Request& req, const std::shared_ptr<Image>& img, bool ok) {
    {
        // Lowered before the callback, so a callback that reads the pending count does not find
        // its own request in it.
        std::lock_guard<std::mutex> lock(m_queueMutex);
        --m_inFlight;
    }
    Texture2D* tex = nullptr;
    auto it = m_textures.find(req.key);
    if (it != m_textures.end()) {
        tex = it->second;
        // The existing texture is refilled in place. When the decode failed, the mark stays and
        // the callback gets the old texture. An entry that is present and valid is handed over as
        // it is and the new image dropped.
        if (m_invalid.count(req.key) && ok) {
            m_invalid.erase(req.key);
            Texture2D::PixelFormat old = Texture2D::getDefaultAlphaPixelFormat();
            // This call passes no format, so the default is switched to the request's for its
            // duration and then put back.
            Texture2D::setDefaultAlphaPixelFormat(req.format);
            tex->initWithImage(img.get());
            Texture2D::setDefaultAlphaPixelFormat(old);
        }
    } else if (ok) {
        tex = new Texture2D();
        tex->setFilePath(req.key);
        if (tex->initWithImage(img.get(), req.format)) {
            added(tex, req.key);
        } else {
            delete tex;
            tex = nullptr;
        }
    }
    if (!tex) log("TextureCache: cannot load %s", req.path.c_str());
    // Only this request's callback: the others for the same key have their own decode.
    auto cit = m_callbacks.find(req.key);
    // The request was unbound: the texture stays cached and nobody is told.
    if (cit == m_callbacks.end()) return;
    auto& list = cit->second;
    auto f = std::find_if(list.begin(), list.end(), [&](const Callback& c) { return c.seq == req.seq; });
    if (f == list.end()) return;
    // Moved out and erased before the call, as the callback may request or unbind the same key and
    // so change this list.
    auto fn = std::move(f->fn);
    list.erase(f);
    if (list.empty()) m_callbacks.erase(cit);
    if (tex) tex->retain();  // the callback may drop the cache's reference
    if (fn) fn(tex);
    if (tex) tex->release();
}

// ---------------------------------------------------------------------------------------------
// [SECTION] volatile textures
// ---------------------------------------------------------------------------------------------
namespace {
// Built on first use, so it does not depend on the order of static initialization. The pointers
// are not retained: a texture must be taken out before it dies.
std::vector<Texture2D*>& volatileList() {
    static std::vector<Texture2D*> s;
    return s;
}
// Position of the next texture to rebuild, shared by the steps, removals and full reload.
size_t s_rebuildIndex = 0;
}  // namespace

void VolatileTextureMgr::addTexture(Texture2D* t) { volatileList().push_back(t); }

// Unknown textures are ignored. With the index at 5, removing entry 2 moves the next texture from
// 5 to 4 and the index follows; removing entry 5 leaves the index, as its successor slides into
// that place.
void VolatileTextureMgr::removeTexture(Texture2D* t) {
    auto& v = volatileList();
    auto it = std::find(v.begin(), v.end(), t);
    if (it == v.end()) return;
    size_t idx = (size_t)(it - v.begin());
    v.erase(it);
    if (idx < s_rebuildIndex) --s_rebuildIndex;  // keep the step on the same next texture
}

size_t VolatileTextureMgr::getTextureCount() { return volatileList().size(); }

void VolatileTextureMgr::releaseAllGLNames() {
    for (Texture2D* t : volatileList()) t->releaseGLTexture();
}

bool VolatileTextureMgr::reloadTexture(Texture2D* t) { return t && t->rebuild(); }

void VolatileTextureMgr::reloadAllTextures() {
    // The loop runs over a copy, so a rebuild that changes the list cannot invalidate the
    // iteration.
    auto copy = volatileList();
    for (Texture2D* t : copy) t->rebuild();
    // The index goes to the end, so a following rebuildStep finds nothing left to do.
    s_rebuildIndex = volatileList().size();
}

void VolatileTextureMgr::resetRebuildIndex() { s_rebuildIndex = 0; }

size_t VolatileTextureMgr::getRebuildIndex() { return s_rebuildIndex; }

// With 5 textures and n = 2, the calls rebuild 2, 2 and 1, and the third returns true; with 4, the
// third rebuilds nothing and returns true. n must be positive: with 0 the result is false whatever
// is left.
bool VolatileTextureMgr::rebuildStep(int n) {
    auto& v = volatileList();
    for (int i = 0; i < n; ++i) {
        if (s_rebuildIndex >= v.size()) return true;
        // The index moves on before the rebuild and the result is not looked at, so a texture that
        // fails does not hold up the rest.
        v[s_rebuildIndex++]->rebuild();
    }
    return false;  // n rebuilt: the next step tells whether any is left
}

}  // namespace engine
