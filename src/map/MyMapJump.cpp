// MyMapJump: the jump points of a map (cells where the hero can leave for another map); the interface and its
// contracts: MyMapJump.h.
#include "map/MyMapJump.h"

#include <cstdint>
#include <cstdio>
#include <iterator>

#include "map/MyMapFile.h"
#include "platform/FileUtils.h"

int MyMapJump::s_nJumpXUnit = 20;
int MyMapJump::s_nJumpYUnit = 20;

// The caller has to retain the node or add it to a parent, or the pending autorelease destroys it.
MyMapJump* MyMapJump::create() {
    MyMapJump* j = new MyMapJump();
    j->autorelease();
    return j;
}

MyMapJump::~MyMapJump() {
    // The children go with the node; only the creation references are ours to drop.
    for (auto& kv : m_Jumps) kv.second->release();
    m_Jumps.clear();
}

bool MyMapJump::initWithFile(const char* path, int xUnit, int yUnit) {
    if (!path) return false;
    engine::FileUtils* fu = engine::FileUtils::getInstance();
    std::string full = fu->fullPathForFilename(path);
    if (full.empty()) return false;
    // The path is resolved before this, so an unknown file costs no points. The units must be set
    // before the setJump calls, which place each node by them.
    removeAllJumps();
    s_nJumpXUnit = xUnit;
    s_nJumpYUnit = yUnit;
    engine::Data data;
    if (fu->getContents(full, data) != engine::FileUtils::Status::OK) return true;
    for (const SMapJumpRec& r : MyMapParseJumps(reinterpret_cast<const char*>(data.data()), data.size()))
        setJump(r.x, r.y, r.id);
    return true;
}

int MyMapJump::getJump(int x, int y) const {
    auto it = m_Jumps.find(SMapPoint{x, y});
    return it == m_Jumps.end() ? -1 : it->second->getJumpId();
}

// A cell holds one node at most. Setting it again changes only the id, which is why the later of
// two records for a cell wins.
void MyMapJump::setJump(int x, int y, int id) {
    auto it = m_Jumps.find(SMapPoint{x, y});
    if (it != m_Jumps.end()) {
        it->second->setJumpId(id);
        return;
    }
    SMapJump* j = new SMapJump(x, y, id);  // this reference is the map's own
    j->setPosition(static_cast<float>(x) * s_nJumpXUnit, static_cast<float>(y) * s_nJumpYUnit);
    addChild(j);
    m_Jumps.emplace(SMapPoint{x, y}, j);
}

// The pointer is copied first because erase invalidates the iterator. The map's own reference goes
// last, so j stays valid through removeChild.
void MyMapJump::dropJump(std::map<SMapPoint, SMapJump*>::iterator it) {
    SMapJump* j = it->second;
    m_Jumps.erase(it);
    removeChild(j, true);
    j->release();
}

void MyMapJump::addJump(int x, int y, int w, int h, int id) {
    if (w < 1 || h < 1) return;
    // 64-bit ends keep the sums from overflowing, and cells beyond the int range are left out. x =
    // 3 with w = 2 covers columns 3 and 4.
    const long long xe = static_cast<long long>(x) + w, ye = static_cast<long long>(y) + h;
    for (long long yy = y; yy < ye && yy <= INT32_MAX; ++yy)
        for (long long xx = x; xx < xe && xx <= INT32_MAX; ++xx)
            setJump(static_cast<int>(xx), static_cast<int>(yy), id);
}

void MyMapJump::removeJump(int x, int y, int id) {
    auto it = m_Jumps.find(SMapPoint{x, y});
    if (it == m_Jumps.end()) return;
    if (id < 0 || it->second->getJumpId() == id) dropJump(it);
}

void MyMapJump::removeJumpID(int id) {
    for (auto it = m_Jumps.begin(); it != m_Jumps.end();) {
        // dropJump erases the entry, so the successor is taken beforehand; erasing from a std::map
        // leaves other iterators valid.
        auto next = std::next(it);
        if (it->second->getJumpId() == id) dropJump(it);
        it = next;
    }
}

void MyMapJump::removeAllJumps() {
    while (!m_Jumps.empty()) dropJump(m_Jumps.begin());
}

bool MyMapJump::save(const char* path) const {
    if (!path) return false;
    std::vector<SMapJumpRec> points;
    points.reserve(m_Jumps.size());
    // Walking the map gives the order by x, then y, that MyMapFormatJumps expects from its
    // callers.
    for (const auto& kv : m_Jumps) points.push_back(SMapJumpRec{kv.second->getJumpId(), kv.first.x, kv.first.y});
    std::string text = MyMapFormatJumps(points);
    FILE* f = std::fopen(path, "w");
    if (!f) return false;
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    // fclose stands on the left of && so that the file is closed even after a failed write. Its
    // result counts because buffered text may reach the disk only then.
    ok = std::fclose(f) == 0 && ok;
    return ok;
}
