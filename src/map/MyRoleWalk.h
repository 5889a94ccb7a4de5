// MyRoleWalk: the controller that walks one role along a route (MyRoleDelegate) and the walk
// action with its frame-time cap (WalkSequence).
//
// A controller is an undrawn node in the map's holder panel. The engine's move actions drive
// the controller; every position change places the role's sprite (rounded to whole pixels half
// a pixel ahead), sorts it in depth by y, turns it to face its route segment (32 sectors,
// "SetOrientation"), reports masks, blocks and jump points ("SetOpacity"), and for the hero
// moves the camera, reports the hero's cell ("HeroUpdatePos"), its trail ("HeroWalkTo", run-
// length encoded directions, in batches) and jump cells ("HeroWalkInJump"). Arrival and stops
// end with "WalkEnd" on the role's script object.
//
// Speed: 0.00625 s per pixel at speed 1.0 (160 pixels per second). A frame never advances a walk
// by more than 36 ms; longer frames are made up over the following ones. Followers (a leader
// given) walk to their team place behind the leader, along the leader's trail when it is long,
// and wait first so that a group does not bunch up. Main thread only.
#pragma once
#include <vector>

#include "2d/ActionInterval.h"
#include "2d/Node.h"
#include "map/MyMapDefine.h"

class MyMap;

class WalkSequence : public engine::Sequence {
public:
    static WalkSequence* create(engine::FiniteTimeAction* one, engine::FiniteTimeAction* two);
    WalkSequence* clone() const override;
    void step(float dt) override;
    float getCarriedTime() const { return m_fCarry; }

    static constexpr float kFrameCap = 0.036f;

private:
    float m_fCarry = 0;
};

class MyRoleDelegate : public engine::Node {
public:
    static MyRoleDelegate* create(engine::Node* sprite);  // autoreleased; null without sprite

    engine::Node* getObj() const { return m_pObj; }
    MyMap* getGameMap() const { return m_pGameMap; }
    void setGameMap(MyMap* map) { m_pGameMap = map; }  // not retained
    bool getIsHero() const { return m_bIsHero; }
    void setIsHero(bool hero) { m_bIsHero = hero; }
    int getYOffset() const { return m_nYOffset; }
    void setYOffset(int offset) { m_nYOffset = offset; }
    int getHitState() const { return m_nHitState; }
    int getLastDirection() const { return m_nLastDir; }
    const std::vector<engine::Vec2>& getRoutes() const { return m_vRoutes; }
    bool isWalking() const { return m_bWalking; }
    int getPauseTimeInterval() const { return m_nPauseTime; }
    int getRouteTime() const { return m_nRouteTime; }
    float getPixelTime() const { return m_fPixelTime; }
    const std::vector<STrackPos>& getTrack() const { return m_vTrack; }
    engine::Action* getMoveAction() const { return m_pMoveAction; }

    // Places the controller at own and the sprite at s, with its depth order.
    void setObjPosition(const engine::Vec2& own, const engine::Vec2& s);
    // Places a role at once: stops a walk silently and starts a new trail there.
    void setObjPositionEx(const engine::Vec2& position);
    void setPosition(const engine::Vec2& position) override;
    void setPosition3D(const engine::Vec3& position) override;
    bool goTo(float x, float y);
    bool walkTo(float x, float y, float speed, MyRoleDelegate* leader, float distance, bool force,
                std::vector<SIntPos>* heroRoute, int teamIndex);
    void stopWalk(bool notify);
    void detachDelegate();
    engine::Vec2 calcMapPosByHeroPos(const engine::Vec2& heroPosition) const;
    // Cells crossed by the line from one trail point to another, appended to out.
    bool ScatterLine(const STrackPos& from, const STrackPos& to, float unit, std::vector<SIntPos>& out) const;

    void _stopMoveAction();
    void _cleanTeamStatus();
    void _stopWalkCallback(bool stopped);
    void _walkEndCallback(bool stopped);
    engine::Vec2 _handleWalk(const engine::Vec2& p);
    int _handleHit(const engine::Vec2& s);
    void _handleHero(const engine::Vec2& s);
    void _handleJump(const engine::Vec2& s, int jumpId);
    void _pushBackTurnPos(const engine::Vec2& s);
    void _trackCallback();
    void _afterWalkCallback(const engine::Vec2& reported);
    void _onChangeDirection(int sector);

    // The 32-sector facing of a movement vector.
    static int MoveSector(float dx, float dy);

protected:
    MyRoleDelegate() = default;
    ~MyRoleDelegate() override;

private:
    bool flying() const;
    // The parts of walkTo: a follower's place and route, a walk of its own, the follower's
    // pause, the action chain.
    bool placeBehindLeader(const MyRoleDelegate* leader, float distance, int team, engine::Vec2& dest) const;
    bool routeAlongLeader(const MyRoleDelegate* leader, const engine::Vec2& dest,
                          std::vector<engine::Vec2>& route) const;
    bool routeAlone(float distance, bool force, engine::Vec2& dest, std::vector<engine::Vec2>& route) const;
    int followerPause(const MyRoleDelegate* leader) const;
    engine::Action* walkActions(const std::vector<engine::Vec2>& route, float speed, const MyRoleDelegate* leader);
    void callSprite(const char* method, const char* format, int value) const;

    engine::Node* m_pObj = nullptr;  // retained
    MyMap* m_pGameMap = nullptr;
    bool m_bIsHero = false;
    int m_nYOffset = 0;
    int m_nHitState = -1;  // -1 free, -2 masked, -3 blocked, >= 0 jump id
    int m_nLastDir = -1;   // last facing sector told to the scripts
    engine::Vec2 m_LastPos;
    SIntPos m_LastCell{-1, -1};
    std::vector<engine::Vec2> m_vRoutes;
    int m_nSegIndex = 0;
    bool m_bWalking = false;
    std::vector<STrackPos> m_vTrack;
    int m_nReportCounter = 0;
    engine::Vec2 m_ReportedPos;
    float m_fPixelTime = 0.00625f;
    engine::Action* m_pMoveAction = nullptr;  // retained while running
    int m_nPauseTime = 0;
    int m_nRouteTime = 0;
};
