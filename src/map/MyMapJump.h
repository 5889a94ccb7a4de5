// MyMapJump: the jump points of a map (cells where the hero can leave for another map).
//
// Points are kept by cell, ordered by x then y. Each point is an undrawn SMapJump node, a child
// of this node at the lower-left corner of its cell, held twice: as a child and by the one
// reference taken when it was made; removing a point releases both.
#pragma once
#include <map>

#include "2d/Node.h"
#include "map/MyMapDefine.h"

class SMapJump : public engine::Node {
public:
    SMapJump(int x, int y, int id) : m_nX(x), m_nY(y), m_nJumpId(id) {}
    void visit(engine::Renderer*, const engine::Mat4&, uint32_t) override {}  // never drawn

    int getX() const { return m_nX; }
    int getY() const { return m_nY; }
    int getJumpId() const { return m_nJumpId; }
    void setJumpId(int id) { m_nJumpId = id; }

private:
    int m_nX, m_nY, m_nJumpId;
};

class MyMapJump : public engine::Node {
public:
    static MyMapJump* create();  // autoreleased
    ~MyMapJump() override;

    // Replaces every point with those of a .mjp file. False (points untouched) for a null or
    // unresolvable path; true otherwise, also when the file is empty or cannot be read.
    bool initWithFile(const char* path, int xUnit, int yUnit);
    int getJump(int x, int y) const;                   // id, or -1
    void addJump(int x, int y, int w, int h, int id);  // every cell of the rectangle
    void removeJump(int x, int y, int id);             // id < 0: whatever it holds
    void removeJumpID(int id);
    void removeAllJumps();
    bool save(const char* path) const;  // the .mjp text form

    const std::map<SMapPoint, SMapJump*>& getJumps() const { return m_Jumps; }

    // Pixels per jump cell, set by every initWithFile (shared by all maps, as roles read them).
    static int s_nJumpXUnit;
    static int s_nJumpYUnit;

private:
    void setJump(int x, int y, int id);
    void dropJump(std::map<SMapPoint, SMapJump*>::iterator it);

    std::map<SMapPoint, SMapJump*> m_Jumps;
};
