// Sprite2DCache: the animation configuration files of Sprite2D, parsed once and kept by path,
// and their background load with a callback.
//
//   Sprite2DCache* c = Sprite2DCache::getInstance();
//   const tagSprite2DConfig* cfg = c->addSprite2DConfig("fx/fire.xml");       // null + log line on failure
//   c->addSprite2DConfigAsync("fx/fire.xml", callback, 7);  // callback(7) once the sheet's texture is in
//   Sprite2DCache::purgeSprite2DCache();
//
// The file (a UTF-8 byte-order mark is skipped):
//   <Animations>
//     <Plist path="fx/fire.plist"/>                    optional; else <config name less extension>.plist
//     <Anim name="burn" fps="12" flipX="0" flipY="0" rotation="0">
//       <Frame id="fire01.png" offset="(2,-1)" repeat="2" iskey="1" tag="hit"/>
//     </Anim>
//   </Animations>
// An Anim without a name is skipped, the first of two with one name is kept; fps empty, missing
// or below 1 is 8; repeat below 1 is 1 and above 32,767 is 32,767; an animation stops growing at
// kMaxFramesPerAnim entries (logged). Every child element of an Anim is a frame.
//
// Background loads: the configuration is parsed at once; the sheet's texture loads on the
// engine's loader thread; the callback is called once, on the main thread, with the tag (at once
// when the configuration is cached already or cannot be read). A callback whose target has gone
// is not called; a cache purged before the load ends calls nothing.
//
// Limits: main thread only. Dependencies: tinyxml2, engine FileUtils and SpriteFrameCache.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "nodes/NodeCallback.h"

struct tagSprite2DFrameRecord {
    float offsetX = 0, offsetY = 0;
    std::string name;  // the sprite frame's name in the sheet
    std::string tag;   // handed to the key-frame callback
    int16_t repeat = 1;
    bool key = false;
};

struct tagSprite2DAnimation {
    int fps = 8;
    bool flipX = false, flipY = false;
    float rotation = 0;
    std::vector<tagSprite2DFrameRecord> frames;
};

struct tagSprite2DConfig {
    std::string plist;  // the sprite sheet
    std::unordered_map<std::string, tagSprite2DAnimation> animations;
    std::vector<std::string> order;  // names in document order
};

class Sprite2DCache {
public:
    static constexpr size_t kMaxFramesPerAnim = 100000;

    static Sprite2DCache* getInstance();
    static bool hasInstance();
    static void purgeSprite2DCache();

    const tagSprite2DConfig* findSprite2DConfig(const std::string& path) const;
    const tagSprite2DConfig* addSprite2DConfig(const std::string& path);
    // Parses without caching; the caller owns the result (null on failure, with its log line).
    tagSprite2DConfig* loadConfigData(const std::string& path);
    void addSprite2DConfigAsync(const std::string& path, NodeCallbackPtr callback, int tag);
    void executeAsyncCallback(const NodeCallbackPtr& callback, int value);
    void clear();
    size_t pendingCount() const { return m_pending.size(); }

    // The parser on its own, for bytes already read (name: for the messages and the sheet fallback).
    static tagSprite2DConfig* parseConfig(const std::string& name, const unsigned char* data, size_t len);

private:
    Sprite2DCache() = default;
    ~Sprite2DCache();
    void sheetLoaded(const std::string& plist, int value);

    struct Pending {
        NodeCallbackPtr callback;
        std::string plist;
    };
    std::map<std::string, tagSprite2DConfig*> m_configs;  // owned
    std::vector<Pending> m_pending;
};
