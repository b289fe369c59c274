# Java in the build: a JDK 17 or later compiles folders of Java sources into classes and a jar in the
# build tree (the interpreter's test programs, the mod API jar), and runs chosen programs on a real
# JVM to keep what they print as expected text.

# drovik_find_jdk(): finds javac, java, jar and javap (DROVIK_JAVAC, DROVIK_JAVA, DROVIK_JAR,
# DROVIK_JAVAP) and checks that javac is of release 17 or later; configuring fails otherwise.
function(drovik_find_jdk)
  if(DROVIK_JDK_FOUND)
    return()
  endif()
  set(hint "Install a JDK 17 or later (tools/setup installs default-jdk-headless), or put its bin folder on PATH.")
  foreach(tool javac java jar javap)
    string(TOUPPER ${tool} upper)
    find_program(DROVIK_${upper} ${tool} HINTS ENV JAVA_HOME PATH_SUFFIXES bin)
    if(NOT DROVIK_${upper})
      message(FATAL_ERROR "The build needs '${tool}' and found none. ${hint}")
    endif()
  endforeach()
  execute_process(COMMAND ${DROVIK_JAVAC} -version OUTPUT_VARIABLE out ERROR_VARIABLE out RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR NOT out MATCHES "javac ([0-9]+)")
    message(FATAL_ERROR "'${DROVIK_JAVAC} -version' did not answer with a version (${out}). ${hint}")
  endif()
  if(CMAKE_MATCH_1 LESS 17)
    message(FATAL_ERROR "${DROVIK_JAVAC} is of Java ${CMAKE_MATCH_1}; the build needs 17 or later. ${hint}")
  endif()
  message(STATUS "JDK: ${DROVIK_JAVAC} (Java ${CMAKE_MATCH_1})")
  set(DROVIK_JDK_FOUND ON CACHE INTERNAL "")
endfunction()

# drovik_java_classes(<name> SOURCES <folder> [ORACLES <main class>...] [DISASSEMBLE])
# Compiles every .java file below <folder> (release 17, UTF-8) into <build folder>/<name>/classes
# and packs them into <build folder>/<name>.jar. Each ORACLES class (with dots, "jvmtest.Main") is
# run with `java` on those classes and its standard output kept as
# <build folder>/<name>/expected/<main class>.txt; a program that exits with a failure fails the
# build. DISASSEMBLE also keeps `javap -v -p` of every class in <build folder>/<name>/javap.txt.
# Everything is redone when a source changes. Makes the target <name> and sets <name>_CLASSES,
# <name>_JAR, <name>_EXPECTED and <name>_JAVAP in the caller's scope. CLASSPATH names targets of
# this function whose classes javac compiles against (and packs none of); RESOURCES packs every
# other file below <folder> into the jar beside the classes, under its path there.
function(drovik_java_classes name)
  cmake_parse_arguments(ARG "DISASSEMBLE;RESOURCES" "SOURCES" "ORACLES;CLASSPATH" ${ARGN})
  drovik_find_jdk()
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${ARG_SOURCES}/*.java)
  if(NOT sources)
    message(FATAL_ERROR "drovik_java_classes(${name}): no .java files below ${ARG_SOURCES}")
  endif()
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${name})
  set(jar ${CMAKE_CURRENT_BINARY_DIR}/${name}.jar)
  set(stamp ${out}/build.stamp)
  list(JOIN sources "\n" source_lines)
  file(GENERATE OUTPUT ${out}/sources.txt CONTENT "${source_lines}\n")
  list(JOIN ARG_ORACLES "," oracles)
  set(classpath)
  set(classpath_stamps)
  foreach(dep IN LISTS ARG_CLASSPATH)
    list(APPEND classpath $<TARGET_PROPERTY:${dep},DROVIK_JAVA_CLASSES>)
    list(APPEND classpath_stamps ${dep} $<TARGET_PROPERTY:${dep},DROVIK_JAVA_STAMP>)
  endforeach()
  list(JOIN classpath ":" classpath)
  set(resources)
  set(resource_files)
  if(ARG_RESOURCES)
    set(resources ${ARG_SOURCES})
    file(GLOB_RECURSE resource_files CONFIGURE_DEPENDS ${ARG_SOURCES}/*)
    list(FILTER resource_files EXCLUDE REGEX "\\.java$")
  endif()
  add_custom_command(OUTPUT ${stamp} ${jar}
    COMMAND ${CMAKE_COMMAND} -DJAVAC=${DROVIK_JAVAC} -DJAVA=${DROVIK_JAVA} -DJAR=${DROVIK_JAR}
            -DJAVAP=${DROVIK_JAVAP} -DOUT=${out} -DJAR_FILE=${jar} -DORACLES=${oracles}
            -DDISASSEMBLE=${ARG_DISASSEMBLE} -DCLASSPATH=${classpath} -DRESOURCES=${resources}
            -P ${DROVIK_JAVA_BUILD_SCRIPT}
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${sources} ${resource_files} ${classpath_stamps} ${DROVIK_JAVA_BUILD_SCRIPT}
    COMMENT "Compiling the Java classes of ${name}"
    VERBATIM)
  add_custom_target(${name} DEPENDS ${stamp} ${jar})
  set_target_properties(${name} PROPERTIES DROVIK_JAVA_CLASSES ${out}/classes DROVIK_JAVA_STAMP ${stamp})
  set(${name}_CLASSES ${out}/classes PARENT_SCOPE)
  set(${name}_JAR ${jar} PARENT_SCOPE)
  set(${name}_EXPECTED ${out}/expected PARENT_SCOPE)
  set(${name}_JAVAP ${out}/javap.txt PARENT_SCOPE)
endfunction()

set(DROVIK_JAVA_BUILD_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/JavaBuild.cmake)

# drovik_java_mod(<name> SOURCES <folder> STUBS <target>...)
# A test mod jar: the Java below <folder> compiled against the compile-only stub classes of the
# STUBS targets (the game's and loaders' classes, which stay out of every jar the interpreter
# reads), packed with the folder's other files (fabric.mod.json, assets) into <build>/<name>.jar.
# Sets <name>_JAR in the caller's scope.
function(drovik_java_mod name)
  cmake_parse_arguments(ARG "" "SOURCES" "STUBS" ${ARGN})
  drovik_java_classes(${name} SOURCES ${ARG_SOURCES} CLASSPATH ${ARG_STUBS} RESOURCES)
  set(${name}_JAR ${${name}_JAR} PARENT_SCOPE)
endfunction()

# The tests' Java oracles, compiled by the build in one javac call (tests/client/worldgen makes the
# target drovik_java_oracles) into this folder; tests/client/worldgen/oracle.h runs them.
# drovik_use_java_oracles(<target>) makes a test program wait for them and tells it the folder.
set(DROVIK_JAVA_ORACLE_CLASSES ${CMAKE_BINARY_DIR}/tests/java-oracles)
function(drovik_use_java_oracles target)
  add_dependencies(${target} drovik_java_oracles)
  target_compile_definitions(${target} PRIVATE DROVIK_JAVA_ORACLE_CLASSES="${DROVIK_JAVA_ORACLE_CLASSES}")
endfunction()
