# Shared build rules: warnings, bit-exact floating point, sanitizers, and the helpers that
# turn a folder into a library, its tests, its fuzzers and its benchmarks.
#
# Build speed (the test command compiles two sanitizer trees from scratch on CI):
# - sanitizer trees keep only line tables as debug information (crash reports and the profiler read
#   the dynamic symbol table; sanitizer reports need file and line only);
# - libraries and test programs compile against precompiled headers (drovik_use_pch);
# - every fuzz target links one replay driver library instead of compiling the driver again;
# - lld links when it is installed.

# Debug information: full for plain debug builds; line tables with the functions' names (-g1) for
# release builds (what a crash report's addresses need, read by addr2line; full information took
# g++ at -O3 nearly twice as long, and the test command builds the release client from nothing on
# CI) and for sanitizer trees.
if(DROVIK_SANITIZE OR DROVIK_FUZZ)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    set(drovik_debug_default -gline-tables-only)
  else()
    set(drovik_debug_default -g1)
  endif()
  # The build type's own -g would override the reduced level.
  foreach(lang C CXX)
    string(REGEX REPLACE "(^| )-g( |$)" " " CMAKE_${lang}_FLAGS_DEBUG "${CMAKE_${lang}_FLAGS_DEBUG}")
  endforeach()
elseif(CMAKE_BUILD_TYPE MATCHES "^(Release|MinSizeRel)$")
  set(drovik_debug_default -g1)
else()
  set(drovik_debug_default -g)
endif()
set(DROVIK_DEBUG_INFO "${drovik_debug_default}" CACHE STRING "debug-information flag of every compile")
option(DROVIK_PCH "Compile against precompiled headers" ON)
if(DROVIK_PCH AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  # Without a timestamp inside, a rebuilt precompiled header with the same content leaves the
  # compiles that use it cacheable by ccache.
  add_compile_options("SHELL:-Xclang -fno-pch-timestamp")
endif()

set(DROVIK_COMMON_FLAGS -Wall -Wextra -Wno-unused-parameter -ffp-contract=off -fno-fast-math
    -fno-omit-frame-pointer ${DROVIK_DEBUG_INFO})
# The AddressSanitizer tree, which runs every test, is optimised a little: -O0 with the sanitizer
# makes its tests crawl. The ThreadSanitizer tree runs only the threaded tests (20 s of processor
# time at -O1, 30 s at -O0, against about 740 s of compiling from nothing at -O1): its code compiles
# at -O0 (a quarter less compile time), but the libraries in DROVIK_TSAN_OPTIMISED, whose tests
# spend their time in the library's own loops (the terrain generator and the meshers: two and a
# half times as slow at -O0), stay at -O1 with a precompiled header of their own.
if(DROVIK_SANITIZE STREQUAL "thread")
  list(APPEND DROVIK_COMMON_FLAGS -O0)
elseif(DROVIK_SANITIZE)
  list(APPEND DROVIK_COMMON_FLAGS -O1)
endif()
set(DROVIK_TSAN_OPTIMISED drovik_worldgen drovik_render_world drovik_render_lod drovik_render_blocks)
if(DROVIK_SANITIZE STREQUAL "address")
  list(APPEND DROVIK_COMMON_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(DROVIK_SANITIZE STREQUAL "thread")
  list(APPEND DROVIK_COMMON_FLAGS -fsanitize=thread)
  add_link_options(-fsanitize=thread)
endif()
if(DROVIK_FUZZ)
  list(APPEND DROVIK_COMMON_FLAGS -fsanitize=fuzzer-no-link,address,undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
add_compile_options(${DROVIK_COMMON_FLAGS})
# Symbols for crash reports and the sampling profiler.
add_link_options(-rdynamic)

# lld links the large sanitizer programs several times faster than ld.bfd.
find_program(DROVIK_LLD ld.lld)
if(DROVIK_LLD)
  include(CheckLinkerFlag)
  check_linker_flag(CXX -fuse-ld=lld DROVIK_HAVE_LLD)
  if(DROVIK_HAVE_LLD)
    add_link_options(-fuse-ld=lld)
  endif()
endif()

# Precompiled headers. Libraries share one of the standard library's headers; test programs and
# fuzz targets one with GoogleTest and gmock as well. Each is built once per tree by a small
# target of its own and reused by every target with the same flags. A source file still includes
# what it uses: the build without DROVIK_PCH checks that.
set(DROVIK_PCH_STD
  <algorithm> <array> <atomic> <cmath> <cstddef> <cstdint> <cstdio> <cstdlib> <cstring> <filesystem>
  <functional> <map> <memory> <mutex> <optional> <set> <string> <string_view> <unordered_map>
  <utility> <vector>)
set(DROVIK_PCH_TEST ${DROVIK_PCH_STD} <fstream> <sstream> <thread> <gtest/gtest.h> <gmock/gmock.h>)

# drovik_test_code_flags(<target>): in the sanitizer trees the test programs' own code is compiled
# without optimisation (still instrumented): at -O1 the optimiser triples the compile time of the
# large test functions, while the code under test, in the libraries, stays at -O1.
function(drovik_test_code_flags target)
  if(DROVIK_SANITIZE)
    target_compile_options(${target} PRIVATE -O0)
  endif()
endfunction()

# drovik_link_libraries_first(<test program>): the linker keeps the first copy it
# meets of an inline function or template instance (nlohmann json's lexer, a vector's growth),
# and a program's own objects and the test-support libraries (drovik_test_support) come before
# the members of the libraries they pull in. In the sanitizer trees the test code is compiled at
# -O0, so the code under test would run the test's unoptimised copies of everything both
# instantiate: loading the kit's block tables took two and a half times as long, and the client
# runs' tests parsed the block tables with the python stand-in server's copy of the lexer. Every
# static library of ours the program links, directly or through another one, is therefore linked
# whole before the program's objects (their copies win); they stay in the usual place too. The
# libraries are gathered when the configuration ends, once every target exists.
function(drovik_link_libraries_first target)
  if(DROVIK_SANITIZE)
    set_property(GLOBAL APPEND PROPERTY DROVIK_LINKED_FIRST ${target})
  endif()
endfunction()

# The optimised static libraries of ours among <libraries> and everything they link, in the
# order met, into <out>.
function(drovik_optimised_closure out)
  set(seen "")
  set(result "")
  set(pending ${ARGN})
  while(pending)
    list(POP_FRONT pending lib)
    if(lib MATCHES "^\\$<LINK_ONLY:(.*)>$")
      set(lib ${CMAKE_MATCH_1})
    endif()
    if(NOT lib MATCHES "^drovik_" OR NOT TARGET ${lib})
      continue()
    endif()
    get_target_property(aliased ${lib} ALIASED_TARGET)
    if(aliased)
      set(lib ${aliased})
    endif()
    if(lib IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${lib})
    get_target_property(type ${lib} TYPE)
    get_target_property(support ${lib} DROVIK_TEST_SUPPORT)
    if(type STREQUAL "STATIC_LIBRARY" AND NOT support)
      list(APPEND result ${lib})
    endif()
    foreach(property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
      get_target_property(deps ${lib} ${property})
      if(deps)
        list(APPEND pending ${deps})
      endif()
    endforeach()
  endwhile()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# At the end of the top folder's configuration: the libraries each program links by then (a
# folder's CMakeLists may add some after drovik_tests).
function(drovik_finish_links_first)
  get_property(targets GLOBAL PROPERTY DROVIK_LINKED_FIRST)
  foreach(target IN LISTS targets)
    get_target_property(linked ${target} LINK_LIBRARIES)
    if(NOT linked)
      set(linked "")
    endif()
    drovik_optimised_closure(libraries ${linked})
    foreach(lib IN LISTS libraries)
      target_link_options(${target} PRIVATE "LINKER:--whole-archive,$<TARGET_FILE:${lib}>,--no-whole-archive")
    endforeach()
  endforeach()
endfunction()
cmake_language(DEFER CALL drovik_finish_links_first)

# drovik_test_program_code(<program>): a test program's (or fuzz replay's) own code: without
# optimisation in the sanitizer trees, against the test programs' precompiled header, with our
# libraries linked first.
function(drovik_test_program_code target)
  drovik_test_code_flags(${target})
  drovik_link_libraries_first(${target})
  drovik_use_pch(${target} TEST)
endfunction()

# drovik_test_support(<library>): a static library of the tests that drives a test rather than
# doing its work (the stand-in servers' C++ sides, the command tests' context, the test programs'
# main). In the sanitizer trees it compiles as test code does (-O0, as position independent
# executable code, against the test programs' precompiled header: less than half the compile time)
# and is not linked whole before a program's objects, so the libraries' optimised copies of what
# both instantiate still win. Elsewhere it is a library like any other. The test data kit and the
# meshers' scenes stay optimised libraries: the tests spend their time in them (at -O0 the
# section mesher's tests took a third more processor time, the data tests a tenth).
function(drovik_test_support target)
  if(NOT DROVIK_SANITIZE)
    drovik_use_pch(${target} LIBRARY)
    return()
  endif()
  set_target_properties(${target} PROPERTIES DROVIK_TEST_SUPPORT ON POSITION_INDEPENDENT_CODE OFF)
  target_compile_options(${target} PRIVATE -fPIE)
  drovik_test_code_flags(${target})
  drovik_use_pch(${target} TEST)
endfunction()

# drovik_use_pch(<target> LIBRARY|OPTIMISED_LIBRARY|TEST); OPTIMISED_LIBRARY is the header of
# the ThreadSanitizer tree's libraries at -O1 (a header and its user must agree on -O).
function(drovik_use_pch target kind)
  if(NOT DROVIK_PCH)
    return()
  endif()
  if(kind MATCHES "^(OPTIMISED_)?LIBRARY$")
    set(stem library)
    if(kind STREQUAL "OPTIMISED_LIBRARY")
      set(stem library_optimised)
    endif()
    set(pch drovik_pch_${stem})
    if(NOT TARGET ${pch})
      file(WRITE ${CMAKE_BINARY_DIR}/pch/${stem}.cpp "// precompiled header of the libraries\n")
      add_library(${pch} STATIC ${CMAKE_BINARY_DIR}/pch/${stem}.cpp)
      if(kind STREQUAL "OPTIMISED_LIBRARY")
        target_compile_options(${pch} PRIVATE -O1)
      endif()
      target_precompile_headers(${pch} PRIVATE ${DROVIK_PCH_STD})
    endif()
    target_precompile_headers(${target} REUSE_FROM ${pch})
  else()
    if(NOT TARGET drovik_pch_test)
      file(WRITE ${CMAKE_BINARY_DIR}/pch/test.cpp "// precompiled header of the test programs\nint main() { return 0; }\n")
      add_executable(drovik_pch_test ${CMAKE_BINARY_DIR}/pch/test.cpp)
      set_target_properties(drovik_pch_test PROPERTIES EXCLUDE_FROM_ALL ON)
      target_link_libraries(drovik_pch_test PRIVATE GTest::gtest GTest::gmock)
      target_compile_definitions(drovik_pch_test PRIVATE
        DROVIK_SOURCE_DIR="${CMAKE_SOURCE_DIR}" DROVIK_BINARY_DIR="${CMAKE_BINARY_DIR}")
      target_include_directories(drovik_pch_test PRIVATE ${CMAKE_SOURCE_DIR})
      target_precompile_headers(drovik_pch_test PRIVATE ${DROVIK_PCH_TEST})
      drovik_test_code_flags(drovik_pch_test)
    endif()
    target_precompile_headers(${target} REUSE_FROM drovik_pch_test)
  endif()
endfunction()

# Unity batches. In the sanitizer trees (which the test command builds from scratch) the sources
# of a library or test program are compiled a few at a time as one translation unit, so that the
# precompiled header is loaded, and the templates the files share are compiled, once per batch
# instead of once per file. nlohmann json gains most: its parser and printer are instantiated
# once for all the files of a batch that use them. A batch takes consecutive files (in name
# order) while their estimated cost stays within DROVIK_UNITY_BUDGET: a file costs its size in
# bytes, and a batch 30000 more once one of its files includes nlohmann json; a file over the
# budget on its own is compiled alone. That keeps every batch well under 20 s. The files of a
# batch see each other's file-local names: a name in an anonymous namespace, or a static one,
# must be unique within its library or test program, or the file is listed in
# cmake/UnityAlone.cmake and compiled alone. Optimised trees compile file by file unless
# DROVIK_UNITY is set.
if(DROVIK_SANITIZE)
  set(drovik_unity_default ON)
else()
  set(drovik_unity_default OFF)
endif()
option(DROVIK_UNITY "Compile libraries and test programs in unity batches" ${drovik_unity_default})
# The estimated cost (bytes of source) and the number of files of one batch at most; -D on the
# command line changes them.
if(NOT DEFINED DROVIK_UNITY_BUDGET)
  set(DROVIK_UNITY_BUDGET 60000)
endif()
if(NOT DEFINED DROVIK_UNITY_FILES)
  set(DROVIK_UNITY_FILES 8)
endif()
set(drovik_unity_json_cost 30000)
include(${CMAKE_CURRENT_LIST_DIR}/UnityAlone.cmake)

# drovik_unity(<target> [BUDGET <cost>]): compiles the target's sources in unity batches (when
# DROVIK_UNITY is on). BUDGET lowers the batch budget of a target whose files cost more than their
# size says (the test data kit's JSON literals).
function(drovik_unity target)
  if(NOT DROVIK_UNITY)
    return()
  endif()
  cmake_parse_arguments(ARG "" "BUDGET" "" ${ARGN})
  set(budget ${DROVIK_UNITY_BUDGET})
  if(ARG_BUDGET AND ARG_BUDGET LESS budget)
    set(budget ${ARG_BUDGET})
  endif()
  get_target_property(sources ${target} SOURCES)
  set(batch 0)
  set(cost 0)
  set(files 0)
  set(batch_json OFF)
  foreach(src IN LISTS sources)
    if(NOT src MATCHES "\\.cpp$")
      continue()
    endif()
    if(NOT IS_ABSOLUTE ${src})
      set(src ${CMAKE_CURRENT_SOURCE_DIR}/${src})
    endif()
    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${src})
    file(SIZE ${src} size)
    file(STRINGS ${src} json REGEX "^#include <nlohmann/json")
    set(alone ${size})
    if(json)
      math(EXPR alone "${size} + ${drovik_unity_json_cost}")
    endif()
    if(rel IN_LIST DROVIK_UNITY_ALONE OR alone GREATER budget)
      continue()
    endif()
    set(added ${size})
    if(json AND NOT batch_json)
      set(added ${alone})
    endif()
    math(EXPR total "${cost} + ${added}")
    if(files GREATER_EQUAL DROVIK_UNITY_FILES OR total GREATER budget)
      math(EXPR batch "${batch} + 1")
      set(total ${alone})
      set(files 0)
      set(batch_json OFF)
    endif()
    if(json)
      set(batch_json ON)
    endif()
    set_source_files_properties(${src} TARGET_DIRECTORY ${target} PROPERTIES UNITY_GROUP ${target}_${batch})
    set(cost ${total})
    math(EXPR files "${files} + 1")
  endforeach()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
endfunction()

# drovik_library(<target> [DEPS targets...])
# Every .cpp file of the current folder (not its subfolders) except main.cpp.
function(drovik_library target)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC ${ARG_DEPS} Threads::Threads ${CMAKE_DL_LIBS})
  if(DROVIK_SANITIZE STREQUAL "thread" AND target IN_LIST DROVIK_TSAN_OPTIMISED)
    target_compile_options(${target} PRIVATE -O1)
    drovik_use_pch(${target} OPTIMISED_LIBRARY)
  else()
    drovik_use_pch(${target} LIBRARY)
  endif()
  drovik_unity(${target})
endfunction()

# The tests start python3 about 500 times a run (the independent PNG reader, the stand-in servers,
# the save readers), so its start matters. They use the system's interpreter, the one tools/setup
# installs with the packages they import (python3-cryptography), when it is there: an interpreter
# of a version manager earlier on the PATH took 0.25 processor-seconds a start here (its site
# packages import certifi), the system's 0.03. Otherwise the first python3 on the PATH, without a
# version manager's shim in front of it (pyenv's costs more than a second of a start). The one
# chosen is linked into <build>/test-path, which every test finds first on its PATH
# (DROVIK_TEST_PATH_CHANGE).
set(DROVIK_TEST_PATH_CHANGE "")
find_program(DROVIK_PYTHON3 python3 PATHS /usr/bin NO_DEFAULT_PATH)
if(NOT DROVIK_PYTHON3)
  find_program(DROVIK_PYTHON3 python3)
endif()
if(DROVIK_PYTHON3)
  execute_process(COMMAND ${DROVIK_PYTHON3} -c "import os, sys; print(os.path.realpath(sys.executable))"
    OUTPUT_VARIABLE drovik_real_python OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE drovik_python_status)
  if(drovik_python_status EQUAL 0 AND EXISTS "${drovik_real_python}")
    file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/test-path)
    file(CREATE_LINK ${drovik_real_python} ${CMAKE_BINARY_DIR}/test-path/python3 SYMBOLIC)
    set(DROVIK_TEST_PATH_CHANGE "PATH=path_list_prepend:${CMAKE_BINARY_DIR}/test-path")
  endif()
endif()

# The demo asset tree the build makes for the tests (tools/demo), which copy it for each run.
set(DROVIK_TEST_DEMO ${CMAKE_BINARY_DIR}/test-demo)

# The X server wrapper of the test entries that need a display of their own.
find_program(DROVIK_XVFB_RUN xvfb-run)

# The ThreadSanitizer tree's entries are named "tsan.<entry>", so that tools/test can run them in
# one CTest run with the AddressSanitizer tree's, and start under `setarch -R`: this runtime needs
# the classic address-space layout on kernels with a high mmap entropy.
set(DROVIK_TEST_PREFIX "")
set(DROVIK_TEST_LAUNCHER "")
if(DROVIK_SANITIZE STREQUAL "thread")
  set(DROVIK_TEST_PREFIX "tsan.")
  find_program(DROVIK_SETARCH setarch REQUIRED)
  set(DROVIK_TEST_LAUNCHER ${DROVIK_SETARCH} ${CMAKE_SYSTEM_PROCESSOR} -R)
endif()

# drovik_fuzz_program(<out variable> <fuzz target>): the program that holds a fuzz target of a
# folder already given to drovik_tests (the target itself in libFuzzer builds, the folder's
# replay program otherwise), or "" where no program holds it (the ThreadSanitizer tree). A
# folder's CMakeLists adds a target's extra libraries, definitions and dependencies to it.
function(drovik_fuzz_program out name)
  get_property(program GLOBAL PROPERTY DROVIK_FUZZ_PROGRAM_${name})
  set(${out} "${program}" PARENT_SCOPE)
endfunction()

# drovik_tests(<library> [DEPS targets...])
# Called from tests/<folder>/CMakeLists.txt. Every *_test.cpp becomes part of one test program
# <library>_tests; files named *_tsan_test.cpp are the threaded tests, which alone are built in
# the ThreadSanitizer build. fuzz_*.cpp are fuzz targets (see drovik_fuzzers), bench_*.cpp
# benchmarks (built in trees without sanitizers, never run by CTest).
#
# CTest runs a test program as a few shards (GoogleTest's GTEST_TOTAL_SHARDS), each one process
# running its share of the tests one after another: a process per test would spend more time
# starting sanitized programs than testing. Each shard writes its results as JSON into
# <build>/test-results, which tools/test sums up. DROVIK_TEST_PER_CASE=ON registers every test
# case on its own instead (slower, finer-grained ctest output).
option(DROVIK_TEST_PER_CASE "One CTest entry per GoogleTest case instead of shards" OFF)
set(DROVIK_TEST_MAX_SHARDS 8 CACHE STRING "Most shards a test program is split into")
# CTest's slots are quarters of a core: an entry takes as many (its PROCESSORS) as the share of a
# core it keeps busy while it runs, so that `ctest -j <4 x cores>` keeps every core busy without
# running more work than there are cores. Most entries compute all the time and take a whole core;
# the scripted client runs and the launcher's pages mostly wait for frames, windows, child
# programs and the clock, and take less (drovik_tests' LOAD). tools/test gives CTest four slots a
# core; a plain `ctest -j N` runs N/4 entries that compute, or more of those that wait.
set(DROVIK_TEST_SLOTS_PER_CORE 4)
# drovik_test_slots(<out> <percent of a core>): the slots for that share, rounded, at least one
# and at most a core's: CTest starts whatever fits in the free slots, so an entry wanting more
# than a core would wait behind the small ones until the pool ran dry. In the ThreadSanitizer tree
# every entry takes a core: its instrumented code computes where the other trees' entries wait.
function(drovik_test_slots out percent)
  math(EXPR slots "(${percent} * ${DROVIK_TEST_SLOTS_PER_CORE} + 50) / 100")
  if(slots LESS 1)
    set(slots 1)
  endif()
  if(slots GREATER DROVIK_TEST_SLOTS_PER_CORE OR DROVIK_SANITIZE STREQUAL "thread")
    set(slots ${DROVIK_TEST_SLOTS_PER_CORE})
  endif()
  set(${out} ${slots} PARENT_SCOPE)
endfunction()
# drovik_test_load(<test> <percent of a core>): the entry's PROCESSORS for that share.
function(drovik_test_load test percent)
  drovik_test_slots(slots ${percent})
  set_tests_properties(${test} PROPERTIES PROCESSORS ${slots})
endfunction()
# drovik_tests(<library> [DEPS <libraries...>] [ALONE <gtest pattern> [ALONE_COST <seconds>]]
# [COST <seconds>]): the library's test program, one CTest entry per shard. ALONE names cases that cannot share a display
# with other tests (they type through XTEST into the focused window, which a window shown by
# another test takes): they leave the shards for the entry <program>.alone, which runs on an X
# server of its own (xvfb-run picks a free display number), beside the other entries. Without
# xvfb-run the entry shares the test display and runs by itself (RUN_SERIAL), leaving cores idle.
# COST is a shard's usual time: a parallel run with no timings of its own (a fresh clone) starts
# the costliest entries first, so that no long shard is left running alone at the end; the alone
# entry costs what its cases usually take (ALONE_COST). LOAD is the percent of a core a shard keeps
# busy while it runs (default 100; ALONE_LOAD the alone entry's), which gives it its CTest slots
# (drovik_test_load).
function(drovik_tests library)
  cmake_parse_arguments(ARG "" "ALONE;ALONE_COST;ALONE_LOAD;COST;LOAD" "DEPS" ${ARGN})
  if(NOT ARG_LOAD)
    set(ARG_LOAD 100)
  endif()
  if(NOT ARG_ALONE_LOAD)
    set(ARG_ALONE_LOAD 100)
  endif()
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  file(GLOB tsan_tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_tsan_test.cpp)
  if(DROVIK_SANITIZE STREQUAL "thread")
    set(tests ${tsan_tests})
  endif()
  if(tests)
    set(exe ${library}_tests)
    add_executable(${exe} ${tests})
    set_target_properties(${exe} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    target_link_libraries(${exe} PRIVATE ${library} ${ARG_DEPS} drovik_test_main GTest::gtest GTest::gmock)
    target_compile_definitions(${exe} PRIVATE
      DROVIK_SOURCE_DIR="${CMAKE_SOURCE_DIR}" DROVIK_BINARY_DIR="${CMAKE_BINARY_DIR}")
    drovik_test_program_code(${exe})
    drovik_unity(${exe})
    set_property(GLOBAL APPEND PROPERTY DROVIK_TEST_PROGRAMS ${exe})
    set(env "DROVIK_BIN_DIR=${CMAKE_BINARY_DIR}/bin;DROVIK_SOURCE_DIR=${CMAKE_SOURCE_DIR};DROVIK_MODAPI_JAR=${CMAKE_BINARY_DIR}/bin/modapi/drovik-modapi.jar")
    if(DROVIK_TEST_PER_CASE)
      drovik_test_slots(slots ${ARG_LOAD})
      if(DROVIK_TEST_LAUNCHER)
        # gtest_discover_tests starts the program through it, to list the cases and to run them.
        set_target_properties(${exe} PROPERTIES CROSSCOMPILING_EMULATOR "${DROVIK_TEST_LAUNCHER}")
      endif()
      gtest_discover_tests(${exe} DISCOVERY_MODE PRE_TEST TEST_PREFIX "${DROVIK_TEST_PREFIX}"
        WORKING_DIRECTORY ${CMAKE_BINARY_DIR} PROPERTIES ENVIRONMENT "${env}"
        ENVIRONMENT_MODIFICATION "${DROVIK_TEST_PATH_CHANGE}" PROCESSORS ${slots})
    else()
      # One shard per test file, at most DROVIK_TEST_MAX_SHARDS.
      list(LENGTH tests shards)
      if(shards GREATER DROVIK_TEST_MAX_SHARDS)
        set(shards ${DROVIK_TEST_MAX_SHARDS})
      endif()
      math(EXPR last "${shards} - 1")
      # The shards' filter stands in for the one tools/test gives every program, which leaves
      # out the release client's cases; the ALONE cases go too.
      set(shard_filter "")
      if(ARG_ALONE AND NOT DROVIK_SANITIZE STREQUAL "thread")
        set(shard_filter ";GTEST_FILTER=-ReleaseClient.*:${ARG_ALONE}")
        set(name ${exe}.alone)
        set(alone_command $<TARGET_FILE:${exe}> --gtest_filter=${ARG_ALONE}
            --gtest_output=json:${CMAKE_BINARY_DIR}/test-results/${name}.json)
        if(DROVIK_XVFB_RUN)
          add_test(NAME ${name} COMMAND ${DROVIK_XVFB_RUN} -a -s "-screen 0 1280x1024x24"
                   ${alone_command})
        else()
          add_test(NAME ${name} COMMAND ${alone_command})
          set_tests_properties(${name} PROPERTIES RUN_SERIAL TRUE)
        endif()
        set_tests_properties(${name} PROPERTIES WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
          ENVIRONMENT "${env}" ENVIRONMENT_MODIFICATION "${DROVIK_TEST_PATH_CHANGE}")
        if(ARG_ALONE_COST)
          set_tests_properties(${name} PROPERTIES COST ${ARG_ALONE_COST})
        endif()
        drovik_test_load(${name} ${ARG_ALONE_LOAD})
      endif()
      foreach(i RANGE ${last})
        set(name ${DROVIK_TEST_PREFIX}${exe}.shard${i})
        add_test(NAME ${name} COMMAND ${DROVIK_TEST_LAUNCHER} $<TARGET_FILE:${exe}>
                 --gtest_output=json:${CMAKE_BINARY_DIR}/test-results/${name}.json)
        set_tests_properties(${name} PROPERTIES WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
          ENVIRONMENT "${env};GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${i}${shard_filter}"
          ENVIRONMENT_MODIFICATION "${DROVIK_TEST_PATH_CHANGE}")
        if(ARG_COST)
          set_tests_properties(${name} PROPERTIES COST ${ARG_COST})
        endif()
        drovik_test_load(${name} ${ARG_LOAD})
      endforeach()
    endif()
  endif()
  if(DROVIK_SANITIZE STREQUAL "thread")
    return()
  endif()

  file(GLOB fuzzers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_*.cpp)
  if(DROVIK_FUZZ)
    # libFuzzer builds (tools/fuzz): one program per target.
    foreach(src IN LISTS fuzzers)
      get_filename_component(name ${src} NAME_WE)
      add_executable(${name} ${src})
      target_link_options(${name} PRIVATE -fsanitize=fuzzer)
      set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
      target_link_libraries(${name} PRIVATE ${library} ${ARG_DEPS})
      set_property(GLOBAL PROPERTY DROVIK_FUZZ_PROGRAM_${name} ${name})
    endforeach()
  elseif(fuzzers)
    # Without libFuzzer the folder's targets replay their corpora and a set of generated inputs,
    # all from one program, fuzz_replay_<library> (one link instead of one per target): each
    # target's entry point is renamed as it is compiled and named in the program's table.
    set(program fuzz_replay_${library})
    set(declarations "")
    set(entries "")
    foreach(src IN LISTS fuzzers)
      get_filename_component(name ${src} NAME_WE)
      set_source_files_properties(${src} PROPERTIES COMPILE_DEFINITIONS LLVMFuzzerTestOneInput=drovik_replay_${name})
      string(APPEND declarations "extern \"C\" int drovik_replay_${name}(const uint8_t* data, size_t size);\n")
      string(APPEND entries "    {\"${name}\", drovik_replay_${name}},\n")
      # Seeds made by the build (fuzz-seeds/<name>, when a folder's CMakeLists makes them) are
      # replayed beside the checked-in corpus.
      add_test(NAME ${name}.replay COMMAND ${program} ${name} ${CMAKE_CURRENT_SOURCE_DIR}/corpus/${name}
               ${CMAKE_BINARY_DIR}/fuzz-seeds/${name})
      drovik_test_load(${name}.replay 100)
      set_property(GLOBAL PROPERTY DROVIK_FUZZ_PROGRAM_${name} ${program})
    endforeach()
    set(table ${CMAKE_CURRENT_BINARY_DIR}/${program}_targets.cpp)
    file(CONFIGURE OUTPUT ${table} CONTENT "// Written by the build: the fuzz targets of ${program}.
#include \"tests/fuzz_replay.h\"

${declarations}
namespace drovik::fuzzreplay {

const Target kTargets[] = {
${entries}};
const size_t kTargetCount = sizeof(kTargets) / sizeof(kTargets[0]);

}  // namespace drovik::fuzzreplay
")
    add_executable(${program} ${fuzzers} ${table})
    target_link_libraries(${program} PRIVATE drovik_fuzz_replay ${library} ${ARG_DEPS})
    target_include_directories(${program} PRIVATE ${CMAKE_SOURCE_DIR})
    # A target only feeds its input to the library, so it is compiled as a test program's code is:
    # two fifths of the compile time at -O1, the replays as fast.
    drovik_test_program_code(${program})
    set_target_properties(${program} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  endif()
  # Benchmarks are built in optimised trees only: their figures mean nothing under a sanitizer,
  # and the sanitizer trees are what the test command compiles from scratch.
  if(DROVIK_FUZZ OR DROVIK_SANITIZE)
    return()
  endif()

  file(GLOB benches CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/bench_*.cpp)
  foreach(src IN LISTS benches)
    get_filename_component(name ${src} NAME_WE)
    add_executable(${name} ${src})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
    target_link_libraries(${name} PRIVATE ${library} ${ARG_DEPS})
    target_compile_definitions(${name} PRIVATE DROVIK_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  endforeach()
endfunction()

# drovik_bit_exact(<target>)
# Libraries whose results must reproduce bit for bit (world generation): strict IEEE arithmetic
# (no fast-math, no fused multiply-add contraction), -O2 in optimised builds, and no flags that
# tune for the building machine. Configuring fails when the global flags would break that.
function(drovik_bit_exact target)
  string(TOUPPER "${CMAKE_BUILD_TYPE}" type)
  get_directory_property(options COMPILE_OPTIONS)
  set(all_flags "${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${type}} ${options}")
  foreach(bad -ffast-math -Ofast -march=native -ffp-contract=fast -ffp-contract=on
              -funsafe-math-optimizations -fassociative-math -freciprocal-math)
    string(FIND "${all_flags}" "${bad}" at)
    if(NOT at EQUAL -1)
      message(FATAL_ERROR "${target} must reproduce its results exactly; remove ${bad} from the compiler flags.")
    endif()
  endforeach()
  target_compile_options(${target} PRIVATE -fno-fast-math -ffp-contract=off)
  if(NOT DROVIK_SANITIZE AND type MATCHES "^(RELEASE|RELWITHDEBINFO)$")
    target_compile_options(${target} PRIVATE -O2)
  endif()
endfunction()
