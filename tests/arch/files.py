# The files a script makes that other machines read: sproto messages (encoded and zero-packed),
# a screenshot, the user-data store and the speech token cache. Run by gamerun of either build:
#     gamerun --script files.py write DIR BUNDLE PNG   writes msgN.bin and shot.png into DIR
#     gamerun --script files.py read DIR BUNDLE        decodes DIR's messages, checks and prints them
#     gamerun --script files.py store-write FILE       a user-data store, as the host keeps it
#     gamerun --script files.py store-read FILE        reads a store back, checks and prints it
#     gamerun --work W --script files.py token-write W      fetches a token (LIBGAME_VR_* name
#                                                  the local service) into W/Config/vrtoken.ini
#     gamerun --work W --script files.py token-read W TOKEN reads W's cache back and checks it
import os, sys, time
import EObject, ESys, gamerun

mode = sys.argv[1]
failures = []


def finish():
    for f in failures:
        print('FAIL', f, file=sys.stderr)
    sys.exit(1 if failures else 0)


# The store holds names encrypted with the second key and values with the first, as upper-case
# hex DES text, one "name=value" line each (a Java properties file: '#' lines are comments).
sys.path.insert(0, os.path.dirname(os.path.abspath(sys.argv[0])))
from user_data import KEY1, KEY2, USER_DATA
if mode == 'store-write':
    with open(sys.argv[2], 'w') as f:
        for name, value in USER_DATA:
            f.write('%s=%s\n' % (ESys.DesEncryptStr(name, KEY2), ESys.DesEncryptStr(value, KEY1)))
    finish()
if mode == 'store-read':
    stored = {}
    for line in open(sys.argv[2]):
        if line.strip() and not line.startswith('#'):
            k, v = line.strip().split('=', 1)
            stored[k] = v
    for name, want in USER_DATA:
        hex_value = stored.get(ESys.DesEncryptStr(name, KEY2))
        got = None if hex_value is None else ESys.DesDecryptStr(hex_value, KEY1)
        if got != want:
            failures.append('user data %r: got %r, want %r' % (name, got, want))
        print('user data %r: %r' % (name, got))
    finish()

# The speech service's token, cached under the work folder by the first recognition request.
if mode in ('token-write', 'token-read'):
    import ESpeech
    vr = ESpeech.CVoiceRecognitionEngine.GetInstance()
    clip = os.path.join(sys.argv[2], 'across.pcm')
    with open(clip, 'wb') as f:
        f.write(bytes(range(256)) * 8)
    if mode == 'token-write':
        vr.SetClientID('across-id', 'across-secret')
        vr.StartVR(clip)
        limit = time.time() + 120
        while not vr.GetToken() and time.time() < limit:
            gamerun.frame(1)
            time.sleep(0.01)
        if not vr.GetToken():
            failures.append('no token came')
    else:
        want = sys.argv[3]
        if vr.GetToken() != want:
            failures.append('token read back: got %r, want %r' % (vr.GetToken(), want))
        # A fresh cached token is used as it is: the request goes out at once, no new token first.
        vr.StartVR(clip)
        if 'startVR tag=' not in gamerun.log() or 'requestToken start' in gamerun.log():
            failures.append('the cached token was not taken as fresh')
    print('\n'.join(l for l in gamerun.log().splitlines() if 'TokenFromFile' in l or 'TokenToFile' in l))
    os.remove(clip)
    finish()

import pysproto as sp

folder, bundle = sys.argv[2:4]
schema = sp.sproto_create_file(bundle)
Person, Data = sp.sproto_type(schema, 'Person'), sp.sproto_type(schema, 'Data')
# Values whose encoding depends on word size if the codec gets it wrong: 64-bit and negative
# integers, doubles, a fixed-point number, nested records and UTF-8 text.
MESSAGES = [
    (Person, {'name': '李逍遥', 'age': 19, 'marital': False,
              'children': [{'name': 'Alice', 'age': 13}, {'name': 'Ødegård', 'age': 2**40}]}),
    (Data, {'numbers': [1, -2, 2**31, -2**31 - 1, 2**62, -2**63], 'bools': [True, False, True],
            'number': -1, 'bignumber': 2**53 + 1, 'double': 1 / 3, 'doubles': [1e300, -0.5, 2.0**-1074],
            'fpn': 2.25}),
]
if mode == 'write':
    for i, (t, v) in enumerate(MESSAGES):
        with open(os.path.join(folder, 'msg%d.bin' % i), 'wb') as f:
            f.write(sp.sproto_pack(sp.sproto_encode(t, v)))
    scene = EObject.CScene()
    sprite = EObject.CSprite.CreateWithFile(sys.argv[4])
    sprite.SetPos(80, 60)
    scene.AddChild(sprite)
    EObject.CDirector.GetInstance().ReplaceScene(scene)
    gamerun.frame(3)
    if not gamerun.screenshot(os.path.join(folder, 'shot.png')):
        failures.append('no screenshot')
else:
    for i, (t, want) in enumerate(MESSAGES):
        with open(os.path.join(folder, 'msg%d.bin' % i), 'rb') as f:
            got = sp.sproto_decode(t, sp.sproto_unpack(f.read()))[0]
        if got != want:
            failures.append('message %d: got %r, want %r' % (i, got, want))
        print('message %d: %r' % (i, sorted(got.items())))
finish()
