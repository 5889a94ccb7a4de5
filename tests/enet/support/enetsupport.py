# Shared pieces of the ENet script tests: checks, a loopback server socket, frame builders and a
# pump that runs the client together with the engine's frames (the connect watcher runs on the
# scheduler, so frames must pass for connect outcomes to arrive).
import os
import signal
import socket
import struct
import sys
import zlib

import gamerun
import pysproto

# The embedded interpreter leaves SIGPIPE alone; a test server writing to a closed connection
# should see the error, not end the process.
signal.signal(signal.SIGPIPE, signal.SIG_IGN)

# The checks are the shared script checks.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'support'))
from scriptchecks import check, failures, finish  # noqa: E402,F401


def frame(packet, compressed=False):
    """One server frame carrying the zero-packed form of `packet`."""
    payload = pysproto.sproto_pack(packet)
    if compressed:
        return raw_frame(zlib.compress(payload), b'1')
    return raw_frame(payload)


def raw_frame(payload, flag=b'0'):
    """A frame whose payload is taken as it is (no zero-packing)."""
    return struct.pack('>H', len(payload) + 1) + flag + payload


class Server(object):
    """A listening socket on the loopback interface; accept() gives the connection."""

    def __init__(self, family=socket.AF_INET, host='127.0.0.1'):
        self.sock = socket.socket(family, socket.SOCK_STREAM)
        self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.sock.bind((host, 0))
        self.sock.listen(8)
        self.sock.settimeout(5)
        self.host = host
        self.port = self.sock.getsockname()[1]

    def accept(self):
        conn, _ = self.sock.accept()
        conn.settimeout(5)
        return conn

    def close(self):
        self.sock.close()


def pump(client, until, frames=600):
    """ProcessServerPacket once per engine frame until until() is true; returns until()."""
    for _ in range(frames):
        if until():
            return True
        if client is not None:
            client.ProcessServerPacket()
        gamerun.frame(1)
    return until()


def recv_exactly(conn, n):
    data = b''
    while len(data) < n:
        piece = conn.recv(n - len(data))
        if not piece:
            break
        data += piece
    return data


def connected_pair(client_type, server=None):
    """A client of client_type connected to a fresh (or the given) server, and the server side."""
    server = server or Server()
    client = client_type()
    outcome = []
    client.Connect(server.host, server.port, 5, lambda ok, msg: outcome.append((ok, msg)))
    pump(client, lambda: outcome)
    conn = server.accept()
    return client, conn, outcome
