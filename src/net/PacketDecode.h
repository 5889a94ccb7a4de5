// PacketDecode: server packets into script values, with the shared CPacketPop.
//
// Format lists (LuaUnpackMsgData): 1/2/4/8 read an unsigned byte, a short, an int or an unsigned
// 64-bit integer; 4.0 and 8.0 a float or a double; a string reads a length-prefixed byte string;
// [-1, item] reads an int count and that many items; other lists and tuples read one value per
// entry. Failure anywhere fails the whole value.
//
// Tagged values (LuaMarshalLoads): '0' None, 'T' 1, 'F' 0, 'c' signed byte, 'S' short, 'i' int,
// 'I' unsigned 64-bit, 'd' double, 's' byte string, '[' count and items, '{' key/value pairs up to
// the first pair that cannot be read.
//
// Byte strings come back as bytes. Call with the interpreter lock held (main thread). Nesting is
// bounded by the interpreter's recursion limit, so hostile data cannot exhaust the stack.
#pragma once
#include <cstdint>

#ifndef PY_SSIZE_T_CLEAN
#define PY_SSIZE_T_CLEAN
#endif
#include <Python.h>

// One value described by `format`, read with sharedPop(); null on failure (no exception left set).
PyObject* PyUnPack(PyObject* format);
// A list format read with sharedPop(); null on failure (no exception left set).
PyObject* UnPackWithFormatList(PyObject* list);
// One tagged value read with sharedPop(); null on failure (no exception left set).
PyObject* UnPackMarshalLoads();

// What the script methods do: None unless `format` is a list; None on any failure.
PyObject* UnpackMsgData(const uint8_t* data, int size, PyObject* format);
// The decoded value, or null with ValueError set for bad data.
PyObject* MarshalLoads(const uint8_t* data, int size);
