# monster: the monsters on the map. The server moves them (role_move pushes), keeps their health
# and tells every blow and the death (monster_hit, monster_die); this module draws them as 3-D
# roles, turns a tap on one into an attack and plays what the server tells: the "hit" clip, whose
# frame callback at the blow's frame bursts sparks (a particle system, fx/hit.p3d in packs/models.pkg)
# and floats the damage up from the monster's head (an action sequence: rise while fading, then
# off the map), and at the death the "death" clip, after which the monster lies still.
#
#   monster.enter(world)        the session's monsters, on the map just entered
#   monster.leave()             off the map, before it goes
#   monster.tap(x, y)           a tap at map pixel (x, y): True when it strikes at a living monster
#   monster.fought()            how many monsters the player has struck, for the summary
#   monster.on_hit = f          f(name, damage, hp) at each blow's frame
#   monster.on_down = f         f(name) once a monster lies dead
from typing import Callable, Dict, List, Optional, Set, Tuple

import EDebug
import EMap
import EObject

import mapmgr
import session
import ui

MODEL = 'models/monster.gltf'   # clips "idle", "walk", "hit" and "death" (tools/modelgen)
HIT_FRAME = 6.0          # the blow's frame of "hit" at 30 frames a second: its jolt peaks at 0.2 s
LIES_FROM = 1.0          # seconds into "death" from which the monster lies still
SPEED = 1.0              # the map's walking speed unit, as the other roles walk
TAP_HALF_WIDTH = 45      # map pixels either side of the monster's feet that a tap strikes
TAP_HEIGHT = 95          # and above them
BURST = 'fx/hit.p3d'
BURST_HEIGHT = 45        # the sparks fly from the chest
BURST_FRONT = 200        # depth towards the viewer: over the monster's body, not inside it
BURST_LIFE = 1.0         # seconds before the spent burst leaves the map
NUMBER_SIZE = 32
NUMBER_COLOUR = (255, 60, 40)
NUMBER_HEIGHT = 105      # the damage appears over the head
NUMBER_RISE = 60         # and floats this far up
NUMBER_TIME = 0.8        # seconds, fading out as it rises
SHOWN_AFTER = 0.1        # seconds after the hit frame the blow counts as shown: the sparks are out
FACING_VIEWER = 0        # the model's turn (degrees about y) that shows its front to the player

on_hit: Optional[Callable[[str, int, int], None]] = None
on_down: Optional[Callable[[str], None]] = None

_world: Optional[EMap.CMapObject] = None
_monsters: Dict[int, 'Monster'] = {}
_fought: Set[int] = set()
_listening = False


def _clip(name: str) -> EObject.CAnimation3D:
    clip = EObject.CAnimation3D.Create(MODEL + '#' + name)
    if clip is None:               # the model ships with its clips: a missing one is a fault
        raise RuntimeError('monster: %s has no clip %s' % (MODEL, name))
    return clip


def _play(clip: EObject.CAnimation3D, start: float = 0, loop: int = 0) -> EObject.CAnimate3D:
    """The clip from start (seconds) to its end, looping or once."""
    action = EObject.CAnimate3D.Create(clip, start, -1, loop)
    if action is None:
        raise RuntimeError('monster: nothing of a clip to play from %.2f s' % start)
    return action


class Monster(mapmgr.Role):
    """A monster on the map. Its hit clip calls OnKeyFrameCallback, where each blow shows."""

    def __init__(self, body: session.Body, world: EMap.CMapObject) -> None:
        mapmgr.Role.__init__(self, MODEL, body['name'])
        self.id = body['id']
        self.world = world
        self.walk = _play(_clip('walk'), loop=1)
        self.hit_clip = _clip('hit')
        self.death_clip = _clip('death')
        self.dead = body['hp'] == 0
        self.blows: List[Tuple[int, int]] = []   # (damage, health left) told, waiting for the hit frame
        self.hitting = 0                         # hit clips playing
        self.effects: List[EObject.CNode] = []   # its bursts and numbers: the wrappers keep them on the map
        self.lying: Optional[EObject.CAnimate3D] = None
        self.SetPos(body['x'], body['y'])
        if self.dead:
            self._lie_still()

    def SetOrientation(self, sector: int) -> None:
        if not self.dead:
            mapmgr.Role.SetOrientation(self, sector)

    def WalkEnd(self, stopped: bool) -> None:
        self._stop_walking()       # the hit and death clips play on

    def OnKeyFrameCallback(self, current: float, previous: float, reverse: int) -> None:
        # Called on every update of a hit clip; the blow shows once, as the clip passes its frame.
        if reverse or not previous < HIT_FRAME <= current or not self.blows:
            return
        damage, hp = self.blows.pop(0)
        x, y = self.GetPos()
        _, _, z = self.GetPos3D()
        burst = EObject.CPUParticleSystem3D(BURST)
        burst.SetPos3D(x, y + BURST_HEIGHT, z + BURST_FRONT)
        burst.RunAction(EObject.CSequence([EObject.CDelayTime(BURST_LIFE), EObject.CCallFunc(self._remove, burst)]))
        number = ui.label('-%d' % damage, NUMBER_SIZE, x, y + NUMBER_HEIGHT, NUMBER_COLOUR)
        number.RunAction(EObject.CSequence([
            EObject.CSpawn([EObject.CMoveBy(NUMBER_TIME, 0, NUMBER_RISE), EObject.CFadeOut(NUMBER_TIME)]),
            EObject.CCallFunc(self._remove, number)]))
        for node in (burst, number):
            self.world.AddChild(node)
            self.effects.append(node)
        EDebug.Print('monster: %s takes %d (%d left)' % (self.name, damage, hp))
        self.RunAction(EObject.CSequence([EObject.CDelayTime(SHOWN_AFTER), EObject.CCallFunc(self._shown, damage, hp)]))

    def _shown(self, damage: int, hp: int) -> None:
        if on_hit is not None:
            on_hit(self.name, damage, hp)

    def struck(self, damage: int, hp: int) -> None:
        """A blow the server told: the hit clip, its effects at the hit frame."""
        self.blows.append((damage, hp))
        self._stop_walking()       # it stands to take the blow
        self.SetRotation3D(0, FACING_VIEWER, 0)   # it squares up to the player
        hit = _play(self.hit_clip)
        hit.EnableFrameCallback(1)
        self.hitting += 1
        self.RunAction(EObject.CSequence([hit, EObject.CCallFunc(self._blow_over)]))

    def die(self) -> None:
        """The server told the death: the death clip once the blow has shown."""
        self.dead = True
        self._stop_walking()
        if not self.hitting:
            self._fall()

    def _blow_over(self) -> None:
        self.hitting -= 1
        if self.dead and not self.hitting:
            self._fall()

    def _fall(self) -> None:
        EDebug.Print('monster: %s falls' % self.name)
        death = _play(self.death_clip)
        self.RunAction(EObject.CSequence([death, EObject.CCallFunc(self._down)]))

    def _down(self) -> None:
        self._lie_still()
        EDebug.Print('monster: %s lies dead' % self.name)

        if on_down is not None:
            on_down(self.name)

    def _lie_still(self) -> None:
        # The end of the death clip, looped: a finished clip would leave the model in its rest pose.
        self.lying = _play(self.death_clip, LIES_FROM, 1)
        self.RunAction(self.lying)

    def _stop_walking(self) -> None:
        if self.walking is not None:
            self.StopAction(self.walking)
            self.walking = None

    def _remove(self, node: EObject.CNode) -> None:
        self.world.RemoveChild(node, 1)
        self.effects.remove(node)

    def contains(self, x: float, y: float) -> bool:
        mx, my = self.GetPos()
        return abs(x - mx) <= TAP_HALF_WIDTH and 0 <= y - my <= TAP_HEIGHT


def enter(world: EMap.CMapObject) -> None:
    global _world, _listening
    _world = world
    for body in session.monsters().values():
        m = Monster(body, world)
        world.AddChild(m)
        _monsters[m.id] = m
    if _monsters:
        EDebug.Print('monster: %s on the map' % ', '.join('%s (%d hp)' % (m.name, session.monsters()[i]['hp'])
                                                        for i, m in _monsters.items()))
    if not _listening:
        session.listen('role_move', _moved)
        session.listen('monster_hit', _hit)
        session.listen('monster_die', _died)
        _listening = True


def leave() -> None:
    global _world
    _world = None
    _monsters.clear()


def tap(x: float, y: float) -> bool:
    for m in _monsters.values():
        if not m.dead and m.contains(x, y):
            EDebug.Print('monster: the hero strikes at %s' % m.name)
            session.attack(m.id, _answer_for(m.id, m.name))
            return True
    return False


def _answer_for(monster_id: int, name: str) -> Callable[[bool], None]:
    def answered(ok: bool) -> None:
        if ok:
            _fought.add(monster_id)
        else:                      # dead already, or too far from where the hero stands
            EDebug.Print('monster: the blow does not reach %s' % name)
    return answered


def fought() -> int:
    return len(_fought)


def _moved(body: session.Body) -> None:
    m = _monsters.get(body['id'])
    if m is not None and not m.dead and _world is not None:
        _world.WalkTo(m, body['x'], body['y'], SPEED, None, 0, True)


def _hit(body: session.Body) -> None:
    m = _monsters.get(body['id'])
    if m is not None:
        m.struck(body['damage'], body['hp'])


def _died(body: session.Body) -> None:
    m = _monsters.get(body['id'])
    if m is not None:
        EDebug.Print('monster: %s slain by %s' % (m.name, body.get('killer', '?')))
        m.die()
