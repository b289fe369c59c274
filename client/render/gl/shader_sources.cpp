#include "client/render/gl/shader_sources.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace drovik {
namespace {

// One entry per stage of every program: {program, stage, prelude, text}. Each text is a raw
// string whose first line is its "// vk: " tag.
const std::vector<ShaderSource>& table() {
    static const std::vector<ShaderSource> sources = {
    };
    return sources;
}

}  // namespace

std::span<const ShaderSource> shaderSources() { return table(); }

const char* shaderSource(std::string_view program, GLenum stage) {
    for (const ShaderSource& source : table())
        if (program == source.program && stage == source.stage) return source.text;
    throw std::logic_error("no shader source for " + std::string(program));
}

}  // namespace drovik
