// SpriteFrameCache: sprite frames by name, loaded from sprite-sheet plists (formats 0-3).
//
//   SpriteFrameCache* c = SpriteFrameCache::getInstance();
//   c->addSpriteFramesWithFile("ui/icons.plist");                 // texture: metadata or .png
//   c->addSpriteFramesWithFile("ui/icons.plist", true, [] { ... });  // texture loads in the background
//   SpriteFrame* f = c->getSpriteFrameByName("sword.png");
//   c->removeSpriteFramesFromFile("ui/icons.plist"); c->removeUnusedSpriteFrames();
//
// Background loading: the frames are there at once (so names can be looked up); their texture is
// decoded on the texture cache's loader thread and set on them when it arrives, then the
// completion runs (on the main thread). A frame used before that loads its texture at once.
// A plist that cannot be read or parsed adds nothing and logs a line.
#pragma once
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/Ref.h"

namespace engine {

class SpriteFrame;
class Texture2D;
struct PlistValue;

class SpriteFrameCache : public Ref {
public:
    static SpriteFrameCache* getInstance();
    static void destroyInstance();
    static bool hasInstance();

    bool addSpriteFramesWithFile(const std::string& plist);
    bool addSpriteFramesWithFile(const std::string& plist, const std::string& textureFile);
    bool addSpriteFramesWithFile(const std::string& plist, Texture2D* texture);
    bool addSpriteFramesWithFile(const std::string& plist, bool async, std::function<void()> done);
    void addSpriteFramesWithFileAsync(const std::string& plist, std::function<void()> done) {
        addSpriteFramesWithFile(plist, true, std::move(done));
    }
    // Frames from an already parsed plist (the texture given, or named by the plist).
    bool addSpriteFramesWithDictionary(const PlistValue& dict, Texture2D* texture, const std::string& textureFile,
                                       const std::string& plist);
    bool isSpriteFramesWithFileLoaded(const std::string& plist) const;

    void addSpriteFrame(SpriteFrame* frame, const std::string& name);
    SpriteFrame* getSpriteFrameByName(const std::string& name) const;  // null when unknown
    void removeSpriteFrameByName(const std::string& name);
    void removeSpriteFramesFromFile(const std::string& plist);
    void removeSpriteFramesFromTexture(Texture2D* texture);
    void removeSpriteFrames();
    void removeUnusedSpriteFrames();
    size_t getSpriteFrameCount() const { return m_frames.size(); }

private:
    SpriteFrameCache() = default;
    ~SpriteFrameCache() override;
    bool load(const std::string& plist, Texture2D* texture, const std::string& textureFile, bool async,
              std::function<void()> done);

    std::map<std::string, SpriteFrame*> m_frames;  // retained
    std::map<std::string, std::string> m_aliases;
    std::map<std::string, std::vector<std::string>> m_framesOfFile;  // plist full path -> names
};

}  // namespace engine
