# main: an edit field driven through the Java host's text box. The host taps the field, types
# three pieces (the delegate refuses one), presses return; the script logs each event. At the end
# the script focuses the field again and, once it is attached, moves the focus straight to a
# second field, which must hear its own attach (its label hidden) before the game ends.
import os

import EDebug
import EObject

_scene = None
_field = None
_delegate = None     # the field holds its delegate weakly: the script keeps it
_other = None
_other_delegate = None
_attaches = 0
_done = False


class NameDelegate(object):
    def OnEditAttach(self, field):
        global _attaches
        EDebug.Print("edit-test: attach")
        _attaches += 1
        if _attaches == 2:
            _other.SetFocus(True)   # straight from this field to the other one

    def OnEditInsert(self, field, text, start, count):
        EDebug.Print("edit-test: insert %s at %d count %d" % (text, start, count))
        return text != "x"          # the one refusal; None and True accept

    def OnEditReturn(self, field):
        EDebug.Print("edit-test: return")

    def OnEditDetach(self, field, reason):
        EDebug.Print("edit-test: detach %d text=%s cursor=%d" % (reason, field.GetString(), field.GetCursorPos()))
        if reason == 1:
            share(field.GetString())


class OtherDelegate(object):
    def OnEditAttach(self, field):
        global _done
        labels = [bool(c.IsVisible()) for c in field.GetChildren()]
        EDebug.Print("edit-test: other attach labels visible %s" % labels)
        _done = True


_share = None
_results = []


def on_share_result(code, message):
    EDebug.Print("share-test: result %d %s" % (code, message))
    _results.append(code)
    if len(_results) == 2:
        http_request()


# Through the same host run: an HTTP request to the test's local server, then a movie.
_http = None
_video = None


def on_http_answer(ok, body, tag):
    EDebug.Print("http-test: %s ok %d body %s" % (tag, ok, body.decode("utf-8")))
    play_movie()


def http_request():
    global _http
    _http = EObject.CHttpRequestObject()
    _http.SetCallback(on_http_answer)
    _http.SendRequest(os.environ["TEST_HTTP_URL"], [], b"", 5, "GET", "", 0)


def on_movie_playing():
    EDebug.Print("video-test: playing")


def on_movie_event(code):
    EDebug.Print("video-test: event %d" % code)
    if code == 0:
        _field.SetFocus(True)


def play_movie():
    global _video
    _video = EObject.CVideoManager()
    _video.SetCallback(on_movie_playing, on_movie_event)
    _video.PlayVideoWithFile(os.environ["TEST_MOVIE"])


def share(name):
    # The host's share plug-in: an empty share is refused at once, a real one answers later.
    global _share
    _share = EObject.CPluginShare.Create("ShareDesktop")
    EDebug.Print("share-test: plug-in %s" % (_share is not None))
    _share.SetDebugMode(1)
    _share.ConfigDeveloperInfo({"app": "edit-test"})
    _share.SetResultListener(on_share_result)
    _share.Share({})
    _share.Share({"text": "我是" + name, "title": "勇者"})


def Start():
    global _scene, _field, _delegate, _other, _other_delegate
    _scene = EObject.CScene()
    EObject.CDirector.GetInstance().RunWithScene(_scene)
    _field = EObject.CEditText("输入名字", "Arial", 24, 300, 40)
    _field.SetPos(100, 300)
    _field.SetLimit(12)
    _delegate = NameDelegate()
    _field.SetDelegate(_delegate)
    _scene.AddChild(_field)
    _other = EObject.CEditText("城市", "Arial", 24, 300, 40)
    _other.SetPos(100, 200)
    _other_delegate = OtherDelegate()
    _other.SetDelegate(_other_delegate)
    _scene.AddChild(_other)
    EDebug.Print("edit-test: ready")


def Loop(elapsed):
    return 1 if _done else None


def PurgeEngineVariable():
    global _scene, _field, _other, _share, _http, _video
    _share = None
    _http = None
    _video = None
    _field = None
    _other = None
    _scene = None
