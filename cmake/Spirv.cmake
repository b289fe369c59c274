# SPIR-V modules compiled from GLSL 450 by glslc at build time and built into a program as
# constant word arrays (cmake/spirv_table.py writes the table).
find_program(DROVIK_GLSLC glslc)
if(NOT DROVIK_GLSLC)
  message(FATAL_ERROR "glslc is missing: the Vulkan back end's shaders are compiled by it at build time "
                      "(tools/setup installs the Debian package glslc).")
endif()
find_package(Python3 REQUIRED COMPONENTS Interpreter)

# drovik_spirv_table(<output.cpp> INCLUDE <header> NAMESPACE <ns> TABLE <array> COUNT <constant>
#                    SOURCES <file.vert|file.frag>...)
# Compiles every source to SPIR-V 1.5 (Vulkan 1.2 environment; names kept, as glslc keeps them
# without optimisation) and writes <output.cpp> with one row per module, named by its file name.
function(drovik_spirv_table output)
  cmake_parse_arguments(ARG "" "INCLUDE;NAMESPACE;TABLE;COUNT" "SOURCES" ${ARGN})
  set(modules)
  set(specs)
  foreach(src IN LISTS ARG_SOURCES)
    get_filename_component(name ${src} NAME)
    set(spv ${CMAKE_CURRENT_BINARY_DIR}/spirv/${name}.spv)
    add_custom_command(OUTPUT ${spv}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/spirv
      COMMAND ${DROVIK_GLSLC} --target-env=vulkan1.2 --target-spv=spv1.5 -o ${spv} ${src}
      DEPENDS ${src}
      COMMENT "glslc ${name}" VERBATIM)
    list(APPEND modules ${spv})
    list(APPEND specs ${name}=${spv})
  endforeach()
  add_custom_command(OUTPUT ${output}
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/cmake/spirv_table.py ${output} ${ARG_INCLUDE}
            ${ARG_NAMESPACE} ${ARG_TABLE} ${ARG_COUNT} ${specs}
    DEPENDS ${modules} ${CMAKE_SOURCE_DIR}/cmake/spirv_table.py
    COMMENT "SPIR-V table ${output}" VERBATIM)
endfunction()
