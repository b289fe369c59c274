#pragma once
// The parts of the demo tree's block models that demo_models.cpp and demo_model_shapes.cpp share
// (two files: together, the JSON they build took more than 20 s to compile under the sanitizers).
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/kit/kit.h"

namespace drovik::demo::models {

using ojson = nlohmann::ordered_json;

inline constexpr uint16_t kLiquidFlag = 0x0004, kModelFlag = 0x0020;
inline const char* const kFaceNames[6] = {"down", "up", "north", "south", "west", "east"};

// The files made so far, as (path below the assets folder, text) pairs. Plain JSON without
// comments, so that any tool reads the demo tree.
struct Files {
    std::vector<std::pair<std::string, std::string>> list;
    void model(const std::string& name, const ojson& json);
    void blockstate(const std::string& block, const ojson& json);
};

ojson numbers(std::initializer_list<double> values);
// One element over a box in sixteenths with every face drawn, culled where it lies on the block's
// boundary; `tint` >= 0 gives every face that tint index.
ojson boxElement(double x0, double y0, double z0, double x1, double y1, double z1, const std::string& texture, int tint = -1);

// The model chain (block/cube, cube_all, cube_column, cross, tinted_cross, leaves).
void writeChain(Files& files);
// A block of another shape: one model per distinct set of outline boxes.
void writeShaped(Files& files, const kit::KitBlock& b);
// Redstone dust: the dot and the four sides as a multipart blockstate.
void writeRedstoneWire(Files& files);

}  // namespace drovik::demo::models
