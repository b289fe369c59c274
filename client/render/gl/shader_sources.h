#pragma once
// The one table of the client's GLSL sources. Every program is built from two entries of it, so a
// test can walk every source the client compiles.
//
// Each text begins with the line "// vk: <module>.vert" or "// vk: <module>.frag", the file name
// of its precompiled twin for the Vulkan back end (modules arm, blur, cracks, entity, gui, lines,
// lod, model, panorama, sky, sprite and world). The next line is "#version 330 core", except in
// the world and model programs' sources (`prelude` set): they get their version line and defines from
// shaderPrelude. A renderer adds its program by adding its two entries to the table in
// shader_sources.cpp and takes them with shaderSource.
#include <span>
#include <string_view>

#include "client/render/gl/gl_functions.h"

namespace drovik {

struct ShaderSource {
    const char* program;  // the program's name ("gui", "world", "box_blur", ...)
    GLenum stage;         // GL_VERTEX_SHADER or GL_FRAGMENT_SHADER
    bool prelude;         // compiled through shaderPrelude
    const char* text;
};

// Every source, in table order.
std::span<const ShaderSource> shaderSources();

// The text of one stage of a program. Throws std::logic_error "no shader source for <program>"
// when the table lacks it (a fault of the build, not of data).
const char* shaderSource(std::string_view program, GLenum stage);

}  // namespace drovik
