#pragma once
// The state a density-function compile works on (the program being built, the maps that share
// equal nodes, references and noises, the nesting counters and the first error), its node store,
// and the readers of a density object's members. The density types (density_types.h) build on
// these; nested values are compiled through `compileValue`, which the compiler
// (density_compiler.h) sets, so that the types never depend on the compiler itself.
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "client/worldgen/density_program.h"
#include "client/worldgen/json.h"
#include "client/worldgen/noise.h"

namespace drovik::worldgen {

class RandomState;

// Values nested deeper than this (objects and references together) are refused.
inline constexpr int32_t kMaxDensityNesting = 96;
// The longest chain of nodes below a node, counting each spline's nested levels: evaluation goes
// down it one call at a time. The nesting bound alone does not bound it, since a function compiled
// once is shared by every later reference, at any depth: files that each wrap the one before in a
// few dozen levels overflowed the stack at a thousand files.
inline constexpr int32_t kMaxDensityHeight = 1024;
// Interpolated nodes below one another, itself included. A point inside a cell needs its eight
// corners, each a point of the next cell below: cells of sizes that do not divide one another
// multiplied a chunk's time by about three a level (six levels 15 times, twenty would never end).
inline constexpr int32_t kMaxInterpolatedNesting = 4;
// Thresholds of one interval selection: a point's value is found by going through them in turn
// (they need not be sorted), and 10,000 made a chunk 50 times slower.
inline constexpr size_t kMaxIntervalThresholds = 256;
// Splines nested inside spline point values, counted along the whole compile stack. The density
// limit does not count them, so this bound keeps hostile data from exhausting the stack.
inline constexpr int32_t kMaxSplineNesting = 128;

struct DensityCompileState {
    // In this order.
    std::shared_ptr<const RandomState> randomState;
    std::filesystem::path densityFolder;
    std::unique_ptr<DensityProgram> program;  // null once finished
    std::map<std::string, int32_t> nodeMap;   // node key -> node
    std::map<std::string, int32_t, std::less<>> referenceMap;  // name without "zuriredev:" -> node
    std::set<std::string, std::less<>> inProgress;             // names whose files are being compiled
    std::map<const Noise*, int32_t> noiseMap;                   // noise -> position in `noises`
    std::map<OldBlendedNoiseParams, int32_t> blendedNoiseMap;   // parameters -> position in `blendedNoises`
    std::vector<int32_t> roots;                                 // in the order added, repeats kept
    std::vector<int32_t> nodeHeights;                           // per node: its chain, itself included
    std::vector<int32_t> nodeInterpolations;                    // per node: interpolated nodes on its chains
    std::string errorText;                                      // the first error
    int32_t depth = 0;                                          // density nesting, 0 between calls
    int32_t splineDepth = 0;                                    // spline nesting, 0 between calls

    // Compiles a nested density value (a number, a reference or an object); set by the compiler.
    int32_t (*compileValue)(DensityCompileState& compiler, const JsonValue& value) = nullptr;
};

// Stores the message unless an error is recorded already.
void recordDensityError(DensityCompileState& compiler, std::string message);

// ---- Nodes ----

// Completes the node's axes and hasInterpolated, then returns an equal existing node (the op and
// the exact bits of the inputs and parameters decide) or appends it. Interval selections and
// splines are never shared, since their operands live in the pools. A node whose chain below it
// would pass kMaxDensityHeight, or hold more than kMaxInterpolatedNesting interpolated nodes, is
// refused (-1, with the reason recorded).
int32_t addDensityNode(DensityCompileState& compiler, DensityNode node);
// The constant of that bit pattern (0 and -0 are two nodes).
int32_t makeConstantNode(DensityCompileState& compiler, float value);
// left op right for the codes Add..Max, folded: two constants give a constant (in single
// precision; the IEEE 754-2019 minimum and maximum), one constant gives a constant-operand node
// (a division by c becomes a multiplication by 1/c).
int32_t makeBinaryNode(DensityCompileState& compiler, DensityOp op, int32_t left, int32_t right);
// True for a negative index (an absent input) and for a constant equal to 0 (either sign).
bool isZeroConstant(const DensityCompileState& compiler, int32_t index);

// ---- Members ----

// A nested density value, through the state's `compileValue`.
int32_t compileNestedDensity(DensityCompileState& compiler, const JsonValue& value);
// The member as a density; an absent member records "<context>: '<member>' missing".
int32_t compileDensityField(DensityCompileState& compiler, const JsonValue& object, std::string_view member,
                            std::string_view context);
// Scalar members; absent or unreadable ones record "<context>: '<member>' missing or not a
// number" (or "... not an integer").
bool readFloatField(DensityCompileState& compiler, const JsonValue& object, std::string_view member, float& out,
                    std::string_view context);
bool readDoubleField(DensityCompileState& compiler, const JsonValue& object, std::string_view member, double& out,
                     std::string_view context);
bool readIntField(DensityCompileState& compiler, const JsonValue& object, std::string_view member, int32_t& out,
                  std::string_view context);
// The position of a noise in the program's `noises` (one per distinct noise), or -1 with the
// noise lookup's message.
int32_t noiseIndex(DensityCompileState& compiler, std::string_view id);

}  // namespace drovik::worldgen
