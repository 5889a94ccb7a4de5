# init: loaded before main on every start.
import EDebug

EDebug.Print("bridge: init")
