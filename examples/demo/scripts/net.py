# net: the demo's connection to the game server.
#
#   client = net.GameClient()                            # loads the schema (data/game.spb)
#   client.connect(host, port, on_done)                  # on_done(ok, message), a few frames later
#   client.request('login', {'name': name}, on_answer)   # on_answer(response dict), when it comes
#   client.on('chat_msg', on_chat)                       # on_chat(body dict) for each push
#   client.update()                                      # once per frame: delivers what arrived
#
# Every message is sproto (game.sproto, compiled by sprotoc into data/game.spb in packs/data.pkg):
# a `package` header, then the body, zero-packed into one frame of the library's net client. A
# request carries its protocol's tag and a session number; the answer carries the same session;
# a push from the server carries the tag of what it tells (role_move, chat_msg, ...).
import EDebug
import ENet
import pysproto

SCHEMA = 'data/game.spb'


class GameClient(ENet.CNetClient):
    def __init__(self, schema_path=SCHEMA):
        self.schema = pysproto.sproto_create_file(schema_path)
        self.package = pysproto.sproto_type(self.schema, 'package')
        self.session = 0
        self.waiting = {}      # session -> (protocol name, answer callback)
        self.handlers = {}     # push name -> callback
        self.on_lost = None    # called once when an open connection breaks
        self.is_open = False
        self._on_connected = None
        self.sent = 0          # packets, for the session's summary
        self.received = 0

    # [SECTION] using it

    def connect(self, host, port, on_done=None, timeout=5):
        # A bound method: the socket keeps only a weak reference to this client.
        self._on_connected = on_done
        self.Connect(host, port, timeout, self._connected)

    def request(self, name, args=None, on_answer=None):
        """Sends one request; False when the protocol is unknown or the frame could not be queued."""
        found = pysproto.sproto_protocol(self.schema, name)
        if found is None:
            EDebug.Print('net: no protocol %s' % name)
            return False
        tag, request_type, response_type = found
        self.session += 1
        data = pysproto.sproto_encode(self.package, {'type': tag, 'session': self.session})
        if request_type is not None:
            data += pysproto.sproto_encode(request_type, args or {})
        if self.ProtoSend(pysproto.sproto_pack(data)) <= 0:
            return False
        self.sent += 1
        self.waiting[self.session] = (name, on_answer)
        return True

    def on(self, name, handler):
        self.handlers[name] = handler

    def update(self):
        self.ProcessServerPacket()

    def close(self):
        self.is_open = False
        self.waiting.clear()
        self.Disconnect()

    # [SECTION] called by the net client

    def _connected(self, ok, message):
        self.is_open = bool(ok)
        if self._on_connected is not None:
            self._on_connected(ok, message)

    def OnServerProtocol(self, data):
        self.received += 1
        if data is None:
            EDebug.Print('net: a packet that does not unpack')
            return
        header, used = pysproto.sproto_decode(self.package, data)
        if 'type' in header:                       # a push
            found = pysproto.sproto_protocol(self.schema, header['type'])
            if found is None:
                return                             # a newer server's message
            name, body_type, _ = found
            body = pysproto.sproto_decode(body_type, data[used:])[0] if body_type else {}
            handler = self.handlers.get(name)
            if handler is not None:
                handler(body)
            return
        name, on_answer = self.waiting.pop(header.get('session'), (None, None))
        if name is None:
            return
        response_type = pysproto.sproto_protocol(self.schema, name)[2]
        body = pysproto.sproto_decode(response_type, data[used:])[0] if response_type else {}
        if on_answer is not None:
            on_answer(body)

    def OnError(self):
        if self.is_open:
            self.is_open = False
            EDebug.Print('net: connection lost')
            if self.on_lost is not None:
                self.on_lost()
        self.Disconnect()

    def OnConnectFail(self):
        self.is_open = False
        self.Disconnect()
