# sound: the background tune and the click. The audio engine pauses and resumes the music itself
# when the game goes to the background and comes back; without a sound device it stays quiet.
import EAudio

MUSIC = 'sound/music.wav'
CLICK = 'sound/click.wav'


def _engine() -> EAudio.CAudioEngine:
    engine = EAudio.CAudioEngine.GetInstance()
    assert engine is not None     # the library makes it at start
    return engine


def start() -> None:
    a = _engine()
    a.PreloadEffect(CLICK)
    a.SetBackgroundMusicVolume(0.5)
    a.PlayBackgroundMusic(MUSIC, 1)


def click() -> None:
    _engine().PlayEffect(CLICK)


def stop() -> None:
    a = _engine()
    a.StopBackgroundMusic(1)
    a.StopAllEffects()
