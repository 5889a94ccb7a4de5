# Every device service through ESys without a Java host (gamerun has none): each answers its
# failure value or its fixed answer, takes its script signature (keywords included), and raises
# the interpreter's argument error for bad arguments. The game-centre stubs tell their callbacks
# at once; callbacks of the host's asynchronous answers wait in their slots without a call.
import os, sys
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(sys.argv[0])), 'support'))
from esyschecks import *
import ESys

cb_calls = []
def cb(*args):
    cb_calls.append(args)

class Listener:
    def OnDone(self, *args):
        cb_calls.append(('method',) + args)

MSG = 'Platform not support GameCenter'

# (function, positional arguments, keyword arguments, expected result)
cases = [
    ('GetPlatform', (), {}, 'Android Device'),
    ('GetPlatformNo', (), {}, 2),
    ('GetEngineVersion', (), {}, '1.0.19'),
    ('GetCmdLine', (), {}, ''),
    ('GetSysVersion', (), {}, ''),
    ('GetSysLanguage', (), {}, ''),
    ('GetAppName', (), {}, ''),
    ('GetAppVersion', (), {}, ''),
    ('GetBundleIdentifier', (), {}, ''),
    ('GetIsIpad', (), {}, 0),
    ('GetIsIphone5', (), {}, 0),
    ('AndroidIsTablet', (), {}, 0),
    ('GetAndroidID', (), {}, ''),
    ('GetDeviceID', (), {}, ''),
    ('GetIMSI', (), {}, ''),
    ('GetIDFV', (), {}, ''),
    ('GetIDFA', (), {}, ''),
    ('GetLocalIP', (), {}, ''),
    ('GetLocalIP', (), {}, ''),                 # asked again: still nothing
    ('GetHostByName', ('localhost',), {}, '127.0.0.1'),
    ('GetHostByName', ('',), {}, ''),
    ('IsEnableWIFI', (), {}, 0),
    ('IsEnableInternet', (), {}, 0),
    ('GetNetworkType', (), {}, 0),
    ('GetUsedMemory', (), {}, 0),
    ('GetAvailableMemory', (), {}, 0),
    ('GetProcessNames', (), {}, ''),
    ('IsAppRunning', ('com.example',), {}, 0),
    ('IsAppInstalled', ('com.example',), {}, 0),
    ('GetUniqueIdentifier', (cb, 'a', 'b'), {}, None),
    ('ClearUniqueIdentifier', (), {}, None),
    ('GetElapsedTime', (), {}, 0),
    ('GetTime', (), {}, 0.0),
    ('GetExePath', (), {}, ''),
    ('GetFilesInPath', ('.',), {}, ''),
    ('SetFileNotBackup', ('x',), {}, 0),
    ('SetHeroResPath', ('hero/',), {}, None),
    ('UnzipFile', ('a.zip', 'out', 1), {}, 0),
    ('UnzipFile', (None, 'out', 1), {}, 0),
    ('UnzipFileAsync', ('a.zip', None, 0, cb, cb), {}, None),
    ('ShowAlert', ('hello',), {}, None),
    ('ShowAlertView', ('t', 'm', ('OK', 'Cancel'), cb), {'cancelOutside': 1}, None),
    ('ShowAlertView', ('t', 'm', (), cb), {}, None),
    ('GetClipboardString', (), {}, ''),
    ('SetClipboardString', ('',), {}, None),
    ('SetClipboardString', ('x',), {}, None),
    ('OpenUrl', ('http://127.0.0.1/',), {}, None),
    ('OpenUrlInApp', ('http://127.0.0.1/',), {'width': 100.0, 'height': 0.0, 'useNavBar': 0, 'backgroundFPS': 30,
                                              'closeCallback': cb, 'portrait': 1}, None),
    ('CanOpenUrl', ('http://127.0.0.1/',), {}, 0),
    ('JumpToApp', ('a', 'b'), {}, None),
    ('OpenApk', ('x.apk',), {}, None),
    ('OpenDeviceSetting', (3,), {}, None),
    ('SetScreenBrightness', (0.5,), {}, None),
    ('GetScreenBrightness', (), {}, 1.0),
    ('EnableIdleSleep', (1,), {}, None),
    ('GetDeviceVolume', (), {}, 0.0),
    ('SetDeviceVolume', (0.5,), {}, None),
    ('GetPhoto', (cb, 1, 'avatar'), {'width': 64.0, 'height': 64.0, 'format': 'JPG'}, None),
    ('GetTextSize', ('abc', 'Arial', 20), {}, (0.0, 0.0)),
    ('SetCaption', ('x',), {}, None),
    ('DumpTextureMemInfo', (), {}, None),
    ('RegisterPushNotification', (), {'callback': cb}, None),
    ('RegisterPushNotification', (), {}, None),
    ('AddLocalNotification', (60, 0, 'text'), {'useSound': 0, 'soundPath': 's', 'tag': 'daily', 'title': 'T'}, None),
    ('RemoveLocalNotification', ('daily',), {}, None),
    ('RemoveAllLocalNotifications', (), {}, None),
    ('IsSupportGameCenter', (), {}, 0),
    ('InitGameCenter', (), {}, None),
    ('IsGameCenterAuthenticated', (), {}, 0),
    ('ShowAchievement', (), {}, None),
    ('ShowLeaderboard', ('board',), {}, None),
    ('GetGameCenterLocalPlayerId', (), {}, None),
    ('GetGameCenterLocalPlayerName', (), {}, None),
    ('SDKInit', ('{}',), {}, 0),
    ('SDKExit', (), {}, None),
    ('SDKLogout', (), {}, None),
    ('SDKLoginResult', (), {}, ''),
    ('SDKIsInvalid', (), {}, 0),
    ('SDKPay', ('{}',), {}, 0),
    ('SDKPostInfo', ('{}',), {}, ''),
    ('SDKCallCommonFunc', ('anything', '{}'), {}, ''),
    ('SDKLogCreateRole', ('{}',), {}, None),
    ('SDKLogLevelUp', ('{}',), {}, None),
    ('SDKLogChargeStatus', ('{}',), {}, None),
    ('DownloadByQueue', (['a.png', 'b.png'], cb, cb, cb, cb, 'http://127.0.0.1/'), {}, None),
    ('DownloadByQueue', ([], cb, cb, cb, cb, 'x', 1), {}, None),
    ('StartMiniDownload', (1, 'a', 'b', 'c', 2), {}, 0),
    ('StopMiniDownload', (), {}, 0),
    ('PremultipliedAlphaEnabled', (1,), {}, None),
    ('glEnable', (0x0C11,), {'globalZ': 1.0}, None),
    ('glDisable', (0x0C11,), {}, None),
]
for name, args, kwargs, want in cases:
    f = getattr(ESys, name, None)
    if f is None:
        failures.append('ESys.%s is missing' % name)
        continue
    try:
        eq(f(*args, **kwargs), want, '%s%s' % (name, ascii(args)))
    except Exception as e:
        failures.append('%s%s raised %s: %s' % (name, ascii(args), type(e).__name__, e))
eq(cb_calls, [], 'no host: no answer reaches a stored callback')

# The game-centre stubs answer at once, plain functions only.
gc = [
    ('AuthenticateLocalUser', (cb,), {'canLogin': 1}, (0, MSG)),
    ('SubmitScore', ('board', 10, cb), {}, (0, MSG)),
    ('SubmitAchievement', ('ach1', 50.0, cb), {}, (0, 'ach1', MSG)),
    ('RegisterAuthenticateChangeNotification', (cb,), {}, ()),
    ('RetrieveGameCenterFriends', (cb,), {}, (False, MSG, None)),
    ('LoadGameCenterPlayerData', (['p1'], cb), {}, (False, MSG, None)),
    ('LoadGameCenterPlayerImage', ('p1', cb, 'big'), {}, (None, 'p1', MSG)),
    ('RetrieveTopRangePlayerScores', (1, 10, 'board', 0, 0, cb), {}, (False, None, None)),
]
for name, args, kwargs, want in gc:
    del cb_calls[:]
    eq(getattr(ESys, name)(*args, **kwargs), None, name)
    eq(cb_calls, [want], name + ' tells its callback')
    del cb_calls[:]
    # A bound method is not a plain function: not called.
    getattr(ESys, name)(*[Listener().OnDone if a is cb else a for a in args], **kwargs)
    eq(cb_calls, [], name + ' with a bound method')

# Argument errors are the interpreter's.
bad = [
    ('GetHostByName', ()), ('IsAppRunning', (1,)), ('GetUniqueIdentifier', (cb, 'a')),
    ('ShowAlertView', ('t', 'm', ('OK', 3), cb)), ('ShowAlertView', ('t', 'm', 5, cb)),
    ('OpenUrlInApp', (None,)), ('OpenDeviceSetting', ('x',)), ('SetDeviceVolume', ('loud',)),
    ('SetDeviceVolume', ()), ('GetPhoto', (cb, 'x', 'y')), ('GetTextSize', ('a', 'b')),
    ('AddLocalNotification', (1, 2)), ('SubmitAchievement', ('a', 'b', cb)),
    ('DownloadByQueue', (['a', 7], cb, cb, cb, cb, 'x')), ('DownloadByQueue', ([], cb, cb, cb, cb, None)),
    ('StartMiniDownload', (1, 'a', 'b', 'c')), ('SDKCallCommonFunc', ('m',)), ('glEnable', ('x',)),
    ('UnzipFileAsync', ('a', 'b', 1, cb)),
]
for name, args in bad:
    raises(TypeError, '%s%s' % (name, ascii(args)), getattr(ESys, name), *args)

# Huge texts cross without harm.
eq(ESys.GetHostByName('x' * 100000), '', 'GetHostByName of a huge name')
ESys.SetClipboardString('\u554a' * 200000)
ESys.ShowAlertView('t' * 100000, 'm', ('OK',) * 1000, cb)

finish()
