# libgame_test(NAME SOURCES... [LIBS ...] [LABELS ...])
#   A GoogleTest executable; every TEST becomes a CTest test.
function(libgame_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES} ${T_UNPARSED_ARGUMENTS} ${CMAKE_SOURCE_DIR}/tests/support/LeakCheckFirst.cpp)
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  # The header-only helpers of tests/support (files, scratch folders, images) serve every test.
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
  target_compile_definitions(${name} PRIVATE LIBGAME_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
                                             LIBGAME_BINARY_DIR="${CMAKE_BINARY_DIR}")
  gtest_discover_tests(${name} WORKING_DIRECTORY ${CMAKE_BINARY_DIR} DISCOVERY_TIMEOUT 60
                       PROPERTIES LABELS "${T_LABELS}")
endfunction()

# libgame_script_test(NAME SCRIPT [ARGS ...] [LABELS ...] [GAMERUN ...])
#   A Python script run through the real boot by gamerun (`gamerun --quiet GAMERUN --script SCRIPT
#   ARGS`) as the CTest test NAME, which fails when the script exits non-zero. Runs in the build
#   dir, 60 s at most; nothing is registered while the tree has no gamerun.
function(libgame_script_test name script)
  cmake_parse_arguments(S "" "" "ARGS;LABELS;GAMERUN" ${ARGN})
  if(NOT TARGET gamerun)
    return()
  endif()
  add_test(NAME ${name} COMMAND $<TARGET_FILE:gamerun> --quiet ${S_GAMERUN} --script ${script} ${S_ARGS}
           WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
  set_tests_properties(${name} PROPERTIES TIMEOUT 60)
  if(S_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${S_LABELS}")
  endif()
endfunction()

# libgame_fuzz(NAME SOURCES... [LIBS ...] [SEEDS dir])
#   A fuzz target defining LLVMFuzzerTestOneInput. With LIBGAME_FUZZ (clang) it is a libFuzzer
#   binary; otherwise it links a small driver that runs every file given to it, and the seed
#   folder runs as a CTest test so the target never rots.
function(libgame_fuzz name)
  cmake_parse_arguments(F "" "SEEDS" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${F_SOURCES} ${F_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  set_property(GLOBAL APPEND PROPERTY LIBGAME_FUZZ_TARGETS "${name}\t${F_SEEDS}")
  set_property(GLOBAL APPEND PROPERTY LIBGAME_FUZZ_NAMES ${name})
  if(LIBGAME_FUZZ)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  else()
    target_sources(${name} PRIVATE ${CMAKE_SOURCE_DIR}/fuzz/driver.cpp)
    if(F_SEEDS)
      add_test(NAME fuzz_seeds.${name} COMMAND ${name} ${F_SEEDS})
      set_tests_properties(fuzz_seeds.${name} PROPERTIES LABELS fuzz)
    endif()
  endif()
endfunction()

# libgame_bench(NAME SOURCES... [LIBS ...])
#   A benchmark executable in build/bench; `make bench` runs them all. Never part of the tests.
function(libgame_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES} ${B_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${B_LIBS} Threads::Threads)
  # bench/support/BenchTimer.h: the one timer of every benchmark.
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/bench/support)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
  set_property(GLOBAL APPEND PROPERTY LIBGAME_BENCHES ${name})
endfunction()

# Adds every immediate subfolder of the current folder that has a CMakeLists.txt.
function(libgame_add_subfolders)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child ${children})
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# libgame_output_test(NAME REGEX regex COMMAND prog args...)
#   A test that passes when the command exits with status 0 and its output matches the regular
#   expression (CTest's PASS_REGULAR_EXPRESSION alone ignores the status).
function(libgame_output_test name)
  cmake_parse_arguments(O "" "REGEX" "COMMAND" ${ARGN})
  add_test(NAME ${name} COMMAND ${CMAKE_COMMAND} "-DCMD=${O_COMMAND}" "-DREGEX=${O_REGEX}"
           -P ${CMAKE_SOURCE_DIR}/cmake/RunAndMatch.cmake)
endfunction()

# libgame_script_pack(PKG DIR SCRIPTS files... COMMENT text)
#   Builds PKG, a Script.pkg, from the Python sources in DIR with `pkgtool scriptpack` (the pack
#   layer's builder), again when pkgtool or one of SCRIPTS changes. A target of the calling folder
#   that depends on PKG builds it.
function(libgame_script_pack pkg dir)
  cmake_parse_arguments(P "" "COMMENT" "SCRIPTS" ${ARGN})
  get_filename_component(_out_dir ${pkg} DIRECTORY)
  add_custom_command(OUTPUT ${pkg}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_out_dir}
    COMMAND $<TARGET_FILE:pkgtool> scriptpack ${pkg} ${dir}
    DEPENDS pkgtool ${P_SCRIPTS}
    COMMENT "${P_COMMENT}")
endfunction()
