# update: makes the art packs current before anything loads from them.
#
#   update.run()   once at start, before the map is entered
#
# The package ships packs/map.pkg (the maps' tile lists, grids and tiles), packs/ui.pkg (the UI
# pieces), packs/data.pkg (the item table and the game schema), packs/sound.pkg (the music and
# the click), packs/npc.pkg (the elder's sheet and animation config), packs/emote.pkg (the chat's
# GIF emote), packs/movie.pkg (the intro movie) and packs/models.pkg (the 3-D characters, their
# textures, the hero's palette and the sparks of a blow on the monster). On first start they are copied into the writable folder;
# then the patch the update server offers
# (DEMO_UPDATE_SERVER, http://host:port) is downloaded with its signature and element list and
# merged into the map pack's copy with ESys.MergePkg (crash-safe: the copy is either the old or
# the merged pack), and the pack list naming the copies is loaded with ESys.LoadPkgFiles. From
# then on the engine finds the art by its names ("map/changan.map", "models/hero.gltf").
# The package holds the demo's public update key (Config/update.pub), so the merge takes only a
# patch signed for a newer version of the map pack ("map-patch.pkg.sig"); anything else is
# refused ("update refused: ..." in the log) and the game runs on the packs it has.
# A patch whose signed version is not newer than the one the library recorded after the last
# verified merge (Config/update.ver in the writable folder) is not fetched again: a kept work
# folder merges each patch once.
import os
import urllib.request
from typing import Optional, Tuple

import EDebug
import ESys

PACKS = ['map.pkg', 'ui.pkg', 'data.pkg', 'sound.pkg', 'npc.pkg', 'emote.pkg', 'movie.pkg',
         'models.pkg']   # the patch goes into the first; later ones win on a name
PATCH = 'map-patch.pkg'
RECORD = 'Config/update.ver'     # the library's record: "purpose=version" a line


def _version(text: str) -> Tuple[int, ...]:
    parts = text.strip().split('.')
    return tuple(int(p) for p in parts) if all(p.isdigit() for p in parts) else ()


def _offered(signature: bytes) -> Tuple[str, str]:
    """(purpose, version) of a signature's header lines."""
    fields = dict(line.split('=', 1) for line in signature.decode('utf-8', 'replace').splitlines() if '=' in line)
    return fields.get('purpose', ''), fields.get('version', '')


def _installed(purpose: str) -> str:
    path = os.path.join(ESys.GetAppWorkPath(), RECORD)
    if not os.path.isfile(path):
        return ''
    with open(path, encoding='utf-8', errors='replace') as f:
        for line in f:
            name, _, version = line.strip().partition('=')
            if name == purpose:
                return version
    return ''


def _fetch(server: str, name: str) -> Optional[bytes]:
    try:
        with urllib.request.urlopen('%s/%s' % (server, name), timeout=5) as r:
            return r.read()
    except Exception as e:         # no server, no patch: the game runs with the packs it has
        EDebug.Print('update: cannot fetch %s (%s)' % (name, e))
        return None


def _write(path, data):
    tmp = path + '.part'
    with open(tmp, 'wb') as f:
        f.write(data)
    os.replace(tmp, path)


def _merge_patch(folder: str, base: str) -> None:
    server = os.environ.get('DEMO_UPDATE_SERVER')
    if not server:
        EDebug.Print('update: no update server (DEMO_UPDATE_SERVER)')
        return
    signature = _fetch(server, PATCH + '.sig')
    if signature:
        purpose, offered = _offered(signature)
        installed = _installed(purpose)
        if installed and _version(offered) <= _version(installed):
            EDebug.Print('update: %s is at %s, the patch is for %s: nothing to merge' % (purpose, installed, offered))
            return
    data = _fetch(server, PATCH)
    names = _fetch(server, PATCH + '.txt')
    if not data:
        return
    patch = os.path.join(folder, PATCH)
    _write(patch, data)
    # The element list goes beside the patch: the merge reads the names, times and CRCs from it;
    # the signature goes beside it too, where the merge looks for it.
    if names:
        _write(patch + '.txt', names)
    if signature:
        _write(patch + '.sig', signature)
    elif os.path.exists(patch + '.sig'):
        os.remove(patch + '.sig')      # never an earlier run's signature for this patch
    # The element list beside the pack begins "Totals:N".
    head = (names or b'').decode('utf-8', 'replace').split('\t', 1)[0]
    count = int(head[7:]) if head.startswith('Totals:') and head[7:].isdigit() else 0
    if ESys.MergePkg(base, patch):
        EDebug.Print('update: patch merged (%d elements)' % count)
    else:
        EDebug.Print('update: the patch could not be merged; the packs stay as they were')
    os.remove(patch)
    for extra in (patch + '.txt', patch + '.sig'):
        if os.path.exists(extra):
            os.remove(extra)


def run() -> None:
    folder = os.path.join(ESys.GetAppWorkPath(), 'packs')
    os.makedirs(folder, exist_ok=True)
    paths = []
    for name in PACKS:
        path = os.path.join(folder, name)
        if not os.path.isfile(path):
            data = ESys.LoadFile('packs/' + name)      # the package's copy
            if data is None:
                EDebug.Print('update: the package has no packs/%s' % name)
                continue
            _write(path, data)
        paths.append(path)
    if paths:
        _merge_patch(folder, paths[0])
    listing = os.path.join(folder, 'packs.txt')
    with open(listing, 'w') as f:
        f.write(''.join(p + '\n' for p in paths))
    if not ESys.LoadPkgFiles(listing):
        EDebug.Print('update: no pack could be loaded from %s' % listing)
