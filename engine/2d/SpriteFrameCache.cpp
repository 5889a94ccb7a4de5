// SpriteFrameCache: sprite frames by name, loaded from sprite-sheet plists (formats 0-3); the interface and its
// contracts: SpriteFrameCache.h.
#include "2d/SpriteFrameCache.h"

#include "2d/Plist.h"
#include "2d/SpriteFrame.h"
#include "base/Director.h"
#include "base/Log.h"
#include "base/Scheduler.h"
#include "platform/FileUtils.h"
#include "renderer/Texture2D.h"
#include "renderer/TextureCache.h"

namespace engine {

static SpriteFrameCache* s_frameCache = nullptr;

SpriteFrameCache* SpriteFrameCache::getInstance() {
    if (!s_frameCache) s_frameCache = new SpriteFrameCache();
    return s_frameCache;
}

bool SpriteFrameCache::hasInstance() { return s_frameCache != nullptr; }

// The global pointer is cleared before the delete, so hasInstance already answers false while the
// destructor releases the frames.
void SpriteFrameCache::destroyInstance() {
    SpriteFrameCache* c = s_frameCache;
    s_frameCache = nullptr;
    delete c;
}

SpriteFrameCache::~SpriteFrameCache() { removeSpriteFrames(); }

namespace {
// Falls back to the path as given when the lookup finds nothing. Loading, the loaded test and
// removal by file all key m_framesOfFile through this function, so they must keep sharing it.
std::string fullPath(const std::string& p) {
    std::string f = FileUtils::getInstance()->fullPathForFilename(p);
    return f.empty() ? p : f;
}
// Keeps the trailing slash so that a file name can be appended: "ui/icons.plist" gives "ui/", and
// a bare "icons.plist" gives an empty string.
std::string dirOf(const std::string& p) {
    size_t s = p.find_last_of('/');
    return s == std::string::npos ? "" : p.substr(0, s + 1);
}
// A dot before the last slash belongs to a directory, so "a.b/icons" becomes "a.b/icons.png" and
// not "a.png", while "ui/icons.plist" becomes "ui/icons.png".
std::string replaceExt(const std::string& p, const std::string& ext) {
    size_t dot = p.find_last_of('.');
    size_t slash = p.find_last_of('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return p + ext;
    return p.substr(0, dot) + ext;
}
}  // namespace

bool SpriteFrameCache::addSpriteFramesWithFile(const std::string& plist) {
    return load(plist, nullptr, "", false, nullptr);
}

bool SpriteFrameCache::addSpriteFramesWithFile(const std::string& plist, const std::string& textureFile) {
    return load(plist, nullptr, textureFile, false, nullptr);
}

bool SpriteFrameCache::addSpriteFramesWithFile(const std::string& plist, Texture2D* texture) {
    return load(plist, texture, "", false, nullptr);
}

bool SpriteFrameCache::addSpriteFramesWithFile(const std::string& plist, bool async, std::function<void()> done) {
    return load(plist, nullptr, "", async, std::move(done));
}

bool SpriteFrameCache::isSpriteFramesWithFileLoaded(const std::string& plist) const {
    return m_framesOfFile.count(fullPath(plist)) != 0;
}

bool SpriteFrameCache::load(const std::string& plist, Texture2D* texture, const std::string& textureFile, bool async,
                            std::function<void()> done) {
    std::string full = fullPath(plist);
    auto finish = [&done, async](bool) {
        if (!done) return;
        if (async) Director::getInstance()->getScheduler()->performFunctionInMainThread(done);
        else done();
    };
    if (m_framesOfFile.count(full)) {
        finish(true);
        return true;
    }
    PlistValue root;
    if (!Plist::parseFile(full, root) || !root.isDict()) {
        log("SpriteFrameCache: cannot load %s", plist.c_str());
        return false;
    }
    std::string texPath = textureFile;
    if (!texture && texPath.empty()) {
        if (const PlistValue* meta = root.find("metadata")) {
            std::string name = meta->find("realTextureFileName") ? meta->find("realTextureFileName")->asString()
                               : meta->find("textureFileName")   ? meta->find("textureFileName")->asString()
                                                                 : "";
            if (!name.empty()) texPath = dirOf(full) + name;
        }
        if (texPath.empty()) texPath = replaceExt(full, ".png");
    }
    if (!texture && !async) {
        texture = TextureCache::getInstance()->addImage(texPath);
        if (!texture) {
            log("SpriteFrameCache: cannot load texture %s for %s", texPath.c_str(), plist.c_str());
            return false;
        }
    }
    if (!addSpriteFramesWithDictionary(root, texture, texPath, full)) return false;
    if (async && !texture) {
        std::vector<std::string> names = m_framesOfFile[full];
        TextureCache::getInstance()->addImageAsync(texPath, [this, names, done](Texture2D* t) {
            if (s_frameCache != this) return;
            if (t) {
                for (auto& n : names) {
                    auto it = m_frames.find(n);
                    if (it != m_frames.end() && !it->second->hasTexture()) it->second->setTexture(t);
                }
            }
            if (done) done();
        });
        return true;
    }
    finish(true);
    return true;
}

bool SpriteFrameCache::addSpriteFramesWithDictionary(const PlistValue& root, Texture2D* texture,
                                                     const std::string& textureFile, const std::string& plist) {
    const PlistValue* frames = root.find("frames");
    if (!frames || !frames->isDict()) {
        log("SpriteFrameCache: %s has no frames", plist.c_str());
        return false;
    }
    int format = 0;
    if (const PlistValue* meta = root.find("metadata"))
        if (const PlistValue* f = meta->find("format")) format = f->asInt();
    if (format < 0 || format > 3) {
        log("SpriteFrameCache: unsupported format %d in %s", format, plist.c_str());
        return false;
    }
    auto& names = m_framesOfFile[plist];
    for (auto& kv : frames->dict) {
        const std::string& name = kv.first;
        const PlistValue& d = kv.second;
        if (!d.isDict()) continue;
        auto get = [&d](const char* k) -> const PlistValue* { return d.find(k); };
        auto str = [&](const char* k) {
            const PlistValue* v = get(k);
            return v ? v->asString() : std::string();
        };
        auto num = [&](const char* k) {
            const PlistValue* v = get(k);
            return v ? v->asFloat() : 0.f;
        };
        Rect rect, sourceColor;
        Vec2 offset;
        Size original;
        bool rotated = false;
        std::vector<std::string> aliases;
        if (format == 0) {
            rect = Rect(num("x"), num("y"), num("width"), num("height"));
            offset = Vec2(num("offsetX"), num("offsetY"));
            original = Size(std::fabs(num("originalWidth")), std::fabs(num("originalHeight")));
        } else if (format == 1 || format == 2) {
            rect = Plist::rectFromString(str("frame"));
            if (format == 2) rotated = get("rotated") && get("rotated")->asBool();
            offset = Plist::pointFromString(str("offset"));
            original = Plist::sizeFromString(str("sourceSize"));
            sourceColor = Plist::rectFromString(str("sourceColorRect"));
        } else {
            Size spriteSize = Plist::sizeFromString(str("spriteSize"));
            Rect texRect = Plist::rectFromString(str("textureRect"));
            rect = Rect(texRect.origin, spriteSize);
            rotated = get("textureRotated") && get("textureRotated")->asBool();
            offset = Plist::pointFromString(str("spriteOffset"));
            original = Plist::sizeFromString(str("spriteSourceSize"));
            if (get("sourceColorRect")) sourceColor = Plist::rectFromString(str("sourceColorRect"));
            if (const PlistValue* al = get("aliases"))
                for (auto& a : al->array) aliases.push_back(a.asString());
        }
        if (rect.size.width < 0 || rect.size.height < 0) continue;
        if (original.width <= 0 || original.height <= 0) original = rect.size;
        SpriteFrame* f = texture ? SpriteFrame::createWithTexture(texture, rect, rotated, offset, original)
                                 : SpriteFrame::create(textureFile, rect, rotated, offset, original);
        f->setSourceColorRect(sourceColor);
        addSpriteFrame(f, name);
        names.push_back(name);
        for (auto& a : aliases) m_aliases[a] = name;
    }
    return true;
}

// The new frame is retained before the old one is released, so adding the same frame again under
// its name cannot free it. The caller keeps its own reference.
void SpriteFrameCache::addSpriteFrame(SpriteFrame* frame, const std::string& name) {
    if (!frame) return;
    frame->retain();
    auto it = m_frames.find(name);
    if (it != m_frames.end()) {
        it->second->release();
        it->second = frame;
    } else {
        m_frames[name] = frame;
    }
}

// A frame name wins over an alias of the same spelling. An alias can outlive its frame, since
// removal by name leaves m_aliases alone, so its target is looked up again and null is returned if
// it is gone.
SpriteFrame* SpriteFrameCache::getSpriteFrameByName(const std::string& name) const {
    auto it = m_frames.find(name);
    if (it != m_frames.end()) return it->second;
    auto a = m_aliases.find(name);
    if (a != m_aliases.end()) {
        it = m_frames.find(a->second);
        if (it != m_frames.end()) return it->second;
    }
    return nullptr;
}

void SpriteFrameCache::removeSpriteFrameByName(const std::string& name) {
    auto it = m_frames.find(name);
    if (it == m_frames.end()) return;
    it->second->release();
    m_frames.erase(it);
}

void SpriteFrameCache::removeSpriteFramesFromFile(const std::string& plist) {
    auto it = m_framesOfFile.find(fullPath(plist));
    if (it == m_framesOfFile.end()) return;
    // Names that were already removed one by one are skipped by the call. Erasing the entry
    // afterwards lets the plist load again.
    for (auto& n : it->second) removeSpriteFrameByName(n);
    m_framesOfFile.erase(it);
}

void SpriteFrameCache::removeSpriteFramesFromTexture(Texture2D* texture) {
    for (auto it = m_frames.begin(); it != m_frames.end();) {
        // hasTexture is asked first because getTexture would load a texture that is only named.
        // Frames still waiting for theirs are therefore kept.
        if (it->second->hasTexture() && it->second->getTexture() == texture) {
            it->second->release();
            it = m_frames.erase(it);
        } else {
            ++it;
        }
    }
}

void SpriteFrameCache::removeSpriteFrames() {
    for (auto& kv : m_frames) kv.second->release();
    m_frames.clear();
    m_aliases.clear();
    m_framesOfFile.clear();
}

void SpriteFrameCache::removeUnusedSpriteFrames() {
    bool removed = false;
    for (auto it = m_frames.begin(); it != m_frames.end();) {
        // A count of 1 means that only the cache's own reference is left, so nobody else holds the
        // frame.
        if (it->second->getReferenceCount() == 1) {
            it->second->release();
            it = m_frames.erase(it);
            removed = true;
        } else {
            ++it;
        }
    }
    // A sheet with frames gone must load again next time.
    if (removed) {
        for (auto it = m_framesOfFile.begin(); it != m_framesOfFile.end();) {
            bool any = false;
            for (auto& n : it->second) any = any || m_frames.count(n);
            if (!any) it = m_framesOfFile.erase(it);
            else ++it;
        }
    }
}

}  // namespace engine
