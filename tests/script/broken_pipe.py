# A script's own socket writing to a peer that has closed gets BrokenPipeError, as under the
# Java host, and the process lives on to report it.
import os, socket, sys
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(sys.argv[0])), '..', 'support'))
from scriptchecks import *


def write_to_closed_peer():
    a, b = socket.socketpair()
    b.close()
    try:
        for _ in range(4):
            a.sendall(b'x' * 65536)
    finally:
        a.close()


raises(BrokenPipeError, 'sendall to a closed peer', write_to_closed_peer)
finish('broken_pipe')
