cmake_minimum_required(VERSION 3.20)
# cmake -DLIBRARY=libgame.so -DNM=nm -DEXPORTS=libgame.map -P CheckExports.cmake
# Fails unless the library's defined dynamic symbols are exactly the `global:` names of the
# version script: a symbol that leaks out (a missing hidden visibility) or one that went missing
# (the host could no longer load the library) both fail.
file(READ ${EXPORTS} _map)
string(REGEX REPLACE "/\\*.*\\*/" "" _map "${_map}")
string(REGEX MATCH "global:([^}]*)local:" _globals "${_map}")
string(REGEX MATCHALL "[A-Za-z_][A-Za-z0-9_]*" _want "${CMAKE_MATCH_1}")
list(SORT _want)

execute_process(COMMAND ${NM} -D --defined-only --format=posix ${LIBRARY}
                OUTPUT_VARIABLE _out RESULT_VARIABLE _rc)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${LIBRARY}")
endif()
string(REPLACE "\n" ";" _lines "${_out}")
set(_have)
foreach(_l ${_lines})
  if(_l MATCHES "^([^ ]+) ")
    list(APPEND _have ${CMAKE_MATCH_1})
  endif()
endforeach()
list(SORT _have)

if(NOT _have STREQUAL _want)
  set(_extra ${_have})
  list(REMOVE_ITEM _extra ${_want})
  set(_missing ${_want})
  if(_have)
    list(REMOVE_ITEM _missing ${_have})
  endif()
  list(LENGTH _extra _n)
  message(FATAL_ERROR "libgame.so exports differ from ${EXPORTS}\n  missing: ${_missing}\n  extra (${_n}): ${_extra}")
endif()
list(LENGTH _have _n)
message(STATUS "libgame.so exports ${_n} symbols: ${_have}")
