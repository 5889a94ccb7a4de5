# main: an edit field driven through the Java host's text box. The host taps the field, types
# three pieces (the delegate refuses one), presses return; the script logs each event and ends
# the game after the detach.
import EDebug
import EObject

_scene = None
_field = None
_delegate = None     # the field holds its delegate weakly: the script keeps it
_done = False


class NameDelegate(object):
    def OnEditAttach(self, field):
        EDebug.Print("edit-test: attach")

    def OnEditInsert(self, field, text, start, count):
        EDebug.Print("edit-test: insert %s at %d count %d" % (text, start, count))
        return text != "x"          # the one refusal; None and True accept

    def OnEditReturn(self, field):
        EDebug.Print("edit-test: return")

    def OnEditDetach(self, field, reason):
        global _done
        EDebug.Print("edit-test: detach %d text=%s cursor=%d" % (reason, field.GetString(), field.GetCursorPos()))
        _done = True


def Start():
    global _scene, _field, _delegate
    _scene = EObject.CScene()
    EObject.CDirector.GetInstance().RunWithScene(_scene)
    _field = EObject.CEditText("输入名字", "Arial", 24, 300, 40)
    _field.SetPos(100, 300)
    _field.SetLimit(12)
    _delegate = NameDelegate()
    _field.SetDelegate(_delegate)
    _scene.AddChild(_field)
    EDebug.Print("edit-test: ready")


def Loop(elapsed):
    return 1 if _done else None


def PurgeEngineVariable():
    global _scene, _field
    _field = None
    _scene = None
