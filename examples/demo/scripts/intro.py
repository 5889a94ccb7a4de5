# intro: the intro movie of the first start (movie/intro.mp4 in packs/movie.pkg), full screen
# over the scene before the login screen; a touch (a click in the window) skips it. The user data
# remembers that it was shown, so later starts go straight on.
#
#   intro.play(on_done, on_step)   plays it on the first start and calls on_done() after it; on a
#                                  later start calls on_done() at once. on_step(name, detail) shoots
#                                  the movie once its pictures are on the screen
#   intro.update()                 every frame
#   intro.stop()                   at the end
from typing import Callable, Optional

import EDebug
import EObject
import ESys

MOVIE = 'movie/intro.mp4'
SEEN_KEY = 'demo.intro'          # in the user data beside the player's name: '1' once shown
SHOT_FRAMES = 10                 # frames after the movie starts playing: its pictures are shown by then
# The video manager's event codes.
COMPLETED = 0
TOUCHED = -1
FAILED = -2
ENDINGS = {COMPLETED: 'watched to the end', TOUCHED: 'skipped by a touch', FAILED: 'the movie could not be played'}

_video: Optional[EObject.CVideoManager] = None
_on_done: Optional[Callable[[], None]] = None
_on_step: Optional[Callable[[str, str], None]] = None
_playing_frames = -1             # frames drawn since the movie started; -1 before
_ending: Optional[int] = None    # the event that ends it, handled in the next update


def play(on_done: Callable[[], None], on_step: Callable[[str, str], None]) -> None:
    global _video, _on_done, _on_step, _playing_frames, _ending
    if ESys.ReadUserData(SEEN_KEY) == '1':
        EDebug.Print('intro: seen on an earlier start')
        on_done()
        return
    _on_done, _on_step = on_done, on_step
    _playing_frames, _ending = -1, None
    _video = EObject.CVideoManager()
    _video.SetCallback(OnPlaying, OnVideoEvent)
    _video.PlayVideoWithFile(MOVIE)


def OnPlaying() -> None:
    global _playing_frames
    if _playing_frames < 0:
        _playing_frames = 0
        EDebug.Print('intro: playing %s' % MOVIE)


def OnVideoEvent(code: int) -> None:
    # Called while the widget delivers its event (a touch is still being dispatched): the widget
    # is released and the login screen shown in the next update.
    global _ending
    if _ending is None:
        _ending = code


def update() -> None:
    global _playing_frames
    if _video is None:
        return
    if _ending is not None:
        _finish(_ending)
        return
    if _playing_frames >= 0:
        _playing_frames += 1
        if _playing_frames == SHOT_FRAMES and _on_step is not None:
            _on_step('intro movie', MOVIE)


def _finish(code: int) -> None:
    global _video, _on_done
    EDebug.Print('intro: %s' % ENDINGS.get(code, 'ended (%d)' % code))
    if code != FAILED:
        ESys.WriteUserData(SEEN_KEY, '1')
    if _video is not None:
        _video.ReleaseVideo()
        _video = None
    done, _on_done = _on_done, None
    if done is not None:
        done()


def stop() -> None:
    global _video, _on_done, _on_step
    if _video is not None:
        _video.ReleaseVideo()
        _video = None
    _on_done = _on_step = None
