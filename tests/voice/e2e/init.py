# init: loaded before main.
import EDebug

EDebug.Print("voice-e2e: init")
