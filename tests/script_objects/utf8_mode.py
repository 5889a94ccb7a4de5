# The interpreter speaks UTF-8 whatever the locale (this test runs under the C locale): printing
# Chinese text and opening a file with a Chinese name work.
import os, sys, tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(sys.argv[0])), '..', 'support'))
from scriptchecks import *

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

finish('utf8_mode.py')
