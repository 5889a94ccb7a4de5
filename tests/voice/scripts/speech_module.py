# The ESpeech module through the real boot, in a process without a Java host: its types, the
# argument rules of the speech engine's methods and the host-less failure values.
import os, sys, tempfile
import ESpeech

failures = []


def check(name, got, want):
    if got != want:
        failures.append('%s: got %r, want %r' % (name, got, want))


T = ESpeech.CSpeechEngine
check('type name', T.__name__, 'CSimpleSpeechEngine')
e = T.GetInstance()
check('one instance', e is T.GetInstance() or e == T.GetInstance(), True)
check('status', e.GetSpeechStatus(), 0)
check('record time', e.GetRecordTime(), 0)
check('volume', e.GetRecordVolume(), 0)
check('files', (e.GetRecordingFile(), e.GetPlayingFile()), ('', ''))
check('save status of an unknown path', e.GetSaveStatus('nowhere.clip'), -1)
check('save status of a bad argument', e.GetSaveStatus(5), -1)
check('save status without argument', e.GetSaveStatus(), -1)
check('pause and continue do nothing', (e.PauseRecord(), e.ContinueRecord(), e.PausePlay(), e.ContinuePlay()),
      (0, 0, 0, 0))
# no host: its methods cannot be found
check('start record without a host', e.StartRecordEx('a.clip'), -1)
check('start record (plain)', e.StartRecord('a.clip'), 0)
check('save status after a start', e.GetSaveStatus('a.clip'), 0)
check('error code', e.GetErrorCode(), -1)
check('record time limit', e.GetRecordTimeLimit(), -1)
check('play volume', e.GetPlayVolume(), -1.0)
check('end record when idle', (e.EndRecord(), e.EndRecordEx(), e.EndRecordNotSave(), e.EndRecordNotSaveEx()),
      (1, 0, 1, 0))
check('end play when idle', (e.EndPlay(), e.EndPlayEx()), (1, 0))
check('start play of a missing clip', (e.StartPlay('missing.clip'), e.StartPlayEx('missing.clip')), (0, -2))
d = tempfile.mkdtemp()
ten = os.path.join(d, 'ten.clip')
with open(ten, 'wb') as f:
    f.write(b'0123456789')
check('start play of a 10-byte clip', e.StartPlayEx(ten), -5)
check('start play of a folder', e.StartPlayEx(d), -3)
os.remove(ten)
os.rmdir(d)
e.SetPlayVolume(3.0)
e.SetRecordTimeLimit(1000)
e.RegisterCallbackObj(e)
e.RegisterCallbackObj(None)
try:
    e.StartRecord(5)
    failures.append('StartRecord(5) did not raise')
except TypeError:
    pass
T.Destroy()
check('still there after Destroy', T.GetInstance().GetSpeechStatus(), 0)

# CSpeechHttpEngine and CVoiceRecognitionEngine, without a host or a service
H = ESpeech.CSpeechHttpEngine
check('http type name', H.__name__, 'CSimpleSpeechHttpEngine')
h = H.GetInstance()
check('timeout', h.GetTimeout(), 60000)
h.SetTimeout(1000)
check('timeout set', h.GetTimeout(), 1000)
check('upload of a missing file', h.UploadEx('/nowhere/x.clip', 'http://127.0.0.1:1/upload'), -1002)
check('upload status of it', h.GetUploadStatus('/nowhere/x.clip'), 0)
check('upload url of it', h.GetUploadUrl('/nowhere/x.clip'), '')
check('download outside the writable folder', h.DownloadEx('/etc/x.clip', 'http://127.0.0.1:1/x'), -1006)
check('its status', h.GetDownloadStatus('/etc/x.clip'), -1006)
h.ClearUploadStatus('/nowhere/x.clip')
h.ClearDownloadStatus('/etc/x.clip')
h.RegisterCallbackObj(h)
H.Destroy()

V = ESpeech.CVoiceRecognitionEngine
check('vr type name', V.__name__, 'CSimpleVoiceRecognitionEngine')
v = V.GetInstance()
check('unknown path', v.GetVRStatus('nowhere.clip'), -3)
check('time limit', v.GetVRTimeLimit(), 60000)
v.SetVRTimeLimit(3000)
check('time limit at least 5 s', v.GetVRTimeLimit(), 5000)
check('set language', v.SetLang('1737'), 0)
v.SetCUID('cuid-1')
check('cuid', v.GetCUID(), 'cuid-1')
v.SetToken('24.abc', 123)
check('token', v.GetToken(), '24.abc')
v.SetToken('24.later', 3000000000)  # a time after 2038 (stored in 32 unsigned bits) on every architecture
check('token with a late time', v.GetToken(), '24.later')
v.SetAppID('app')
v.SetClientID('id', 'secret')
v.SetTokenURL('http://127.0.0.1:1/token?grant_type=client_credentials')
v.SetVRURL('')
check('remove', v.RemoveVR('nowhere.clip'), 0)
check('result of an unknown path', v.GetVRResult('nowhere.clip'), '')
check('error text', v.GetVRError(), '')
try:
    v.SetToken('x', 'not a number')
    failures.append('SetToken with a text time did not raise')
except TypeError:
    pass
V.Destroy()

if failures:
    for f in failures:
        print('FAIL ' + f)
    sys.exit(1)
print('speech_module.py: all checks passed')
