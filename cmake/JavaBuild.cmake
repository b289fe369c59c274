# The build step of drovik_java_classes (Java.cmake), run with cmake -P: compiles, packs, runs the
# oracle programs and disassembles. Arguments: JAVAC, JAVA, JAR, JAVAP, OUT (the folder with
# sources.txt), JAR_FILE, ORACLES (comma-separated main classes), DISASSEMBLE, CLASSPATH (folders
# javac compiles against, joined by ':'), RESOURCES (a folder whose other files the jar packs).

function(run_checked)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status ERROR_VARIABLE errors OUTPUT_VARIABLE output)
  if(NOT status EQUAL 0)
    list(JOIN ARGN " " command)
    message(FATAL_ERROR "${command} failed (${status}):\n${output}${errors}")
  endif()
endfunction()

# Java's own text encoding, whatever the locale of the build.
set(utf8 -Dfile.encoding=UTF-8 -Dsun.stdout.encoding=UTF-8 -Dsun.stderr.encoding=UTF-8)

file(REMOVE_RECURSE ${OUT}/classes ${OUT}/expected)
file(MAKE_DIRECTORY ${OUT}/classes ${OUT}/expected)
set(classpath_option)
if(CLASSPATH)
  set(classpath_option -cp ${CLASSPATH})
endif()
run_checked(${JAVAC} -J-Dfile.encoding=UTF-8 --release 17 -encoding UTF-8 -nowarn ${classpath_option} -d ${OUT}/classes @${OUT}/sources.txt)
if(RESOURCES)
  file(GLOB_RECURSE resource_files RELATIVE ${RESOURCES} ${RESOURCES}/*)
  foreach(file IN LISTS resource_files)
    if(NOT file MATCHES "\\.java$")
      get_filename_component(folder ${file} DIRECTORY)
      file(COPY ${RESOURCES}/${file} DESTINATION ${OUT}/classes/${folder})
    endif()
  endforeach()
endif()
file(REMOVE ${JAR_FILE})
run_checked(${JAR} cf ${JAR_FILE} -C ${OUT}/classes .)

string(REPLACE "," ";" oracles "${ORACLES}")
foreach(main IN LISTS oracles)
  execute_process(COMMAND ${JAVA} ${utf8} -cp ${OUT}/classes ${main}
    RESULT_VARIABLE status OUTPUT_FILE ${OUT}/expected/${main}.txt ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "The oracle program ${main} failed (${status}):\n${errors}")
  endif()
endforeach()

if(DISASSEMBLE)
  file(GLOB_RECURSE classes ${OUT}/classes/*.class)
  list(SORT classes)
  set(javap_utf8)
  foreach(flag IN LISTS utf8)
    list(APPEND javap_utf8 -J${flag})
  endforeach()
  execute_process(COMMAND ${JAVAP} ${javap_utf8} -v -p ${classes}
    RESULT_VARIABLE status OUTPUT_FILE ${OUT}/javap.txt ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "javap failed (${status}):\n${errors}")
  endif()
endif()
