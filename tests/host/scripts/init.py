# init: loaded before main on every start.
import EDebug

EDebug.Print("host-test: init")
