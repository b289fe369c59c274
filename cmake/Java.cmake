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

# drovik_java_classes(<name> SOURCES <folder>... [ORACLES <main class>...] [DISASSEMBLE]
#                     [CLASSPATH <target>...] [RESOURCES] [OPTIONS <javac option>...])
# Compiles every .java file below the folders (release 17, UTF-8) into <build folder>/<name>/classes
# and packs them into <build folder>/<name>.jar. Each ORACLES class (with dots, "jvmtest.Main") is
# run with `java` on those classes and its standard output kept as
# <build folder>/<name>/expected/<main class>.txt; a program that exits with a failure fails the
# build. DISASSEMBLE also keeps `javap -v -p` of every class in <build folder>/<name>/javap.txt.
# CLASSPATH names targets of this function whose classes javac compiles against (and packs none
# of); RESOURCES packs every other file below the (one) folder into the jar beside the classes,
# under its path there; OPTIONS replaces javac's "--release 17". Makes the target <name> and sets
# <name>_CLASSES, <name>_JAR, <name>_EXPECTED and <name>_JAVAP in the caller's scope.
# The targets of a tree are all built by one step in one JVM (JavaBuild.java, added at the end of
# the configuration), which is redone when any of their sources changes: each javac of its own
# had cost seconds of processor time.
function(drovik_java_classes name)
  cmake_parse_arguments(ARG "DISASSEMBLE;RESOURCES" "" "SOURCES;ORACLES;CLASSPATH;OPTIONS" ${ARGN})
  drovik_find_jdk()
  set(sources)
  foreach(folder IN LISTS ARG_SOURCES)
    file(GLOB_RECURSE folder_sources CONFIGURE_DEPENDS ${folder}/*.java)
    list(APPEND sources ${folder_sources})
  endforeach()
  if(NOT sources)
    message(FATAL_ERROR "drovik_java_classes(${name}): no .java files below ${ARG_SOURCES}")
  endif()
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${name})
  set(jar ${CMAKE_CURRENT_BINARY_DIR}/${name}.jar)
  set(stamp ${out}/build.stamp)
  list(JOIN sources "\n" source_lines)
  file(GENERATE OUTPUT ${out}/sources.txt CONTENT "${source_lines}\n")
  set(step "step ${name}\nout ${out}\njar ${jar}\nstamp ${stamp}\nsources ${out}/sources.txt\ndir ${CMAKE_CURRENT_BINARY_DIR}\n")
  foreach(dep IN LISTS ARG_CLASSPATH)
    string(APPEND step "after ${dep}\n")
  endforeach()
  foreach(option IN LISTS ARG_OPTIONS)
    string(APPEND step "option ${option}\n")
  endforeach()
  set(resource_files)
  if(ARG_RESOURCES)
    list(LENGTH ARG_SOURCES folders)
    if(NOT folders EQUAL 1)
      message(FATAL_ERROR "drovik_java_classes(${name}): RESOURCES packs the files of one SOURCES folder")
    endif()
    string(APPEND step "resources ${ARG_SOURCES}\n")
    file(GLOB_RECURSE resource_files CONFIGURE_DEPENDS ${ARG_SOURCES}/*)
    list(FILTER resource_files EXCLUDE REGEX "\\.java$")
  endif()
  foreach(main IN LISTS ARG_ORACLES)
    string(APPEND step "oracle ${main}\n")
  endforeach()
  if(ARG_DISASSEMBLE)
    string(APPEND step "disassemble\n")
  endif()
  string(APPEND step "end\n")
  set_property(GLOBAL APPEND PROPERTY DROVIK_JAVA_STEPS ${name})
  set_property(GLOBAL PROPERTY DROVIK_JAVA_STEP_${name} "${step}")
  set_property(GLOBAL APPEND PROPERTY DROVIK_JAVA_INPUTS ${sources} ${resource_files})
  set_property(GLOBAL APPEND PROPERTY DROVIK_JAVA_OUTPUTS ${stamp} ${jar})
  add_custom_target(${name} DEPENDS ${stamp} ${jar})
  add_dependencies(${name} drovik_java_build)
  set_target_properties(${name} PROPERTIES DROVIK_JAVA_CLASSES ${out}/classes DROVIK_JAVA_STAMP ${stamp})
  set(${name}_CLASSES ${out}/classes PARENT_SCOPE)
  set(${name}_JAR ${jar} PARENT_SCOPE)
  set(${name}_EXPECTED ${out}/expected PARENT_SCOPE)
  set(${name}_JAVAP ${out}/javap.txt PARENT_SCOPE)
endfunction()

set(DROVIK_JAVA_BUILD_SOURCE ${CMAKE_CURRENT_LIST_DIR}/JavaBuild.java)

# The one step that builds every drovik_java_classes target of the tree, called at the end of the
# top folder's configuration. The JVM keeps to its first compiler (-XX:TieredStopAtLevel=1): the
# optimising one cost more than it saved on a few seconds of javac.
function(drovik_java_build_step)
  get_property(steps GLOBAL PROPERTY DROVIK_JAVA_STEPS)
  if(NOT steps)
    return()
  endif()
  set(plan_text "java ${DROVIK_JAVA}\n")
  foreach(step IN LISTS steps)
    get_property(text GLOBAL PROPERTY DROVIK_JAVA_STEP_${step})
    string(APPEND plan_text "${text}")
  endforeach()
  set(plan ${CMAKE_BINARY_DIR}/java-build/plan.txt)
  file(GENERATE OUTPUT ${plan} CONTENT "${plan_text}")
  get_property(inputs GLOBAL PROPERTY DROVIK_JAVA_INPUTS)
  get_property(outputs GLOBAL PROPERTY DROVIK_JAVA_OUTPUTS)
  list(LENGTH steps count)
  add_custom_command(OUTPUT ${outputs}
    COMMAND ${DROVIK_JAVA} -XX:TieredStopAtLevel=1 -XX:+UseSerialGC -Dfile.encoding=UTF-8 -Dsun.stdout.encoding=UTF-8
            -Dsun.stderr.encoding=UTF-8 ${DROVIK_JAVA_BUILD_SOURCE} ${plan}
    DEPENDS ${inputs} ${DROVIK_JAVA_BUILD_SOURCE} ${plan}
    COMMENT "Compiling the Java classes of ${count} targets in one JVM"
    VERBATIM)
  add_custom_target(drovik_java_build DEPENDS ${outputs})
endfunction()
cmake_language(DEFER CALL drovik_java_build_step)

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

# The tests' Java oracles, built as the drovik_java_classes target drovik_java_oracles (made in
# tests/client/worldgen); tests/client/worldgen/oracle.h runs them. drovik_use_java_oracles(<target>)
# makes a test program wait for them and tells it their folder (DROVIK_JAVA_ORACLE_CLASSES).
function(drovik_use_java_oracles target)
  add_dependencies(${target} drovik_java_oracles)
  target_compile_definitions(${target} PRIVATE
                             DROVIK_JAVA_ORACLE_CLASSES="$<TARGET_PROPERTY:drovik_java_oracles,DROVIK_JAVA_CLASSES>")
endfunction()
