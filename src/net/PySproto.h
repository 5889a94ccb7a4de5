// PySproto: the interpreter module `pysproto` (sproto's packing functions).
//
//   pysproto.sproto_pack(data: bytes) -> bytes      zero-pack
//   pysproto.sproto_unpack(data: bytes) -> bytes    expand; malformed input raises pysproto.error
//
// The interpreter boot registers it before Py_Initialize:
//     PyImport_AppendInittab("pysproto", PyInit_pysproto);
#pragma once

typedef struct _object PyObject;

extern "C" PyObject* PyInit_pysproto(void);

// The module's error type ("pysproto.error"), created on first use; borrowed reference. Others
// raise sproto failures with it (for example "out of memory" while unpacking a server packet).
PyObject* PySproto_Error();
