# The files a script makes that other machines read: sproto messages (encoded and zero-packed)
# and a screenshot. Run by gamerun of either build:
#     gamerun --script files.py write DIR BUNDLE PNG   writes msgN.bin and shot.png into DIR
#     gamerun --script files.py read DIR BUNDLE        decodes DIR's messages, checks and prints them
import os, sys
import EObject, gamerun
import pysproto as sp

mode, folder, bundle = sys.argv[1:4]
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
failures = []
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
for f in failures:
    print('FAIL', f)
sys.exit(1 if failures else 0)
