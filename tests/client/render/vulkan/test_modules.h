#pragma once
// The reader's and the linker's test modules (tests/client/render/vulkan/modules), compiled by
// glslc at build time like the back end's twins, rows named by their file names.
#include <cstddef>

#include "client/render/vulkan/shader_twins.h"

namespace drovik::vktest {

using vulkan::ShaderTwin;
extern const ShaderTwin testModules[];
extern const size_t testModuleCount;

// The row of that name; throws std::out_of_range when there is none.
const ShaderTwin& testModule(const char* name);

}  // namespace drovik::vktest
