// ENetModule: the `ENet` script module, the scripts' handle on the game server connection.
//
//   import ENet
//   class Net(ENet.CNetClient):
//       def OnServerProtocol(self, data): ...        # bytes (zero-unpacked packet) or None
//       def OnPauseServerProtocol(self, data): ...   # while paused; True consumes the packet
//       def OnError(self): ...                       # connection lost or broken
//       def OnConnectFail(self): ...
//   net = Net()
//   net.Connect("127.0.0.1", 7000, 5, net.OnConnected)   # later: OnConnected(success, message)
//   each frame: net.ProcessServerPacket(); net.ProtoSend(b"...")
//   ENet.LuaMarshalLoads(b"[\0\0\0\2i\0\0\0\7T")      # -> [7, 1]
//
// One script object owns one native CNetClient (and through it the socket). The two protocol
// handlers are taken from the new object when it is created; OnError and OnConnectFail are looked
// up by name each time. Objects take part in cyclic garbage collection: a handler is a bound
// method of the object itself, so a client dropped without Destroy() is still collected (and its
// connection closed) by the collector.
//
// Limits: main thread only, interpreter lock held. Dependencies: CPython, net/NetClient,
// script/ (dispatch, error printer, method templates), engine FileUtils.
#pragma once

typedef struct _object PyObject;

namespace Python {

// Creates the module `ENet` (API version 1013) with `LuaMarshalLoads` and the type `CNetClient`;
// the boot puts it into sys.modules. New reference, or null with the interpreter's error.
PyObject* NetClientInit();

}  // namespace Python
