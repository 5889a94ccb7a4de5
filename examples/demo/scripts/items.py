# items: the item table, read from the XML file data/items.xml in packs/data.pkg: the name, kind
# and description of every item the server hands out, by id.
#
#   items.load()          once the packs are loaded; the number of items read
#   items.kind(item_id)   the item's kind (its icon), 0 for an item the table does not know
#   items.describe(item_id)
#
# CXmlDocument.LoadFile reads a pack element by its name, as the other loaders do.
from typing import Dict, NamedTuple

import EDebug
import EObject

TABLE = 'data/items.xml'


class Item(NamedTuple):
    name: str
    kind: int
    text: str


_table: Dict[int, Item] = {}


def load() -> int:
    doc = EObject.CXmlDocument()
    if not doc.LoadFile(TABLE):
        EDebug.Print('items: no %s in the packs' % TABLE)
        return 0
    root = doc.FirstChildElement('items')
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
