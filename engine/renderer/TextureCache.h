// TextureCache: textures by key (the file's full path, or a user key), synchronous and
// asynchronous loading, removal, invalidation and the memory report by kind.
//
//   TextureCache* tc = TextureCache::getInstance();
//   Texture2D* t = tc->addImage("ui/a.png");                       // null + log line on failure
//   tc->addImageAsync("map/t1.png", [](Texture2D* t) { ... });     // completion on the main thread
//   tc->addImageAsync("map/t2.png", cb, 10);                        // higher priority loads first
//   tc->setDefaultAsyncPriority(10);                                 // the priority when none given
//   tc->invalidateTextureForKey("ui/a.png");   // the next use reloads the file into the same texture
//   tc->removeUnusedTexturesOfKindMask(1u << 8);                     // kind k matches bit 1 << k
//   tc->dumpTextureMemInfo();                                        // "MemInfo>..." lines
//
// Asynchronous loads decode on one loader thread; the completion runs through the director's
// perform-on-main-thread queue (the next frame), and is dropped once the director has ended. Requests wait in a queue ordered by priority
// (highest first), then by arrival. The pixel format in force when a request is made is the
// one its texture gets.
//
// VolatileTextureMgr: every live texture, rebuilt after the GL context is lost, all at once or
// in steps (an index that a step advances by up to n textures).
#pragma once
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/Ref.h"
#include "renderer/Texture2D.h"

namespace engine {

class Image;

class TextureCache : public Ref {
public:
    static TextureCache* getInstance();
    static void destroyInstance();
    static bool hasInstance();

    Texture2D* addImage(const std::string& path);
    Texture2D* addImage(Image* image, const std::string& key);
    // Power-of-two texture for the file (cached under the path plus "#pot").
    Texture2D* addImagePOT(const std::string& path);
    void addImageAsync(const std::string& path, std::function<void(Texture2D*)> callback);
    void addImageAsync(const std::string& path, std::function<void(Texture2D*)> callback, int priority);
    void unbindImageAsync(const std::string& path);
    void unbindAllImageAsync();
    void setDefaultAsyncPriority(int p) { m_defaultPriority = p; }
    int getDefaultAsyncPriority() const { return m_defaultPriority; }
    size_t getPendingAsyncCount() const;
    // Holds the loader between requests (queued requests wait; a decode in progress finishes).
    void pauseAsyncLoading();
    void resumeAsyncLoading();
    // At most n decoded images become textures in one frame (the GL upload is the costly part);
    // the rest wait for the next frames, in order. 0: no limit. Default 2.
    void setAsyncUploadsPerFrame(int n) { m_uploadsPerFrame = n < 0 ? 0 : n; }
    int getAsyncUploadsPerFrame() const { return m_uploadsPerFrame; }
    void waitForQuit();  // stops the loader thread (pending requests are dropped)

    Texture2D* getTextureForKey(const std::string& key);
    std::string getTextureFilePath(Texture2D* texture) const;
    Texture2D* addUserTexture(Texture2D* texture, const std::string& key);
    void invalidateTextureForKey(const std::string& key);
    bool isTextureInvalid(const std::string& key) const;

    void removeTexture(Texture2D* texture);
    void removeTextureForKey(const std::string& key);
    void removeAllTextures();
    void removeUnusedTextures();
    void removeUnusedTexturesOfKindMask(uint32_t mask);
    size_t getTextureCount() const { return m_textures.size(); }

    // Called with the key when a texture made from a placeholder image is added (its mark is
    // cleared first); the platform layer asks the host to fetch the real file.
    static void setPlaceholderHandler(std::function<void(const std::string& key)> f) {
        s_placeholderHandler = std::move(f);
    }

    void dumpTextureMemInfo() const;
    std::string getCachedTextureInfo() const;
    static const char* kindName(int kind);

private:
    TextureCache();
    ~TextureCache() override;
    std::string keyFor(const std::string& path) const;
    void added(Texture2D* t, const std::string& key);
    static inline std::function<void(const std::string&)> s_placeholderHandler;
    void loaderMain();
    void ensureLoader();
    struct Request;
    void completeAsync(const Request& req, const std::shared_ptr<Image>& img, bool ok);
    void finishAsync(const Request& req, const std::shared_ptr<Image>& img, bool ok);
    bool needsUpload(const Request& req, bool ok) const;
    bool takeUploadSlot();
    void postDrain();

    struct Request {
        std::string path, key;
        int priority;
        uint64_t seq;
        Texture2D::PixelFormat format;
    };
    struct Callback {
        uint64_t seq;
        std::function<void(Texture2D*)> fn;
    };

    std::map<std::string, Texture2D*> m_textures;  // retained
    std::set<std::string> m_invalid;
    std::map<std::string, std::vector<Callback>> m_callbacks;  // main thread only
    int m_defaultPriority = 0;

    mutable std::mutex m_queueMutex;
    std::condition_variable m_queueCond;
    std::vector<Request> m_queue;
    std::thread m_loader;
    bool m_quit = false, m_paused = false;
    uint64_t m_seq = 0;
    size_t m_inFlight = 0;
    struct Waiting {
        Request req;
        std::shared_ptr<Image> img;
        bool ok;
    };
    std::deque<Waiting> m_waiting;  // decoded, waiting for an upload slot (main thread)
    int m_uploadsPerFrame = 2;
    unsigned int m_uploadFrame = ~0u;  // the frame the slots below count for
    int m_uploadsThisFrame = 0;
};

class VolatileTextureMgr {
public:
    static void addTexture(Texture2D* t);
    static void removeTexture(Texture2D* t);
    static size_t getTextureCount();
    static void releaseAllGLNames();  // the old context is gone
    static bool reloadTexture(Texture2D* t);
    static void reloadAllTextures();
    static void resetRebuildIndex();
    // Rebuilds up to n textures from the index on; true when none is left (also with none at all).
    static bool rebuildStep(int n);
    static size_t getRebuildIndex();
};

}  // namespace engine
