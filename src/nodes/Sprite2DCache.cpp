// Sprite2DCache: see Sprite2DCache.h.
#include "nodes/Sprite2DCache.h"

#include <tinyxml2.h>

#include <climits>
#include <cstdio>
#include <cstring>

#include "2d/SpriteFrameCache.h"
#include "base/Log.h"
#include "platform/FileUtils.h"

using namespace engine;

namespace {
// Turns XML animation descriptions into configurations, keeps them by path and reports when their
// sprite sheet is loaded. A request first looks in the table; on a miss the file is read, parsed
// and stored, while a failure is not stored, so the next request tries again. The asynchronous
// route parses at once, then queues the callback under the sheet's path until the loader's
// completion reaches sheetLoaded. The single instance owns the configurations: pointers it hands
// out end with clear or a purge.
Sprite2DCache* s_instance = nullptr;

// The default covers only a missing or empty attribute. Text that does not start with a number
// gives 0, and "12px" gives 12. Where long is wider than int, large values are held at the int
// limits instead of being cut.
int intAttr(const tinyxml2::XMLElement* e, const char* name, int def) {
    const char* v = e->Attribute(name);
    if (!v || !*v) return def;
    long n = std::strtol(v, nullptr, 10);
    return n > INT_MAX ? INT_MAX : n < INT_MIN ? INT_MIN : (int)n;
}
}  // namespace

Sprite2DCache* Sprite2DCache::getInstance() {
    if (!s_instance) s_instance = new Sprite2DCache();
    return s_instance;
}
bool Sprite2DCache::hasInstance() { return s_instance != nullptr; }
// Setting the pointer to null lets hasInstance tell late completions that the cache has gone, and
// lets getInstance build a new one.
void Sprite2DCache::purgeSprite2DCache() {
    delete s_instance;
    s_instance = nullptr;
}

Sprite2DCache::~Sprite2DCache() { clear(); }

void Sprite2DCache::clear() {
    for (auto& kv : m_configs) delete kv.second;
    m_configs.clear();
    // Waiting callbacks are dropped without a call; a completion that arrives later finds no entry
    // in sheetLoaded.
    m_pending.clear();
}

const tagSprite2DConfig* Sprite2DCache::findSprite2DConfig(const std::string& path) const {
    auto it = m_configs.find(path);
    return it == m_configs.end() ? nullptr : it->second;
}

const tagSprite2DConfig* Sprite2DCache::addSprite2DConfig(const std::string& path) {
    if (const tagSprite2DConfig* c = findSprite2DConfig(path)) return c;
    tagSprite2DConfig* c = loadConfigData(path);
    if (!c) {
        log("ERROR: Sprite2DCache load failed 1");
        return nullptr;
    }
    m_configs[path] = c;
    return c;
}

tagSprite2DConfig* Sprite2DCache::loadConfigData(const std::string& path) {
    FileUtils* fu = FileUtils::getInstance();
    std::string full = fu->fullPathForFilename(path);
    Data data = full.empty() ? Data() : fu->getDataFromFile(full);
    if (data.empty()) {
        log("Sprite2DCache: addSprite2DConfig (%s) is load error", full.empty() ? path.c_str() : full.c_str());
        return nullptr;
    }
    // Passes the requested path, not the full one, since parseConfig derives the fallback sheet
    // name from it.
    return parseConfig(path, data.data(), data.size());
}

tagSprite2DConfig* Sprite2DCache::parseConfig(const std::string& name, const unsigned char* data, size_t len) {
    size_t skip = len >= 3 && std::memcmp(data, "\xEF\xBB\xBF", 3) == 0 ? 3 : 0;
    tinyxml2::XMLDocument doc;
    if (doc.Parse(reinterpret_cast<const char*>(data + skip), len - skip) != tinyxml2::XML_SUCCESS) {
        log("Sprite2DCache: addSprite2DConfig (%s) is not well-formed XML", name.c_str());
        return nullptr;
    }
    const tinyxml2::XMLElement* root = doc.FirstChildElement("Animations");
    if (!root) {
        log("Sprite2DCache: addSprite2DConfig (%s) hasnot (Animations)", name.c_str());
        return nullptr;
    }
    auto* cfg = new tagSprite2DConfig();
    for (const tinyxml2::XMLElement* a = root->FirstChildElement("Anim"); a; a = a->NextSiblingElement("Anim")) {
        const char* animName = a->Attribute("name");
        if (!animName || cfg->animations.count(animName)) continue;
        tagSprite2DAnimation anim;
        anim.fps = intAttr(a, "fps", 8);
        if (anim.fps < 1) anim.fps = 8;  // a rate of zero or less would never advance
        anim.flipX = intAttr(a, "flipX", 0) != 0;
        anim.flipY = intAttr(a, "flipY", 0) != 0;
        anim.rotation = a->FloatAttribute("rotation", 0.0f);
        size_t entries = 0;
        for (const tinyxml2::XMLElement* f = a->FirstChildElement(); f; f = f->NextSiblingElement()) {
            tagSprite2DFrameRecord r;
            const char* id = f->Attribute("id");
            r.name = id ? id : "";
            const char* off = f->Attribute("offset");
            // As "(%f,%f)" reads it: the values read stay, the others are 0 ("(12)" is (12, 0)).
            if (off && *off) std::sscanf(off, "(%f,%f)", &r.offsetX, &r.offsetY);
            int rep = intAttr(f, "repeat", 1);
            // Limited before the cast, because a value such as 40000 does not fit in int16_t.
            r.repeat = (int16_t)(rep < 1 ? 1 : rep > 32767 ? 32767 : rep);
            r.key = intAttr(f, "iskey", 0) != 0;
            const char* tag = f->Attribute("tag");
            r.tag = tag ? tag : "";
            // Counts repeats, not elements, and checks before adding: with 99,990 entries, a frame
            // with repeat 20 is left out whole, along with those after it.
            if (entries + (size_t)r.repeat > kMaxFramesPerAnim) {
                log("Sprite2DCache: %s: animation %s has more than %zu frames; the rest is left out", name.c_str(),
                    animName, kMaxFramesPerAnim);
                break;
            }
            entries += (size_t)r.repeat;
            anim.frames.push_back(std::move(r));
        }
        // The name is copied into the configuration, since animName points into the document,
        // which is gone on return.
        cfg->order.push_back(animName);
        cfg->animations.emplace(animName, std::move(anim));
    }
    // The sheet: the Plist element's path when it resolves, else the configuration's own name.
    FileUtils* fu = FileUtils::getInstance();
    std::string plist;
    if (const tinyxml2::XMLElement* p = root->FirstChildElement("Plist")) {
        const char* v = p->Attribute("path");
        if (v && *v && fu->isFileExist(v)) plist = v;
    }
    if (plist.empty()) {
        size_t dot = name.rfind('.');
        // "fx/fire.xml" becomes "fx/fire.plist".
        std::string guess = (dot == std::string::npos ? name : name.substr(0, dot)) + ".plist";
        if (!fu->isFileExist(guess)) {
            log("ERROR: Sprite2DCache plist not exist");
            // Without a sheet the parsed animations are given up too, so a returned configuration
            // has a plist that was found.
            delete cfg;
            return nullptr;
        }
        plist = guess;
    }
    cfg->plist = plist;
    return cfg;
}

void Sprite2DCache::executeAsyncCallback(const NodeCallbackPtr& callback, int value) {
    if (callback && callback->alive()) callback->callInt(value);
}

void Sprite2DCache::addSprite2DConfigAsync(const std::string& path, NodeCallbackPtr callback, int tag) {
    if (findSprite2DConfig(path)) {
        executeAsyncCallback(callback, tag);
        return;
    }
    tagSprite2DConfig* c = loadConfigData(path);
    if (!c) {
        log("ERROR: Sprite2DCache load failed 2");
        // A failed load reports the same tag as a successful one; the caller has to look the
        // configuration up to tell them apart.
        executeAsyncCallback(callback, tag);
        return;
    }
    m_configs[path] = c;
    // The completion captures this copy and not the configuration, which may be deleted before the
    // sheet arrives.
    std::string plist = c->plist;
    // Queued before the load starts, so that sheetLoaded finds the entry even if the completion
    // comes early.
    m_pending.push_back(Pending{callback, plist});
    // The completion finds the cache again by name: it may have been purged meanwhile.
    bool started = SpriteFrameCache::getInstance()->addSpriteFramesWithFile(plist, true, [plist, tag] {
        if (Sprite2DCache::hasInstance()) Sprite2DCache::getInstance()->sheetLoaded(plist, tag);
    });
    if (!started) sheetLoaded(plist, tag);  // the sheet cannot be read: no completion will come
}

// Serves one waiting entry per call, the oldest for that sheet; two requests for one sheet need
// two completions.
void Sprite2DCache::sheetLoaded(const std::string& plist, int value) {
    for (auto it = m_pending.begin(); it != m_pending.end(); ++it) {
        if (it->plist != plist) continue;
        NodeCallbackPtr cb = it->callback;
        // Erased before the call, because the callback may queue another load or clear the list,
        // which would make the iterator invalid.
        m_pending.erase(it);
        executeAsyncCallback(cb, value);
        return;
    }
}
