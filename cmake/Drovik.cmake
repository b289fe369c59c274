# Shared build rules: warnings, bit-exact floating point, sanitizers, and the helpers that
# turn a folder into a library, its tests, its fuzzers and its benchmarks.

set(DROVIK_COMMON_FLAGS -Wall -Wextra -Wno-unused-parameter -ffp-contract=off -fno-fast-math
    -fno-omit-frame-pointer -g)
if(DROVIK_SANITIZE)
  # Sanitized builds are optimised a little: -O0 with sanitizers makes the tests crawl.
  list(APPEND DROVIK_COMMON_FLAGS -O1)
endif()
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

# drovik_library(<target> [DEPS targets...])
# Every .cpp file of the current folder (not its subfolders) except main.cpp.
function(drovik_library target)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC ${ARG_DEPS} Threads::Threads ${CMAKE_DL_LIBS})
endfunction()

# drovik_tests(<library> [DEPS targets...] [TSAN])
# Called from tests/<folder>/CMakeLists.txt. Every *_test.cpp becomes part of one test program
# <library>_tests; files named *_tsan_test.cpp are the threaded tests, which alone are built in
# the ThreadSanitizer build. fuzz_*.cpp are fuzz targets (see drovik_fuzzers), bench_*.cpp
# benchmarks (built, never run by CTest).
function(drovik_tests library)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  file(GLOB tsan_tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_tsan_test.cpp)
  if(DROVIK_SANITIZE STREQUAL "thread")
    set(tests ${tsan_tests})
  endif()
  if(tests)
    set(exe ${library}_tests)
    add_executable(${exe} ${tests})
    set_target_properties(${exe} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    target_link_libraries(${exe} PRIVATE ${library} ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
    target_compile_definitions(${exe} PRIVATE
      DROVIK_SOURCE_DIR="${CMAKE_SOURCE_DIR}" DROVIK_BINARY_DIR="${CMAKE_BINARY_DIR}")
    gtest_discover_tests(${exe} DISCOVERY_MODE PRE_TEST
      WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
      PROPERTIES ENVIRONMENT "DROVIK_BIN_DIR=${CMAKE_BINARY_DIR}/bin;DROVIK_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
  endif()
  if(DROVIK_SANITIZE STREQUAL "thread")
    return()
  endif()

  file(GLOB fuzzers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_*.cpp)
  foreach(src IN LISTS fuzzers)
    get_filename_component(name ${src} NAME_WE)
    if(DROVIK_FUZZ)
      add_executable(${name} ${src})
      target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    else()
      # Without libFuzzer the target replays its corpus and a set of generated inputs.
      add_executable(${name} ${src} ${CMAKE_SOURCE_DIR}/tests/fuzz_replay_main.cpp)
      add_test(NAME ${name}.replay COMMAND ${name} ${CMAKE_CURRENT_SOURCE_DIR}/corpus/${name})
    endif()
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
    target_link_libraries(${name} PRIVATE ${library} ${ARG_DEPS})
  endforeach()
  if(DROVIK_FUZZ)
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
