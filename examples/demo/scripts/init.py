# init: runs first, before main is imported. The demo only says hello.
import EDebug

EDebug.Print("demo: init")
