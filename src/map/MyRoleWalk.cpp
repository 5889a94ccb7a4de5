// MyRoleWalk: the implementation of MyRoleWalk.h, in sections:
//
// [SECTION] walk action
// [SECTION] controller: placing
// [SECTION] controller: walking
// [SECTION] controller: one movement step
// [SECTION] controller: trail

#include "map/MyRoleWalk.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "2d/ActionInstant.h"
#include "base/Director.h"
#include "map/MyMap.h"
#include "map/MyMapLog.h"
#include "map/MyMapSceneManager.h"
#include "map/MyMapScript.h"
#include "map/MyRoleSprite.h"

namespace {
constexpr float kTeamGap = 70.0f;  // followers keep 70 pixels
constexpr float kTeamGap2 = kTeamGap * kTeamGap;
constexpr int kMaxFollowPause = 300;        // the longest a follower waits for its leader, in pixel times
constexpr float kHeroRouteMargin = 200.0f;  // the hero's searches stay within the view and this margin
constexpr int kQuietReportEvery = 200;      // steps between reports while the hero's trail stays short
MyMapSceneManager* manager() { return MyMapSceneManager::sharedManager(); }
float dist2(const engine::Vec2& a, const engine::Vec2& b) { return (a - b).lengthSquared(); }
SIntPos cellOf(const engine::Vec2& p) {
    SIntPos c;
    manager()->pixelPos2GridPos(p, c.x, c.y);
    return c;
}
engine::Vec2 cellCentreOf(const engine::Vec2& p) {
    SIntPos c = cellOf(p);
    return manager()->gridPos2PixelPos(c.x, c.y);
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// [SECTION] walk action

WalkSequence* WalkSequence::create(engine::FiniteTimeAction* one, engine::FiniteTimeAction* two) {
    if (!one || !two) return nullptr;
    auto* s = new WalkSequence();
    s->initWithTwoActions(one, two);
    s->autorelease();
    return s;
}

WalkSequence* WalkSequence::clone() const { return create(m_actions[0]->clone(), m_actions[1]->clone()); }

// The first tick ignores dt: it counts 0.01 and sets a carry of -0.01, which the next tick pays
// back, so a second tick of 0.016 within the cap leaves 0.016 elapsed in all. Later ticks advance
// by at most kFrameCap and the excess waits in m_fCarry. With a cap c, a tick of 1.5c adds c and
// carries 0.5c; a next one of 0.3c adds 0.8c and clears the carry.
void WalkSequence::step(float dt) {
    if (m_firstTick) {
        m_firstTick = false;
        m_elapsed = 0.01f;
        m_fCarry = -0.01f;
    } else if (m_fCarry == 0) {
        if (dt > kFrameCap) {
            m_fCarry = dt - kFrameCap;
            m_elapsed += kFrameCap;
        } else {
            m_elapsed += dt;
        }
    } else {
        const float d = dt + m_fCarry;
        if (d > kFrameCap) {
            m_fCarry = d - kFrameCap;
            m_elapsed += kFrameCap;
        } else {
            m_fCarry = 0;
            m_elapsed += std::max(d, 0.0f);
        }
    }
    update(std::max(0.0f, std::min(1.0f, m_elapsed / std::max(m_duration, 1.1920929e-07f))));
}

// ---------------------------------------------------------------------------------------------
// [SECTION] controller: placing

MyRoleDelegate* MyRoleDelegate::create(engine::Node* sprite) {
    if (!sprite) return nullptr;
    auto* d = new MyRoleDelegate();
    d->m_pObj = sprite;
    sprite->retain();
    d->autorelease();
    return d;
}

MyRoleDelegate::~MyRoleDelegate() {
    engine::safeRelease(m_pMoveAction);
    engine::safeRelease(m_pObj);
}

bool MyRoleDelegate::flying() const { return MyRoleIsFlying(m_pObj); }

void MyRoleDelegate::callSprite(const char* method, const char* format, int value) const {
    if (m_pObj) MyMapScript::CallObject(m_pObj, method, format, value);
}

// Splits the circle into 32 sectors of 1962 units, the angle being in ten-thousandths of a radian.
// A move along +x gives 8831 - 15707 = -6876, divided by 1962 is -3, and & 31 makes it 29; a move
// along -y gives 4. The mask thus folds negative quotients into 0..31. A zero move counts like one
// along +y, sector 21.
int MyRoleDelegate::MoveSector(float dx, float dy) {
    const float theta = std::atan2(dx, -dy);
    const int b = (8831 - MyMapTrunc(theta * 10000.0f)) % 62800;
    return (b / 1962) & 31;
}

void MyRoleDelegate::setObjPosition(const engine::Vec2& own, const engine::Vec2& s) {
    // The call names the base class because this class's own setPosition() ends in this method and
    // would recurse. The controller keeps the exact position, while the sprite gets whole pixels.
    engine::Node::setPosition(own);
    if (!m_pObj) return;
    const int sx = MyMapTrunc(s.x), sy = MyMapTrunc(s.y);
    m_pObj->setPosition(engine::Vec2(static_cast<float>(sx), static_cast<float>(sy)));
    const int mapH = m_pGameMap ? MyMapTrunc(m_pGameMap->getMapSize().height) : 0;
    // A smaller y gives a higher order: on a map 2000 high with offset 0, y 300 gets 1700 and y
    // 500 gets 1500. The same order also feeds the depth below.
    const int order = mapH - m_nYOffset - sy;
    m_pObj->setLocalZOrder(order);
    if (!flying() && m_pGameMap)
        m_pObj->setPositionZ((static_cast<float>(order) * m_pGameMap->getDepthFactorY() +
                              static_cast<float>(sx) * m_pGameMap->getDepthFactorX()) *
                             153.6f);
}

// This is a jump, not a walk: a running walk ends without WalkEnd, the last position and cell are
// set to p so that the next step measures from there, and the trail is dropped unreported.
// _handleHit() refreshes the opacity for the new place.
void MyRoleDelegate::setObjPositionEx(const engine::Vec2& p) {
    _stopMoveAction();
    _cleanTeamStatus();
    setObjPosition(p, p);
    m_LastPos = p;
    m_LastCell = cellOf(p);
    _handleHit(p);
    _afterWalkCallback(p);
}

void MyRoleDelegate::setPosition3D(const engine::Vec3& p) {
    engine::Node::setPositionZ(p.z);
    setPosition(engine::Vec2(p.x, p.y));
}

bool MyRoleDelegate::goTo(float x, float y) {
    const engine::Vec2 p(x, y);
    setObjPositionEx(p);
    if (m_bIsHero && m_pGameMap) {
        m_pGameMap->setPosition(calcMapPosByHeroPos(p));
        m_pGameMap->reloadMap(p);
    }
    return m_bIsHero;
}

engine::Vec2 MyRoleDelegate::calcMapPosByHeroPos(const engine::Vec2& h) const {
    return m_pGameMap ? m_pGameMap->calcMapPosByHeroPos(h) : engine::Vec2();
}

void MyRoleDelegate::detachDelegate() {
    _stopMoveAction();
    engine::safeRelease(m_pObj);
}

// ---------------------------------------------------------------------------------------------
// [SECTION] controller: walking

void MyRoleDelegate::_stopMoveAction() {
    if (m_pMoveAction) {
        stopAction(m_pMoveAction);
        engine::safeRelease(m_pMoveAction);
    }
    m_nSegIndex = 0;
    m_bWalking = false;
    m_vRoutes.clear();
}

// Followers read both times in followerPause(), so a role that stands must show zero, or they
// would wait for a walk that is over.
void MyRoleDelegate::_cleanTeamStatus() {
    m_nPauseTime = 0;
    m_nRouteTime = 0;
}

// Reached with false from the last action of a finished walk and with true from stopWalk(true).
// The walk is cleared before the script hears of it, so a new walk begun in WalkEnd is not wiped
// out afterwards.
void MyRoleDelegate::_stopWalkCallback(bool stopped) {
    _stopMoveAction();
    _cleanTeamStatus();
    _walkEndCallback(stopped);
}

void MyRoleDelegate::_walkEndCallback(bool stopped) {
    if (m_bIsHero) _trackCallback();
    if (m_pObj) {
        // A walking sprite stands slightly ahead of the controller, see _handleWalk(); the
        // controller takes over the sprite's place so that the next route starts where the role is
        // seen.
        engine::Node::setPosition(m_pObj->getPosition());
        m_LastPos = m_pObj->getPosition();
        retain();  // the script may drop the role (and with it this controller) in WalkEnd
        MyMapScript::CallObject(m_pObj, "WalkEnd", "(B)", stopped ? 1 : 0);
        release();
    }
}

void MyRoleDelegate::stopWalk(bool notify) {
    if (notify) {
        _stopWalkCallback(true);
        return;
    }
    _stopMoveAction();
    _cleanTeamStatus();
    if (m_bIsHero) _trackCallback();
    if (m_pObj) {
        engine::Node::setPosition(m_pObj->getPosition());
        m_LastPos = m_pObj->getPosition();
    }
}

// A follower's destination: the leader's last route point or its team place, behind the leader's
// heading. False when the follower is near enough already and does not walk.
bool MyRoleDelegate::placeBehindLeader(const MyRoleDelegate* leader, float distance, int team,
                                       engine::Vec2& dest) const {
    const engine::Vec2 own = getPosition();
    const std::vector<engine::Vec2>& lr = leader->m_vRoutes;
    const size_t n = lr.size();
    const engine::Vec2 lpos = leader->getPosition();
    // These nearness tests apply to a leader that stands or has fewer than 4 route points; behind
    // a longer route the follower sets off however near it is.
    if (n < 4) {
        if (distance > 0 && distance * distance >= dist2(own, dest)) return false;
        if (n == 0) {
            // A standing leader: team members keep their place in the row (team - 1 gaps behind).
            const float lim = team < 2 ? 0.0f : static_cast<float>((team - 1) * (team - 1)) * kTeamGap2;
            // For team 3 the limit is 2 * 2 * 4900 = 19600, that is 140 pixels: a destination
            // closer to the leader than this is replaced by the leader's position, and a follower
            // within 70 pixels of it stays.
            if (dist2(dest, lpos) < lim) {
                dest = lpos;
                if (dist2(own, dest) <= kTeamGap2) return false;
            }
        } else {
            dest = lr.back();
            if (dist2(own, dest) < kTeamGap2) return false;
        }
    }
    if (n > 0) dest = lr.back();
    engine::Vec2 from = own;
    // The heading comes from the leader's last segment; when that is shorter than 70 pixels, or
    // the route has one point, the line from the leader's position is used. With a standing leader
    // it is the follower's own line to dest.
    if (n > 0) from = (n >= 2 && dist2(lr[n - 2], lr[n - 1]) >= kTeamGap2) ? lr[n - 2] : lpos;
    const int heading = RouteCalc2Dir(dest.x - from.x, dest.y - from.y);
    dest = m_pGameMap->getTeamEndPoint(m_pObj, dest, heading, team);
    return !(n <= 3 && dist2(own, dest) <= kTeamGap2);
}

// A follower's route: along the leader's trail when it is long, then on to dest; otherwise
// straight to dest.
bool MyRoleDelegate::routeAlongLeader(const MyRoleDelegate* leader, const engine::Vec2& dest,
                                      std::vector<engine::Vec2>& route) const {
    MyMap* map = m_pGameMap;
    const engine::Vec2 own = getPosition();
    const std::vector<engine::Vec2>& lr = leader->m_vRoutes;
    const size_t n = lr.size();
    const engine::Vec2 lpos = leader->getPosition();
    if (n < 5) {
        engine::Vec2 s = own;
        return map->getRoutePath(s, dest, route);
    }
    const size_t last = dist2(lr[n - 2], dest) <= kTeamGap2 ? n - 3 : n - 2;
    std::vector<engine::Vec2> part;
    bool started = false;
    size_t firstFollowed = 0;
    engine::Vec2 s = own;
    // The route has at least 5 points here. From near the first point the search aims at the
    // second and the trail is followed from the third; near the leader it aims at the first.
    // Otherwise, or if that search fails, the follower goes to the leader's position and takes the
    // trail from its start.
    if (dist2(own, lr[0]) <= kTeamGap2) {
        started = map->getRoutePath(s, lr[1], part);
        firstFollowed = 2;
    } else if (dist2(own, lpos) <= kTeamGap2) {
        started = map->getRoutePath(s, lr[0], part);
        firstFollowed = 1;
    }
    if (!started) {
        part.clear();
        s = own;
        if (!map->getRoutePath(s, lpos, part)) part.assign(1, lpos);
        firstFollowed = 0;
    }
    route = part;
    for (size_t k = firstFollowed; k + 2 <= n; ++k) route.push_back(lr[k]);
    part.clear();
    engine::Vec2 sl = lr[last];
    if (!map->getRoutePath(sl, dest, part)) return false;
    route.insert(route.end(), part.begin(), part.end());
    return true;
}

// A walk of its own: stop `distance` short of dest (at a team place), and for the hero, unless
// forced, search only around the visible part of the map.
bool MyRoleDelegate::routeAlone(float distance, bool force, engine::Vec2& dest,
                                std::vector<engine::Vec2>& route) const {
    MyMap* map = m_pGameMap;
    const engine::Vec2 own = getPosition();
    if (distance > 0) {
        if (dist2(own, dest) <= distance * distance) return false;
        dest = map->getTeamEndPoint(m_pObj, dest, own, distance);
    }
    if (flying()) return true;
    engine::Vec2 s = own;
    if (!m_bIsHero || force) return map->getRoutePath(s, dest, route);
    const engine::Rect v = map->getMapVisibleRect();
    const float m = kHeroRouteMargin;
    const engine::Rect limit(v.origin.x - m, v.origin.y - m, v.size.width + 2 * m, v.size.height + 2 * m);
    return map->getRoutePath(s, dest, route, &limit) && !route.empty();
}

// How long a follower waits before it walks, in pixel times: until the leader is a team gap
// ahead, or as long as the leader's walk and pause outlast its own, at most kMaxFollowPause.
int MyRoleDelegate::followerPause(const MyRoleDelegate* leader) const {
    // Route times are path lengths in pixels, so both walks compare directly. A follower 30 pixels
    // off lacks 40; if the leader's route is 200, its pause 0 and the own route 180, t is 20 and
    // the pause is 40. At 90 pixels apart the gap asks for nothing and t alone decides, giving 20.
    const float v = leader->getPosition().distance(getPosition());
    const int w = MyMapTrunc(kTeamGap - v);
    const int t = leader->m_nRouteTime - m_nRouteTime + leader->m_nPauseTime;
    if (w >= 1 && t < w) return std::min(w, kMaxFollowPause);
    if (t < 1) return 0;
    return std::min(t, kMaxFollowPause);
}

// The walk as one action: a follower's pause, a move per route segment (its length sets the
// route time), then the end callback.
engine::Action* MyRoleDelegate::walkActions(const std::vector<engine::Vec2>& route, float speed,
                                            const MyRoleDelegate* leader) {
    std::vector<engine::FiniteTimeAction*> actions;
    engine::Vec2 prev = getPosition();
    for (const auto& p : route) {
        const int dx = MyMapTrunc(p.x - prev.x), dy = MyMapTrunc(p.y - prev.y);
        if (dx == 0 && dy == 0) continue;
        const int len = MyMapTrunc(std::sqrt(static_cast<float>(dx) * dx + static_cast<float>(dy) * dy));
        m_nRouteTime += len;
        actions.push_back(engine::MoveTo::create(m_fPixelTime / speed * static_cast<float>(len), p));
        prev = p;
    }
    if (leader) {
        // m_nRouteTime has to be complete before followerPause() compares it with the leader's, so
        // the pause is worked out after the loop although it goes to the front.
        const int pause = followerPause(leader);
        m_nPauseTime = pause;
        if (pause > 0)
            actions.insert(actions.begin(),
                           engine::DelayTime::create(static_cast<float>(pause) * m_fPixelTime / speed));
    }
    actions.push_back(engine::CallFunc::create([this] { _stopWalkCallback(false); }));

    if (actions.size() == 1) return actions[0];
    engine::FiniteTimeAction* chain = actions[0];
    for (size_t i = 1; i + 1 < actions.size(); ++i) chain = engine::Sequence::createWithTwoActions(chain, actions[i]);
    return WalkSequence::create(chain, actions.back());
}

bool MyRoleDelegate::walkTo(float x, float y, float speed, MyRoleDelegate* leader, float distance, bool force,
                            std::vector<SIntPos>* heroRoute, int team) {
    // Every caller sets the map first; a controller without one (being removed) stays put.
    if (!m_pGameMap || !m_pObj) return false;
    // The old walk ends even if the new one is refused below. Doing this first also empties the
    // route and times that the new walk fills in, and sets the controller's position to the
    // sprite's.
    stopWalk(false);
    engine::Vec2 dest = cellCentreOf(engine::Vec2(x, y));
    const engine::Vec2 own = getPosition();
    const bool fly = flying();
    std::vector<engine::Vec2> route;
    if (leader) {
        if (!placeBehindLeader(leader, distance, team, dest)) return false;
        if (!fly && !routeAlongLeader(leader, dest, route)) return false;
    } else if (!routeAlone(distance, force, dest, route)) {
        return false;
    }
    if (fly) route.assign(1, cellCentreOf(dest));

    m_nSegIndex = 0;
    m_vRoutes = route;
    m_bWalking = true;
    // No sector is -1, so the first step sends SetOrientation even when the heading is unchanged.
    m_nLastDir = -1;
    if (heroRoute && !route.empty()) {
        heroRoute->push_back(cellOf(own));
        for (const auto& p : route) heroRoute->push_back(cellOf(p));
    }
    engine::Action* run = walkActions(route, speed, leader);
    run->retain();
    m_pMoveAction = run;
    runAction(run);
    return true;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] controller: one movement step

void MyRoleDelegate::setPosition(const engine::Vec2& p) {
    if (!m_bWalking) {
        setObjPosition(p, p);
        if (m_bIsHero && m_pGameMap) m_pGameMap->setPosition(calcMapPosByHeroPos(p));
        return;
    }
    const engine::Vec2 s = _handleWalk(p);
    setObjPosition(p, s);
    if (m_bIsHero && m_pGameMap) m_pGameMap->setPosition(calcMapPosByHeroPos(s));
    const int h = _handleHit(s);
    if (!m_bIsHero) return;
    _handleHero(s);
    _pushBackTurnPos(s);
    const size_t n = m_vTrack.size();
    // The trail is short below 11 entries while its ends are less than 8 cells apart on both axes.
    // Such steps are reported only at every 200th, unless the role stands in a jump cell (h >= 0),
    // which reports at once.
    const bool small = n < 11 && (n < 2 || (std::abs(m_vTrack.front().gx - m_vTrack.back().gx) < 8 &&
                                            std::abs(m_vTrack.front().gy - m_vTrack.back().gy) < 8));
    if (small) {
        ++m_nReportCounter;
        if (m_nReportCounter % kQuietReportEvery != 0 && h < 0) return;
    }
    _trackCallback();
    // The jump is announced after the trail, so the scripts have the path to the jump before
    // HeroWalkInJump.
    if (h >= 0) _handleJump(s, h);
}

engine::Vec2 MyRoleDelegate::_handleWalk(const engine::Vec2& p) {
    if (m_vRoutes.empty())
        MYMAP_LOGL(2, "%s(%d)\t%s\tm_Routes must not be empty\n", "map/MyRoleWalk", 916, "_handleWalk");
    const float dx = p.x - m_LastPos.x, dy = p.y - m_LastPos.y;
    const int m = MoveSector(dx, dy);
    int f = m;
    // The search starts at the current segment and does not go back. The first segment whose
    // bounding box holds p gives the heading, so the role faces along the segment instead of
    // turning with the rounding of single steps. If none holds p, the step's own sector is used.
    for (size_t k = static_cast<size_t>(std::max(m_nSegIndex, 0)); k < m_vRoutes.size(); ++k) {
        const engine::Vec2 a = k == 0 ? m_LastPos : m_vRoutes[k - 1], b = m_vRoutes[k];
        if (p.x >= std::min(a.x, b.x) && p.x <= std::max(a.x, b.x) && p.y >= std::min(a.y, b.y) &&
            p.y <= std::max(a.y, b.y)) {
            f = MoveSector(b.x - a.x, b.y - a.y);
            m_nSegIndex = static_cast<int>(k);
            break;
        }
    }
    _onChangeDirection(f);
    m_LastPos = p;
    // The sprite is shown ahead of p by half the route delta of the step's direction, cut to whole
    // pixels; m_LastPos keeps the unshifted p, so the next step's direction is not affected.
    const int* st = GetRouteDelta(RouteCalc2Dir(m));
    return engine::Vec2(static_cast<float>(MyMapTrunc(p.x + 0.5f * static_cast<float>(st[0]))),
                        static_cast<float>(MyMapTrunc(p.y + 0.5f * static_cast<float>(st[1]))));
}

void MyRoleDelegate::_onChangeDirection(int f) {
    if (f == m_nLastDir) return;
    callSprite("SetOrientation", "(i)", f & 31);
    m_nLastDir = f;
}

// Jumps win over blocks and blocks over masks. The result is the jump's number, -3 on a block, -2
// under a mask or -1 in the open. m_nHitState remembers it, so SetOpacity goes out only on a
// change: stepping from open ground under a mask sends 128 once, and leaving it sends 255.
int MyRoleDelegate::_handleHit(const engine::Vec2& s) {
    if (!m_pObj || !m_pGameMap) return -1;
    const int jx = MyMapJump::s_nJumpXUnit ? MyMapTrunc(s.x / static_cast<float>(MyMapJump::s_nJumpXUnit)) : 0;
    const int jy = MyMapJump::s_nJumpYUnit ? MyMapTrunc(s.y / static_cast<float>(MyMapJump::s_nJumpYUnit)) : 0;
    const int j = m_pGameMap->getJump(jx, jy);
    if (j >= 0) {
        if (j != m_nHitState) {
            m_nHitState = j;
            callSprite("SetOpacity", "(i)", 255);
        }
        return j;
    }
    const MyMapBlock* block = m_pGameMap->getMapBlock();
    if (block->getBlock(MyMapTrunc(s.x / static_cast<float>(block->getBlockXUnit())),
                        MyMapTrunc(s.y / static_cast<float>(block->getBlockYUnit()))) > 0) {
        if (m_nHitState != -3) {
            m_nHitState = -3;
            callSprite("SetOpacity", "(i)", 255);
        }
        return -3;
    }
    const MyMapBlock* mask = m_pGameMap->getMapMask();
    if (mask->getBlock(MyMapTrunc(s.x / static_cast<float>(mask->getBlockXUnit())),
                       MyMapTrunc(s.y / static_cast<float>(mask->getBlockYUnit()))) > 0) {
        if (m_nHitState != -2) {
            m_nHitState = -2;
            if (!flying()) callSprite("SetOpacity", "(i)", 128);
        }
        return -2;
    }
    if (m_nHitState != -1) {
        m_nHitState = -1;
        callSprite("SetOpacity", "(i)", 255);
    }
    return -1;
}

void MyRoleDelegate::_handleHero(const engine::Vec2& s) {
    const SIntPos c = cellOf(s);
    if (c.x == m_LastCell.x && c.y == m_LastCell.y) return;
    m_LastCell = c;
    if (MyMapScript::HasScriptObject(m_pObj)) manager()->callModule("HeroUpdatePos", "(ii)", c.x, c.y);
}

void MyRoleDelegate::_handleJump(const engine::Vec2& s, int j) {
    if (!MyMapScript::HasScriptObject(m_pObj)) return;
    const int jx = MyMapJump::s_nJumpXUnit ? MyMapTrunc(s.x / static_cast<float>(MyMapJump::s_nJumpXUnit)) : 0;
    const int jy = MyMapJump::s_nJumpYUnit ? MyMapTrunc(s.y / static_cast<float>(MyMapJump::s_nJumpYUnit)) : 0;
    manager()->callModule("HeroWalkInJump", "(iii)", jx, jy, j);
}

// ---------------------------------------------------------------------------------------------
// [SECTION] controller: trail

void MyRoleDelegate::_pushBackTurnPos(const engine::Vec2& s) {
    // Each stay in a cell makes one entry with the last pixel seen there: with unit 20, (41, 10)
    // and (55, 10) share one entry for column 2 with x = 55, and (61, 10) opens a new one. A cell
    // entered again later gets a further entry.
    const SIntPos c = cellOf(s);
    if (!m_vTrack.empty() && m_vTrack.back().gx == c.x && m_vTrack.back().gy == c.y) {
        m_vTrack.back().x = s.x;
        m_vTrack.back().y = s.y;
        return;
    }
    STrackPos t;
    t.x = s.x;
    t.y = s.y;
    t.gx = c.x;
    t.gy = c.y;
    m_vTrack.push_back(t);
}

void MyRoleDelegate::_afterWalkCallback(const engine::Vec2& reported) {
    m_vTrack.clear();
    m_nReportCounter = 0;
    m_ReportedPos = reported;
}

// Appends the cells after P's up to Q's. False means nothing was added, which the caller uses to
// keep P as the start of the next line.
bool MyRoleDelegate::ScatterLine(const STrackPos& P, const STrackPos& Q, float u, std::vector<SIntPos>& out) const {
    if (!(u > 0)) return false;
    const int fx = MyMapTrunc(P.x / u), fy = MyMapTrunc(P.y / u);
    const int tx = MyMapTrunc(Q.x / u), ty = MyMapTrunc(Q.y / u);
    if (fx == tx && fy == ty) return false;
    if (fx == tx || fy == ty) {
        // Along one row or column only the end cell is added; _trackCallback() later fills in up
        // to 100 steps of a straight gap.
        out.push_back({tx, ty});
        return true;
    }
    const float dx = Q.x - P.x, dy = Q.y - P.y;
    // The axis with the longer distance leads, and x on a tie. Neither distance is zero here,
    // since the ends differ in both column and row, so dividing by dMajor is defined.
    bool columns;
    if (dx < 0 && dy > 0) columns = dy <= std::fabs(dx);
    else if (dx > 0 && dy < 0) columns = dx >= std::fabs(dy);
    else if (dx > 0 && dy > 0) columns = dx >= dy;
    else columns = dx <= dy;
    const MyMapBlock* block = m_pGameMap ? m_pGameMap->getMapBlock() : nullptr;
    auto blocked = [&](int cx, int cy) { return !flying() && block && block->isBlock(cx, cy); };
    size_t before = out.size();
    // Cell by cell along the major axis (columns: x), the minor cell where the line crosses the
    // near edge of each, or the far edge when the near one is blocked. cell(major, minor) is the
    // grid position.
    auto walk = [&](int from, int to, float p, float q, float dMajor, float dMinor, auto cell) {
        const int step = to > from ? 1 : -1;
        // With u = 20 and no blocks, the line from (10, 10) to (70, 50) adds (1, 0), (2, 1) and
        // (3, 2): at x = 20, 40 and 60 the y is 16.7, 30 and 43.3. The loop ends only on i == to,
        // so from and to must differ, which the test for a shared row or column ensures.
        for (int i = from + step;; i += step) {
            const float near = static_cast<float>(i) * u, far = near + 10.0f;
            float m = step > 0 ? near : far;
            int minor = MyMapTrunc((q + (m - p) * dMinor / dMajor) / u);
            SIntPos c = cell(i, minor);
            if (blocked(c.x, c.y)) {
                m = step > 0 ? far : near;
                minor = MyMapTrunc((q + (m - p) * dMinor / dMajor) / u);
                c = cell(i, minor);
            }
            out.push_back(c);
            if (i == to) break;
        }
    };
    if (columns) walk(fx, tx, P.x, P.y, dx, dy, [](int i, int j) { return SIntPos{i, j}; });
    else walk(fy, ty, P.y, P.x, dy, dx, [](int i, int j) { return SIntPos{j, i}; });
    return out.size() > before;
}

void MyRoleDelegate::_trackCallback() {
    if (!m_bIsHero || !MyMapScript::HasScriptObject(m_pObj)) return;
    if (m_vTrack.empty()) {
        _afterWalkCallback(m_ReportedPos);
        return;
    }
    engine::Vec2 e(m_vTrack.back().x, m_vTrack.back().y);
    SIntPos c{m_vTrack.back().gx, m_vTrack.back().gy};
    const MyMapBlock* block = m_pGameMap ? m_pGameMap->getMapBlock() : nullptr;
    const float u = static_cast<float>(manager()->getBlkUnit());
    // When the trail ends on a blocked cell, eight directions are tried in the order given for the
    // last heading, three deltas out each, and the first open cell becomes the end. If all are
    // blocked, the end stays as it was.
    if (block && block->isBlock(c.x, c.y)) {
        const engine::Vec2 from = m_vTrack.size() >= 2
                                      ? engine::Vec2(m_vTrack[m_vTrack.size() - 2].x, m_vTrack[m_vTrack.size() - 2].y)
                                      : m_ReportedPos;
        const int* dirs = Dir2RouteEnd(RouteCalc2Dir(e.x - from.x, e.y - from.y));
        for (int i = 0; i < 8; ++i) {
            const int* st = GetRouteDelta(dirs[i]);
            const SIntPos nc =
                cellOf(engine::Vec2(e.x + 3.0f * static_cast<float>(st[0]), e.y + 3.0f * static_cast<float>(st[1])));
            if (block->isBlock(nc.x, nc.y)) continue;
            c = nc;
            const float lx = static_cast<float>(c.x) * u, ly = static_cast<float>(c.y) * u;
            // The end point is pulled into the chosen cell, so that the next report starts in the
            // cell this one ends in: for column 3 and unit 20, x is held within 60..79.
            if (e.x < lx) e.x = lx;
            else if (e.x >= lx + u) e.x = lx + u - 1;
            if (e.y < ly) e.y = ly;
            else if (e.y >= ly + u) e.y = ly + u - 1;
            break;
        }
    } else {
        e = engine::Vec2(static_cast<float>(MyMapTrunc(e.x)), static_cast<float>(MyMapTrunc(e.y)));
    }

    std::vector<SIntPos> cells{cellOf(m_ReportedPos)};
    STrackPos prev;
    prev.x = m_ReportedPos.x;
    prev.y = m_ReportedPos.y;
    for (size_t k = 1; k < m_vTrack.size(); ++k)
        if (ScatterLine(prev, m_vTrack[k], u, cells)) prev = m_vTrack[k];
    if (cells.back().x != c.x || cells.back().y != c.y) cells.push_back(c);

    // The list holds pairs of direction and count: directions a, a, b are sent as a, 2, b, 1. A
    // count is written only when its run ends, hence the last push after the loops.
    std::vector<int> list;
    int run = -1, count = 0;
    for (size_t k = 1; k < cells.size(); ++k) {
        int t = cells[k].x - cells[k - 1].x, o = cells[k].y - cells[k - 1].y;
        if (t == 0 && o == 0) continue;
        // A straight gap is walked out for up to 100 steps, any other for up to 2; the limit ends
        // the loop if the remaining offset never equals a single delta.
        const int limit = (t == 0 || o == 0) ? 100 : 2;
        for (int emitted = 0; emitted < limit;) {
            const int d = Route2Dir(t, o);
            if (d == run) {
                ++count;
            } else {
                if (run >= 0) list.push_back(count);
                list.push_back(d);
                run = d;
                count = 1;
            }
            ++emitted;
            const int* st = GetRouteDelta(d);
            if (t == st[0] && o == st[1]) break;
            t -= st[0];
            o -= st[1];
        }
    }
    if (run >= 0) list.push_back(count);
    manager()->callHeroWalkTo(cells.front().x, cells.front().y, list);
    _afterWalkCallback(e);
}
