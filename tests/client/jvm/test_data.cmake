# The interpreter's test data, shared by the test programs of client/jvm/vm, natives and host:
# the Java programs and test mods compiled by javac, the mod API mismatch jar and the image files.
# Each of the three folders includes this file; the first one makes the targets, and
# drovik_jvm_test_data() gives a folder's programs the data and its paths.
include_guard(GLOBAL)
set(jvm_data ${CMAKE_CURRENT_LIST_DIR})

# The interpreter's Java test programs: compiled by javac, run by java for their expected output,
# disassembled by javap for the class-file oracle.
drovik_java_classes(jvm_test_classes SOURCES ${jvm_data}/java ORACLES jvmtest.Main jvmtest.Hashes DISASSEMBLE)

# The execution loop's programs: one jar for both machines. jvmexec.All runs the differential
# programs under java for their expected text; the benchmark runs jvmexec.bench.* on both.
drovik_java_classes(jvm_programs SOURCES ${jvm_data}/programs ORACLES jvmexec.All)

# A synthetic mod API jar: extension classes of net/drovik/jdk and an events-like class.
drovik_java_classes(jvm_api_classes SOURCES ${jvm_data}/api)

# Compile-only stand-ins of the game's and loaders' classes, on javac's class path only (no jar the
# interpreter reads has them), and the test mods compiled against them.
drovik_java_classes(jvm_game_stubs SOURCES ${jvm_data}/stubs)
drovik_java_mod(jvm_shim_mod SOURCES ${jvm_data}/mods/shims STUBS jvm_game_stubs)
drovik_java_mod(jvm_host_mod SOURCES ${jvm_data}/mods/host STUBS jvm_game_stubs drovik_modapi_classes)
drovik_java_mod(jvm_runtime_mod SOURCES ${jvm_data}/mods/runtime STUBS jvm_game_stubs drovik_modapi_classes)

# The mod API jar's check must fail on a jar whose one descriptor differs: the API's Host with
# drawFill's colour a long.
set(modapi_host ${CMAKE_SOURCE_DIR}/client/jvm/natives/modapi/net/drovik/Host.java)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${modapi_host})
file(READ ${modapi_host} host_source)
string(REPLACE "drawFill(float x0, float y0, float x1, float y1, int color)" "drawFill(float x0, float y0, float x1, float y1, long color)"
       mismatch_source "${host_source}")
if(mismatch_source STREQUAL host_source)
  message(FATAL_ERROR "Host.java no longer declares drawFill as the mismatch jar expects")
endif()
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/modapi_mismatch/net/drovik/Host.java "${mismatch_source}")
drovik_java_classes(jvm_modapi_mismatch SOURCES ${CMAKE_CURRENT_BINARY_DIR}/modapi_mismatch)

# The image natives' test files, written by python3's zlib and struct.
set(jvm_images ${CMAKE_CURRENT_BINARY_DIR}/images)
add_custom_command(OUTPUT ${jvm_images}/two_by_two.png ${jvm_images}/huge.png
  COMMAND ${CMAKE_COMMAND} -E make_directory ${jvm_images}
  COMMAND python3 ${jvm_data}/write_test_images.py ${jvm_images}
  DEPENDS ${jvm_data}/write_test_images.py
  COMMENT "Writing the image natives' test files"
  VERBATIM)
add_custom_target(jvm_test_images DEPENDS ${jvm_images}/two_by_two.png ${jvm_images}/huge.png)

set(jvm_paths
  DROVIK_JVM_TEST_CLASSES="${jvm_test_classes_CLASSES}"
  DROVIK_JVM_TEST_JAR="${jvm_test_classes_JAR}"
  DROVIK_JVM_TEST_EXPECTED="${jvm_test_classes_EXPECTED}"
  DROVIK_JVM_TEST_JAVAP="${jvm_test_classes_JAVAP}"
  DROVIK_JVM_PROGRAMS_JAR="${jvm_programs_JAR}"
  DROVIK_JVM_PROGRAMS_EXPECTED="${jvm_programs_EXPECTED}"
  DROVIK_JVM_API_JAR="${jvm_api_classes_JAR}"
  DROVIK_JVM_SHIM_MOD="${jvm_shim_mod_JAR}"
  DROVIK_JVM_HOST_MOD="${jvm_host_mod_JAR}"
  DROVIK_JVM_RUNTIME_MOD="${jvm_runtime_mod_JAR}"
  DROVIK_JVM_IMAGES="${jvm_images}"
  DROVIK_MODAPI_JAR="${DROVIK_MODAPI_JAR}"
  DROVIK_MODAPI_MISMATCH_JAR="${jvm_modapi_mismatch_JAR}"
  DROVIK_JAVAP="${DROVIK_JAVAP}"
  DROVIK_JAVA="${DROVIK_JAVA}"
  DROVIK_KIT_MODS="${DROVIK_KIT_MODS}")
foreach(mod KITMOD KITSHARE FORGE OPTIMISER STARTLOOP TICKLOOP BUTTON FILES)
  list(APPEND jvm_paths DROVIK_KIT_MOD_${mod}_JAR="${DROVIK_KIT_MOD_${mod}_JAR}")
endforeach()
set_property(GLOBAL PROPERTY DROVIK_JVM_TEST_PATHS ${jvm_paths})
# What the folders' own steps read: the compiled test classes (the class-file fuzz seeds) and the
# test mods' jars (the mod runtime's).
set_property(GLOBAL PROPERTY DROVIK_JVM_TEST_CLASSES ${jvm_test_classes_CLASSES})
set_property(GLOBAL PROPERTY DROVIK_JVM_TEST_CLASSES_STAMP ${CMAKE_CURRENT_BINARY_DIR}/jvm_test_classes/build.stamp)
set_property(GLOBAL PROPERTY DROVIK_JVM_TEST_MODS ${jvm_runtime_mod_JAR} ${jvm_host_mod_JAR} ${jvm_shim_mod_JAR})

# Gives every program the calling folder made (test program, fuzz replay or targets, benchmarks)
# the test data as dependencies and its paths as definitions.
function(drovik_jvm_test_data)
  get_property(paths GLOBAL PROPERTY DROVIK_JVM_TEST_PATHS)
  get_property(targets DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
      add_dependencies(${target} jvm_test_classes jvm_programs jvm_api_classes jvm_shim_mod jvm_host_mod jvm_runtime_mod
                       jvm_modapi_mismatch jvm_test_images drovik_modapi drovik_kit_mods)
      target_compile_definitions(${target} PRIVATE ${paths})
    endif()
  endforeach()
endfunction()
# The screens' tests run the runtime test mod's HUD entry point too.
set(DROVIK_JVM_RUNTIME_MOD_JAR ${jvm_runtime_mod_JAR} CACHE INTERNAL "the runtime test mod jar")
