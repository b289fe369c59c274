#pragma once
// The runtime test mod's jar copied into a folder with a fabric.mod.json of its own (id and entry
// points), made with zip: the benchmarks' mods.
#include <cstdlib>
#include <fstream>
#include <string>

namespace drovik::jvm::testing {

// `folder`/`name`.jar; empty when cp or zip failed.
inline std::string runtimeModJarWith(std::string const& folder, std::string const& name, std::string const& entrypoints) {
    std::string jar = folder + "/" + name + ".jar";
    std::string command = "cp '" DROVIK_JVM_RUNTIME_MOD "' '" + jar + "'";
    if (std::system(command.c_str()) != 0) return {};
    std::ofstream(folder + "/fabric.mod.json") << "{\"id\":\"" << name << "\",\"entrypoints\":" << entrypoints << "}";
    command = "cd '" + folder + "' && zip -q '" + jar + "' fabric.mod.json && rm -f fabric.mod.json";
    return std::system(command.c_str()) == 0 ? jar : std::string();
}

}  // namespace drovik::jvm::testing
