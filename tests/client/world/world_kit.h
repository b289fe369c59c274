#pragma once
// The kit's data folder and its block registry for the world tests, published once per test
// program.
#include <memory>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string>

#include "client/data/block_outlines.h"
#include "client/data/block_registry.h"
#include "client/data/collision_shapes.h"
#include "tests/kit/kit.h"

namespace drovik::worldtest {

// The kit's data folder, written once per test program.
inline const std::filesystem::path& kitDataFolder() {
    static const std::filesystem::path folder = [] {
        auto root = kit::freshFolder("world_kit");
        kit::writeDataFolder(root / "data");
        return root / "data";
    }();
    return folder;
}

inline std::shared_ptr<BlockRegistry> buildKitRegistry() {
    std::string error;
    auto registry = BlockRegistry::loadFromGameData(kitDataFolder(), kitDataFolder().parent_path() / "cache", error);
    if (!registry) throw std::runtime_error("The kit's block registry could not be loaded: " + error);
    return registry;
}

// The kit registry, published as the process-wide one on first use.
inline const BlockRegistry& kitRegistry() {
    static std::once_flag once;
    static std::shared_ptr<BlockRegistry> registry;
    std::call_once(once, [] {
        registry = buildKitRegistry();
        setBlockRegistry(registry);
    });
    return *registry;
}

inline Block kitState(const char* text) {
    auto s = kitRegistry().parseState(text);
    return s ? *s : Block(0);
}

// The kit's collision shapes and outlines, loaded once from its data folder.
inline std::shared_ptr<const CollisionShapes> kitCollisionShapes() {
    static std::shared_ptr<const CollisionShapes> table = [] {
        std::string error;
        auto t = CollisionShapes::loadFromGameData(kitDataFolder(), kitDataFolder().parent_path() / "cache", kitRegistry(), error);
        if (!t) throw std::runtime_error("The kit's collision shapes could not be loaded: " + error);
        return std::shared_ptr<const CollisionShapes>(t);
    }();
    return table;
}

inline std::shared_ptr<BlockOutlines> kitOutlines() {
    static std::shared_ptr<BlockOutlines> table = [] {
        std::string error;
        auto t = BlockOutlines::loadFromGameData(kitDataFolder(), kitDataFolder().parent_path() / "cache", kitRegistry(), error);
        if (!t) throw std::runtime_error("The kit's block outlines could not be loaded: " + error);
        return t;
    }();
    return table;
}

}  // namespace drovik::worldtest
