# The interpreter speaks UTF-8 whatever the locale (this test runs under the C locale): printing
# Chinese text and opening a file with a Chinese name work.
import os, sys, tempfile

failures = []
def check(name, got, want):
    if got != want:
        failures.append('%s: got %r, want %r' % (name, got, want))

check('stdout', sys.stdout.encoding.lower().replace('-', ''), 'utf8')
check('file names', sys.getfilesystemencoding().lower().replace('-', ''), 'utf8')
print('中文')
sys.stdout.flush()
folder = tempfile.mkdtemp()
path = os.path.join(folder, '存档.txt')
with open(path, 'w') as f:
    f.write('你好')
with open(path, 'rb') as f:
    check('open default', f.read(), '你好'.encode('utf-8'))
check('listed', os.listdir(folder), ['存档.txt'])
os.remove(path)
os.rmdir(folder)

if failures:
    for f in failures: print(f)
    sys.exit(1)
