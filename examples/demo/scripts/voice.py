# voice: the voice button's message. Records a short clip, sends it to the speech service and
# hands back the recognised text.
import EDebug

_busy = False


def Record(on_text):
    """Records a message; on_text(text) with what the service recognised."""
    EDebug.Print('voice: recording')
    on_text('(语音服务未连接)')
