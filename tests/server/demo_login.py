"""The demo's own session: gamerun plays the demo package (installer included) against the game
server on a free port; the demo logs in, enters the map, hears its own greeting back (read from
the GBK copy through the library's conversion) and ends by itself.

Usage: demo_login.py GAMERUN PYTHON SERVER_PY GAME_SPB DEMO_ASSETS [SECONDS [GAMERUN_OPTION ...]]
SECONDS (default 50) bounds the game's run; the options go to gamerun as they are.
"""
import os
import subprocess
import sys

gamerun, python, server_py, bundle, assets = sys.argv[1:6]
seconds = float(sys.argv[6]) if len(sys.argv) > 6 else 50
options = sys.argv[7:]
if not os.path.exists(os.path.join(assets, 'Script', 'Script.pkg')):
    print('the demo package is not built')
    sys.exit(0)
server = subprocess.Popen([python, server_py, '--bundle', bundle, '--port', '0', '--chat-every', '0.1',
                           '--tick', '0.05'], stdout=subprocess.PIPE, text=True, encoding='utf-8')
failures = []
try:
    line = server.stdout.readline()
    port = int(line.rsplit(':', 1)[1])
    env = dict(os.environ, GAME_SERVER='127.0.0.1:%d' % port, SDL_VIDEODRIVER='offscreen', SDL_AUDIODRIVER='dummy',
               DEMO_AUTOPLAY='1')   # no input: the demo logs in by itself and ends once ready
    run = subprocess.run([gamerun] + options + ['--assets', assets, '--copy-after-frames', '2', '--frames', '20000',
                                                '--expect-end'],
                         env=env, capture_output=True, text=True, encoding='utf-8', errors='replace', timeout=seconds)
    out = run.stdout + run.stderr
    if run.returncode != 0:
        failures.append('gamerun exit status %d' % run.returncode)
    for text in ('login: connected to the game server', 'login: 旅人 logged in (id ', 'party 旅人 小白 阿黄',
                 'map entered: map 1 at 1280,1280 with 6 others',
                 'chat: 旅人: 大家好！', 'login: ready', 'demo: done after', 'demo: PurgeEngineVariable'):
        if text not in out:
            failures.append('no %r in the output' % text)
    if 'login: failed' in out:
        failures.append('the session failed')
finally:
    server.terminate()
    log, _ = server.communicate(timeout=10)
for text in ('login 旅人', '旅人 entered map 1', '旅人 says 大家好！'):
    if text not in log:
        failures.append('no %r in the server log' % text)
if failures:
    print('\n'.join('FAIL ' + f for f in failures))
    print(out)
    print(log)
    sys.exit(1)
print('demo login: all checks passed')
