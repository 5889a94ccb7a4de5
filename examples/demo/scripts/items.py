# items: the item table, read from the XML file data/items.xml in packs/data.pkg: the name, kind
# and description of every item the server hands out, by id.
#
#   items.load()          once the packs are loaded; the number of items read
#   items.kind(item_id)   the item's kind (its icon), 0 for an item the table does not know
#   items.describe(item_id)
#
# The XML reader opens files from the file system only, so the table is read out of its pack into
# a scratch file in the writable folder, parsed, and the scratch file removed again.
import os
from typing import Dict, NamedTuple

import EDebug
import EObject
import ESys

TABLE = 'data/items.xml'
SCRATCH = 'items.xml.tmp'


class Item(NamedTuple):
    name: str
    kind: int
    text: str


_table: Dict[int, Item] = {}


def load() -> int:
    data = ESys.LoadFile(TABLE)
    if not data:
        EDebug.Print('items: no %s in the packs' % TABLE)
        return 0
    scratch = os.path.join(ESys.GetAppWorkPath(), SCRATCH)
    with open(scratch, 'wb') as f:
        f.write(data)
    doc = EObject.CXmlDocument()
    loaded = doc.LoadFile(scratch)
    os.remove(scratch)
    root = doc.FirstChildElement('items') if loaded else None
    entry = root.FirstChildElement('item') if root is not None else None
    while entry is not None:
        number, kind = str(entry.Attribute('id') or ''), str(entry.Attribute('kind') or '0')
        if number.isdigit() and kind.isdigit():
            _table[int(number)] = Item(str(entry.Attribute('name') or ''), int(kind), str(entry.GetText() or ''))
        entry = entry.NextSiblingElement('item')
    EDebug.Print('items: %d items from %s' % (len(_table), TABLE))
    return len(_table)


def kind(item_id: int) -> int:
    item = _table.get(item_id)
    return item.kind if item is not None else 0


def describe(item_id: int) -> str:
    item = _table.get(item_id)
    return item.text if item is not None else ''
