// PySproto: the interpreter module `pysproto`: sproto schemas, messages and zero packing.
//
//   pysproto.sproto_create(bundle: bytes) -> schema            pysproto.error on a malformed bundle
//   pysproto.sproto_create_file(path: str) -> schema           the bundle read through the pack
//                                                              layer (packs, disk, Script.pkg)
//   pysproto.sproto_type(schema, name: str) -> type            pysproto.error for an unknown name
//   pysproto.sproto_name(type) -> str                          the type's full name
//   pysproto.sproto_encode(type, value: dict) -> bytes         pysproto.error naming type and field
//   pysproto.sproto_decode(type, data: bytes) -> (dict, used)  pysproto.error on malformed data
//   pysproto.sproto_protocol(schema, name or tag)              (tag or name, request, response)
//                                                              or None when unknown
//   pysproto.sproto_dump(schema) -> None                       the schema as text to the engine log
//   pysproto.sproto_pack(data: bytes) -> bytes                 zero-pack
//   pysproto.sproto_unpack(data: bytes) -> bytes               expand; malformed input raises
//
// Values: integer <-> int, integer(N) <-> float, double <-> float, boolean <-> bool,
// string <-> str (UTF-8), binary <-> bytes, struct <-> dict (absent fields absent; None counts as
// absent when encoding), array <-> list, *T(key) <-> dict key -> element dict,
// *T() <-> dict first field -> second field. Dict keys that are no field are ignored (a newer
// peer's fields). Nesting deeper than SPROTO_MAX_DEPTH is an error, so cyclic values and hostile
// messages end in pysproto.error rather than in a stack overflow.
// A schema object lives while any of its type objects does.
//
// The interpreter boot registers it before Py_Initialize:
//     PyImport_AppendInittab("pysproto", PyInit_pysproto);
#pragma once

typedef struct _object PyObject;

extern "C" PyObject* PyInit_pysproto(void);

// The module's error type ("pysproto.error"), created on first use; borrowed reference. Others
// raise sproto failures with it (for example "out of memory" while unpacking a server packet).
PyObject* PySproto_Error();

enum { SPROTO_MAX_DEPTH = 64 };
