# voice: the voice button's message. Records a clip from the microphone (on the desktop host
# headless: the WAV file LIBGAME_MIC_WAV, played in at its real pace), uploads it to the clip
# server, has it recognised by the speech service and hands back the text. Every step polls the
# engines once a frame, as a game's scripts do; nothing here blocks.
#
#   voice.record(on_text)   starts; on_text(text) once recognised (or a short reason in Chinese)
#   voice.update(elapsed)   every frame, with main.Loop's elapsed (the steps time themselves by it)
#
# The clip server is DEMO_VOICE_SERVER (http://host:port, the local stand-in); the speech
# service's addresses and client settings reach the library from the environment.
import os
from typing import Callable, Optional

import EDebug
import ESpeech
import ESys

RECORD_MS = int(os.environ.get('DEMO_VOICE_MS', '2500'))   # how long the message is
TIMEOUT = 20.0

_step: Optional[str] = None   # None, 'recording', 'sending'
_since = 0.0
_elapsed = 0.0
_clip = ''
_on_text: Optional[Callable[[str], None]] = None


def _done(text: str) -> None:
    global _step
    _step = None
    EDebug.Print('voice: %s' % text)
    if _on_text is not None:
        _on_text(text)


def record(on_text: Callable[[str], None]) -> bool:
    global _step, _since, _clip, _on_text
    if _step is not None:
        return False                       # one message at a time
    _on_text = on_text
    folder = ESys.GetAppWorkPath() + 'voice/'
    os.makedirs(folder, exist_ok=True)
    _clip = folder + 'message.clip'
    rc = ESpeech.CSpeechEngine.GetInstance().StartRecordEx(_clip)
    if rc != 0:
        _done('没有麦克风 (%d)' % rc)
        return False
    EDebug.Print('voice: recording')
    _step, _since = 'recording', _elapsed
    return True


def update(elapsed: float) -> None:
    global _step, _since, _elapsed
    _elapsed = elapsed
    if _step is None:
        return
    speech = ESpeech.CSpeechEngine.GetInstance()
    http = ESpeech.CSpeechHttpEngine.GetInstance()
    vr = ESpeech.CVoiceRecognitionEngine.GetInstance()
    if _step == 'recording' and speech.GetRecordTime() >= RECORD_MS:
        speech.EndRecordEx()
        server = os.environ.get('DEMO_VOICE_SERVER', '')
        if server:
            http.UploadEx(_clip, server + '/upload')
        vr.StartVR(_clip)
        EDebug.Print('voice: sending %d ms' % speech.GetRecordTime())
        _step, _since = 'sending', elapsed
    elif _step == 'sending':
        up, rec = http.GetUploadStatus(_clip), vr.GetVRStatus(_clip)
        if up not in (0, 1) and rec not in (-1, -2):
            text = vr.GetVRResult(_clip).strip('"') or '（没听清）'
            EDebug.Print('voice: uploaded to %s' % (http.GetUploadUrl(_clip) or 'nowhere'))
            _done(text)
    if _step is not None and elapsed - _since > TIMEOUT:
        _done('语音超时')
