# notice: the notice board, read over HTTP from the update server (notice.txt beside the patch)
# with the library's HTTP request object, which answers on the main thread.
#
#   notice.fetch(on_text)   on_text(lines) once the board has come (an empty list when it failed)
#   notice.requests()       the HTTP requests made, for the summary
import os
from typing import Callable, List, Optional

import EDebug
import EObject

BOARD = 'notice.txt'
TIMEOUT = 5               # seconds to connect

_http: Optional[EObject.CHttpRequestObject] = None   # lives until its answer has come
_on_text: Optional[Callable[[List[str]], None]] = None
_requests = 0


def _answered(ok: int, body: bytes, tag: str) -> None:
    text = body.decode('utf-8', 'replace') if ok else ''
    lines = [line for line in text.splitlines() if line.strip()]
    EDebug.Print('notice: %s %s (%d lines)' % (tag, 'read' if ok else 'failed', len(lines)))
    if _on_text is not None:
        _on_text(lines)


def fetch(on_text: Callable[[List[str]], None]) -> bool:
    global _http, _on_text, _requests
    server = os.environ.get('DEMO_UPDATE_SERVER', '')
    if not server:
        EDebug.Print('notice: no update server (DEMO_UPDATE_SERVER)')
        return False
    _on_text = on_text
    _http = EObject.CHttpRequestObject()
    _http.SetCallback(_answered)
    _http.SendRequest('%s/%s' % (server, BOARD), [], b'', TIMEOUT, 'GET', 'notice board', 0)
    _requests += 1
    return True


def requests() -> int:
    return _requests
