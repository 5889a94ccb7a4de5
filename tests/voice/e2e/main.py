# main: a voice message from end to end through the host. The host's microphone is a WAV file
# (LIBGAME_MIC_WAV); the script records it into a clip, uploads the clip to the stand-in file
# server, has it recognised by the stand-in speech service, downloads it under another name,
# plays the download (the host writes playback to LIBGAME_PLAYBACK_OUT) and tries a download that
# is not a clip, an upload the server refuses and a download cut off mid-way. Every step polls, as the game's scripts do. The service's address comes in
# VOICE_E2E_SERVER, the microphone file's length in VOICE_E2E_MS.
import os

import EDebug
import EObject
import ESpeech
import ESys

_scene = None
_state = None


def say(text):
    EDebug.Print("voice-e2e: " + text)


class Flow:
    def __init__(self):
        work = ESys.GetAppWorkPath()
        self.server = os.environ["VOICE_E2E_SERVER"]
        self.mic_ms = int(os.environ.get("VOICE_E2E_MS", "3000"))
        self.clip = work + "voice/sent.clip"
        self.received = work + "voice/inbox/got.clip"
        self.bad = work + "voice/inbox/bad.clip"
        self.cut = work + "voice/inbox/cut.clip"
        os.makedirs(work + "voice/inbox", exist_ok=True)
        self.speech = ESpeech.CSpeechEngine.GetInstance()
        self.http = ESpeech.CSpeechHttpEngine.GetInstance()
        self.vr = ESpeech.CVoiceRecognitionEngine.GetInstance()
        self.step = "record"
        self.since = 0.0
        self.peak = 0
        self.url = ""
        self.text = None

    def to(self, step, now):
        say("step " + step)
        self.step = step
        self.since = now

    def tick(self, now):
        s = self.step
        if s == "record":
            self.speech.SetPlayVolume(12.0)
            self.speech.SetRecordTimeLimit(90000)
            say("host volume %.1f limit %d" % (self.speech.GetPlayVolume(), self.speech.GetRecordTimeLimit()))
            say("StartRecordEx %d" % self.speech.StartRecordEx(self.clip))
            say("status %d file %s" % (self.speech.GetSpeechStatus(), os.path.basename(self.speech.GetRecordingFile())))
            self.to("recording", now)
        elif s == "recording":
            self.peak = max(self.peak, self.speech.GetRecordVolume())
            if self.speech.GetRecordTime() >= self.mic_ms:
                say("record time %d peak volume %d" % (self.speech.GetRecordTime(), self.peak))
                say("EndRecordEx %d" % self.speech.EndRecordEx())
                say("status %d save %d" % (self.speech.GetSpeechStatus(), self.speech.GetSaveStatus(self.clip)))
                say("UploadEx %d" % self.http.UploadEx(self.clip, self.server + "/upload"))
                say("StartVR %d" % self.vr.StartVR(self.clip))
                self.to("saving", now)
        elif s == "saving":
            up = self.http.GetUploadStatus(self.clip)
            vr = self.vr.GetVRStatus(self.clip)
            if up not in (0, 1) and vr not in (-1, -2):
                say("saved %d" % self.speech.GetSaveStatus(self.clip))
                self.url = self.http.GetUploadUrl(self.clip)
                say("upload status %d url %s" % (up, self.url))
                self.text = self.vr.GetVRResult(self.clip)
                say("recognition status %d text %s" % (vr, self.text))
                say("DownloadEx %d" % self.http.DownloadEx(self.received, self.url))
                say("bad DownloadEx %d" % self.http.DownloadEx(self.bad, self.server + "/hostile/files/notamr"))
                self.to("downloading", now)
        elif s == "downloading":
            got = self.http.GetDownloadStatus(self.received)
            bad = self.http.GetDownloadStatus(self.bad)
            if got != 1 and bad != 1:
                say("download status %d bad %d bad exists %s" % (got, bad, os.path.exists(self.bad)))
                # a file server that fails: an upload answered 500, a download cut off mid-way
                say("failing UploadEx %d" % self.http.UploadEx(self.clip, self.server + "/status/500"))
                say("cut DownloadEx %d" % self.http.DownloadEx(self.cut, self.server + "/hostile/files/cut"))
                self.to("failing", now)
        elif s == "failing":
            up = self.http.GetUploadStatus(self.clip)
            cut = self.http.GetDownloadStatus(self.cut)
            if up not in (0, 1) and cut != 1:
                say("failing upload %d text %s cut download %d cut exists %s" % (
                    up, self.http.GetUploadUrl(self.clip), cut, os.path.exists(self.cut)))
                say("StartPlayEx %d" % self.speech.StartPlayEx(self.received))
                say("status %d playing %s" % (self.speech.GetSpeechStatus(), os.path.basename(self.speech.GetPlayingFile())))
                self.to("playing", now)
        elif s == "playing":
            if self.speech.GetSpeechStatus() != 4:
                say("played status %d wav left %s" % (self.speech.GetSpeechStatus(),
                                                      os.path.exists(self.received + ".wav")))
                return 1
        if now - self.since > 60:
            say("timed out in step " + s)
            return 2
        return None


def Start():
    global _scene, _state
    _scene = EObject.CScene()
    EObject.CDirector.GetInstance().RunWithScene(_scene)
    _state = Flow()
    say("Start")


def Loop(elapsed):
    r = _state.tick(elapsed)
    if r:
        say("done %d" % r)
    return r


def PurgeEngineVariable():
    global _scene, _state
    _scene = None
    _state = None
