# stats: the measuring harness of a session: frame times and the summary line that ends a
# scripted run. Kept apart from the game's flow so that main.py reads as the game.
#
#   stats.frame()                 once a frame
#   stats.summary(elapsed, counts, steps)   the summary line
import time
from typing import Dict, List, Optional, Sequence

SKIP_FRAMES = 10         # the first frames load the scene: left out of the percentiles

_frames = 0
_last: Optional[float] = None
_frame_ms: List[float] = []


def frame() -> None:
    global _frames, _last
    now = time.perf_counter()
    if _last is not None:
        _frame_ms.append((now - _last) * 1000.0)
    _last = now
    _frames += 1


def frames() -> int:
    return _frames


def percentile(values: Sequence[float], p: float) -> float:
    if not values:
        return 0.0
    s = sorted(values)
    return s[min(len(s) - 1, int(p * (len(s) - 1) + 0.5))]


def summary(elapsed: float, counts: Dict[str, object], steps: Sequence[str]) -> str:
    """'summary: N frames in S s; frame time ...; <count name> N; ...; steps a, b, c'."""
    ms = _frame_ms[SKIP_FRAMES:] or _frame_ms
    parts = ['%d frames in %.1f s' % (_frames, elapsed),
             'frame time median %.1f ms, 95th %.1f ms, worst %.1f ms'
             % (percentile(ms, 0.5), percentile(ms, 0.95), max(ms or [0]))]
    parts += ['%s %s' % (name, value) for name, value in counts.items()]
    parts.append('steps ' + ', '.join(steps))
    return 'summary: ' + '; '.join(parts)
