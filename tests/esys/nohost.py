# The user data, URL coding and the host's clock without a Java host (gamerun has none): writes do nothing, reads
# give None, URL coding gives the empty text, GetTime 0; the user-data keys never reach the log.
import os, sys
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(sys.argv[0])), 'support'))
from esyschecks import *
import ESys, gamerun

eq(ESys.WriteUserData('save', 'level 7'), None, 'WriteUserData')
eq(ESys.ReadUserData('save'), None, 'ReadUserData after a write that had no host')
eq(ESys.ReadUserData(''), None, 'ReadUserData empty name')
eq(ESys.StrURLEncode('a b&c'), '', 'StrURLEncode')
eq(ESys.StrURLDecode('a%20b'), '', 'StrURLDecode')
eq(ESys.GetTime(), 0.0, 'GetTime without a host')
log = gamerun.log()
check('KjuoWbeN' not in log and 'PtgRyaHc' not in log, 'the user-data keys are not logged')

raises(TypeError, 'WriteUserData one argument', ESys.WriteUserData, 'save')
raises(TypeError, 'WriteUserData number', ESys.WriteUserData, 'save', 7)
raises(TypeError, 'ReadUserData()', ESys.ReadUserData)
raises(TypeError, 'ReadUserData bytes', ESys.ReadUserData, b'save')
raises(TypeError, 'StrURLEncode(None)', ESys.StrURLEncode, None)
raises(TypeError, 'StrURLDecode()', ESys.StrURLDecode)

finish()
