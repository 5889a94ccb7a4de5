#!/usr/bin/python3
"""Plays the demo through the desktop Java host with its local servers: the game server
(examples/server), the voice stand-in (tools/voice_service: clip upload and speech
recognition) and the update server (update_server.py: the map pack's patch), each on a free
port and stopped at the end.

    play.py --build BUILD [--window] [--work DIR] [--out DIR] [--session FILE]

Headless (the default) the host plays the scripted session of FILE (examples/demo/session.txt):
the microphone is a WAV file spoken by espeak-ng, the scripts log and shoot each step, and the
step screenshots are copied from the writable folder to --out (BUILD by default) with the last
frame as demo.png. With --window the game opens a window and is played with the mouse and
keyboard (the microphone is the real one; on a machine without one, the voice button records
the spoken sentence as headless). Both ways the screenshot button's share lands in
--out/demo-shared.txt. The exit status is the host's.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
SPOKEN = 'meet me at the castle'
# The voice lines of the demo: the recogniser listens for these whole sentences.
PHRASES = os.path.join(HERE, 'phrases.txt')
# The stand-in's client credentials: settings of this local run, not secrets of a real service.
VOICE_ID = os.environ.get('DEMO_VOICE_CLIENT_ID', 'demo-client')
VOICE_SECRET = os.environ.get('DEMO_VOICE_CLIENT_SECRET', 'demo-local-secret')


def start(cmd, log, env=None, ready=None, timeout=10.0):
    """Starts a server with its output in log; waits until ready(log text) holds."""
    out = open(log, 'w')
    p = subprocess.Popen(cmd, stdout=out, stderr=subprocess.STDOUT, env=env)
    end = time.time() + timeout
    while time.time() < end and p.poll() is None:
        text = open(log, encoding='utf-8', errors='replace').read()
        found = ready(text) if ready else True
        if found:
            return p, found
        time.sleep(0.05)
    p.kill()
    raise SystemExit('play: %s did not start (see %s)' % (os.path.basename(cmd[1]), log))


def port_in(marker):
    def find(text):
        for line in text.splitlines():
            if marker in line:
                return int(line.rsplit(':', 1)[-1].split()[-1]) if ':' in line else int(line.split()[-1])
        return None
    return find


def has_microphone():
    """Whether the sound system lists a capture device (what the host's microphone records)."""
    try:
        return any('capture' in line for line in open('/proc/asound/pcm', encoding='utf-8', errors='replace'))
    except OSError:
        return False


def speak(build, scratch, env):
    """The microphone stand-in: SPOKEN said by espeak-ng, at the clip format's 8 kHz."""
    spoken, mic = os.path.join(scratch, 'spoken.wav'), os.path.join(scratch, 'mic.wav')
    if subprocess.call(['espeak-ng', '-v', 'en-us', '-s', '150', '-w', spoken, SPOKEN]) == 0 and \
            subprocess.call([os.path.join(build, 'bin/voicetool'), 'pcm8k', spoken, mic]) == 0:
        env['LIBGAME_MIC_WAV'] = mic
        env['DEMO_VOICE_MS'] = str(int((os.path.getsize(mic) - 44) / 16))


def main():
    a = argparse.ArgumentParser(description='Plays the demo with its local servers.')
    a.add_argument('--build', required=True)
    a.add_argument('--window', action='store_true')
    a.add_argument('--work')
    a.add_argument('--out')
    a.add_argument('--session', default=os.path.join(HERE, 'session.txt'))
    a.add_argument('--max-frames', type=int, default=3600)
    a.add_argument('--keep-work', action='store_true', help='a second start: the work folder of the last run')
    a.add_argument('--autoplay', action='store_true', help='log in without the screen, end once in the map')
    args = a.parse_args()
    build = os.path.abspath(args.build)
    out = os.path.abspath(args.out or build)
    work = os.path.abspath(args.work or os.path.join(build, 'demo-work'))
    if not args.keep_work:
        shutil.rmtree(work, ignore_errors=True)
    scratch = tempfile.mkdtemp(prefix='demo_play_')
    procs = []
    try:
        game, port = start([sys.executable, os.path.join(ROOT, 'examples/server/server.py'), '--bundle',
                            os.path.join(build, 'examples/server/game.spb')],
                           os.path.join(out, 'demo-server.log'), ready=port_in('listening on'))
        procs.append(game)
        venv = dict(os.environ, VOICE_CLIENT_ID=VOICE_ID, VOICE_CLIENT_SECRET=VOICE_SECRET)
        voice, vport = start([sys.executable, os.path.join(ROOT, 'tools/voice_service/voice_service.py'), '--port', '0',
                              '--data', os.path.join(scratch, 'voice'), '--amr-decoder',
                              os.path.join(build, 'bin/voicetool'), '--phrases', PHRASES],
                             os.path.join(out, 'demo-voice.log'), env=venv, ready=port_in('listening on'))
        procs.append(voice)
        vurl = 'http://127.0.0.1:%d' % vport
        # The update server: offers the patch the game merges into its map pack on start.
        upd, uport = start([sys.executable, os.path.join(HERE, 'update_server.py'), '--dir',
                            os.path.join(build, 'examples/demo/update')],
                           os.path.join(out, 'demo-update.log'), ready=port_in('listening on'))
        procs.append(upd)
        env = dict(os.environ, GAME_SERVER='127.0.0.1:%d' % port, DEMO_VOICE_SERVER=vurl,
                   DEMO_UPDATE_SERVER='http://127.0.0.1:%d' % uport,
                   LIBGAME_VR_URL=vurl + '/server_api',
                   LIBGAME_VR_TOKEN_URL=vurl + '/oauth/2.0/token?grant_type=client_credentials',
                   LIBGAME_VR_CLIENT_ID=VOICE_ID, LIBGAME_VR_CLIENT_SECRET=VOICE_SECRET)
        env.pop('DEMO_AUTOPLAY', None)
        if args.autoplay:
            env['DEMO_AUTOPLAY'] = '1'
        # A sanitized library: java gets the runtime and the VM's options (tests/CMakeLists.txt).
        for name in ('LD_PRELOAD', 'ASAN_OPTIONS'):
            if os.environ.get('LIBGAME_JAVA_' + name):
                env[name] = os.environ['LIBGAME_JAVA_' + name]
        cmd = ['java', '-cp', os.path.join(build, 'host/host.jar'), 'com.game.Launcher',
               '--lib', os.path.join(build, 'lib/libgame.so'), '--package', os.path.join(build, 'examples/demo/package'),
               '--work', work, '--screenshot', os.path.join(out, 'demo.png')]
        # What the screenshot button shares: the desktop share plug-in appends it to this file
        # (left to itself it writes into the current folder).
        env['LIBGAME_SHARE_FILE'] = os.path.join(out, 'demo-shared.txt')
        if os.path.exists(env['LIBGAME_SHARE_FILE']):
            os.remove(env['LIBGAME_SHARE_FILE'])
        if args.window:
            # edit and see: a saved script is packed into the game's Script.pkg and the game restarts
            cmd += ['--max-frames', '100000000', '--watch-scripts', os.path.join(HERE, 'scripts'),
                    '--pkgtool', os.path.join(build, 'bin/pkgtool')]
            if not env.get('LIBGAME_MIC_WAV') and not has_microphone():
                speak(build, scratch, env)
                print('play: no microphone here; the voice button records "%s"' % SPOKEN, flush=True)
        else:
            env.update(SDL_VIDEODRIVER='offscreen', SDL_AUDIODRIVER=env.get('SDL_AUDIODRIVER', 'dummy'),
                       DEMO_SESSION='scripted')
            speak(build, scratch, env)
            env['LIBGAME_PLAYBACK_OUT'] = os.path.join(scratch, 'played.wav')
            cmd += ['--max-frames', str(args.max_frames)]
            for line in open(args.session, encoding='utf-8') if not args.autoplay else ():
                if line.strip() and not line.startswith('#'):
                    cmd += ['--at', line.strip()]
        rc = subprocess.call(cmd, env=env)
        for name in sorted(os.listdir(work)) if os.path.isdir(work) else []:
            if name.startswith('demo-') and name.endswith('.png'):
                shutil.copy(os.path.join(work, name), os.path.join(out, name))
        return rc
    finally:
        for p in procs:
            p.terminate()
            try:
                p.wait(5)
            except subprocess.TimeoutExpired:
                p.kill()
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == '__main__':
    sys.exit(main())
