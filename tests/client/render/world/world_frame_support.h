#pragma once
// Helpers of the world pass's frame tests: block models of their own over the demo tree (the
// shared demo models outlive every test's GL context, so a test that draws with them would leave
// their texture array in a context gone by the next test), and the world fragment formula in
// Python.
#include <array>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "client/render/blocks/block_models.h"
#include "tests/client/render/blocks/mesh_test_support.h"
#include "tests/kit/kit.h"
#include "tools/demo/demo_textures.h"

namespace drovik::frametest {

// Models over the demo tree and the kit registry whose texture array lives and dies with them;
// destroy them before the context.
inline std::unique_ptr<BlockModels> ownDemoModels() {
    const BlockModels& shared = meshtest::demoModels();
    return std::make_unique<BlockModels>(shared.resources(), shared.registry());
}

// The world fragment formula of world_oracle.py for one line of its input: r g b, or -1s when
// Python did not answer.
inline std::array<int, 3> pythonWorld(const std::string& line) {
    const auto folder = kit::freshFolder("world-frame-oracle");
    kit::writeTextFile(folder / "in.txt", line + "\n");
    const std::string command = std::string("python3 '") + DROVIK_SOURCE_DIR +
                                "/tests/client/render/world/world_oracle.py' < '" + (folder / "in.txt").string() + "'";
    std::array<int, 3> px{-1, -1, -1};
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe && std::fscanf(pipe, "%d %d %d", &px[0], &px[1], &px[2]) != 3) px = {-1, -1, -1};
    if (pipe) pclose(pipe);
    return px;
}

// Runs a command and returns what it printed.
inline std::string run(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
    return out;
}

// The demo tree's stone picture, written where Python can read it; empty when the tree has none.
inline std::string stonePng() {
    for (const auto& [path, bytes] : demo::demoTextureFiles()) {
        if (!std::string_view(path).ends_with("/textures/block/stone.png")) continue;
        const auto folder = kit::freshFolder("world-frame-stone");
        kit::writeTextFile(folder / "stone.png", bytes);
        return (folder / "stone.png").string();
    }
    return {};
}

}  // namespace drovik::frametest
