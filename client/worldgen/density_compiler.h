#pragma once
// The density-function compiler: our own density-function JSON (inline values, and named files
// in the "density_function" folder) compiled into one DensityProgram per world, with constant
// folding, structural sharing of equal nodes, references by name with cycle detection, splines
// and shared blended noises. A compiler is used by one thread from creation to finish.
//
// Errors: the first message recorded wins and later ones are dropped; every step that fails
// returns -1 (or false), and every caller stops at the first failure. Nodes added before a
// failure stay in the program.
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
// Splines nested inside spline point values, counted along the whole compile stack. The density
// limit does not count them, so this bound keeps hostile data from exhausting the stack.
inline constexpr int32_t kMaxSplineNesting = 128;

class DensityCompiler {
public:
    // A compiler with an empty program for the random state (taken over); density files are read
    // from its world-generation folder's "density_function" folder. Throws std::invalid_argument
    // for a null state.
    static std::unique_ptr<DensityCompiler> create(std::shared_ptr<const RandomState> randomState);

    DensityCompiler(const DensityCompiler&) = delete;
    DensityCompiler& operator=(const DensityCompiler&) = delete;
    ~DensityCompiler();

    // Compiles the named density function (its file, on first use) and adds it as a root. The
    // node index, or -1 with the reason in error(); -1 without touching error() once finished.
    int32_t addRootByName(std::string_view id);

    const std::string& error() const { return errorText; }

    // Counts the uses of every node, marks the cached ones, builds one plan per distinct root and
    // gives the program its id. Null when the program was handed out already or an error was
    // recorded; on success the compiler keeps no program.
    std::unique_ptr<DensityProgramHolder> finish();

    // The compile state, in this order.
    std::shared_ptr<const RandomState> randomState;
    std::filesystem::path densityFolder;
    std::unique_ptr<DensityProgram> program;  // null once finished
    std::map<std::string, int32_t> nodeMap;   // node key -> node
    std::map<std::string, int32_t, std::less<>> referenceMap;  // name without "zuriredev:" -> node
    std::set<std::string, std::less<>> inProgress;             // names whose files are being compiled
    std::map<const Noise*, int32_t> noiseMap;                   // noise -> position in `noises`
    std::map<OldBlendedNoiseParams, int32_t> blendedNoiseMap;   // parameters -> position in `blendedNoises`
    std::vector<int32_t> roots;                                 // in the order added, repeats kept
    std::string errorText;                                      // the first error
    int32_t depth = 0;                                          // density nesting, 0 between calls
    int32_t splineDepth = 0;                                    // spline nesting, 0 between calls

private:
    DensityCompiler() = default;
};

// Stores the message unless an error is recorded already.
void recordDensityError(DensityCompiler& compiler, std::string message);

// ---- Nodes ----

// Completes the node's axes and hasInterpolated, then returns an equal existing node (the op and
// the exact bits of the inputs and parameters decide) or appends it. Interval selections and
// splines are never shared, since their operands live in the pools.
int32_t addDensityNode(DensityCompiler& compiler, DensityNode node);
// The constant of that bit pattern (0 and -0 are two nodes).
int32_t makeConstantNode(DensityCompiler& compiler, float value);
// left op right for the codes Add..Max, folded: two constants give a constant (in single
// precision; the IEEE 754-2019 minimum and maximum), one constant gives a constant-operand node
// (a division by c becomes a multiplication by 1/c).
int32_t makeBinaryNode(DensityCompiler& compiler, DensityOp op, int32_t left, int32_t right);
// True for a negative index (an absent input) and for a constant equal to 0 (either sign).
bool isZeroConstant(const DensityCompiler& compiler, int32_t index);

// ---- Density values ----

// The node of a density value: a number (constant), a string (reference) or an object (a type).
int32_t compileDensity(DensityCompiler& compiler, const JsonValue& value);
// One object of a known type; the type name is already stripped of "zuriredev:".
int32_t compileDensityType(DensityCompiler& compiler, const JsonValue& object, std::string_view type);
// The member as a density; an absent member records "<context>: '<member>' missing".
int32_t compileDensityField(DensityCompiler& compiler, const JsonValue& object, std::string_view member,
                            std::string_view context);
// Scalar members; absent or unreadable ones record "<context>: '<member>' missing or not a
// number" (or "... not an integer").
bool readFloatField(DensityCompiler& compiler, const JsonValue& object, std::string_view member, float& out,
                    std::string_view context);
bool readDoubleField(DensityCompiler& compiler, const JsonValue& object, std::string_view member, double& out,
                     std::string_view context);
bool readIntField(DensityCompiler& compiler, const JsonValue& object, std::string_view member, int32_t& out,
                  std::string_view context);
// The position of a noise in the program's `noises` (one per distinct noise), or -1 with the
// noise lookup's message.
int32_t noiseIndex(DensityCompiler& compiler, std::string_view id);

// ---- Splines ----

// A spline object into `splines` (nested splines first); its coordinate node and those of the
// nested splines are appended to `coordinates`, outer first. The spline's index, or -1.
int32_t compileSpline(DensityCompiler& compiler, const JsonValue& value, std::vector<int32_t>& coordinates);
// The value of one point: a constant, or a nested spline.
bool compileSplineValue(DensityCompiler& compiler, const JsonValue& value, DensitySplinePoint& point,
                        std::vector<int32_t>& coordinates);

// ---- Old blended noise ----

// The five parameters, all required and within their bounds; false with
// "old_blended_noise: <member> missing or out of range".
bool readOldBlendedNoise(const JsonValue& object, OldBlendedNoiseParams& out, std::string& error);
bool readBoundedDouble(const JsonValue& object, std::string_view member, double lowest, double highest, double& out,
                       std::string& error);

// ---- References and roots ----

// The node of a named density function: its file is compiled once per compiler, and every later
// reference to the name (with or without "zuriredev:") gives the same node.
int32_t compileDensityReference(DensityCompiler& compiler, std::string_view name);
// Compiles a value and adds it as a root; -1 on failure, and -1 without recording anything once
// the program was handed out.
int32_t addRootValue(DensityCompiler& compiler, const JsonValue& value);
// One output of the noise settings, labelled "<section>.<member>": a missing value replaces
// `loaderError` with "noise settings: <label> missing", a failing one with "<label>: <compiler
// error>". `out` is left as it was on a missing value.
bool compileRouterOutput(std::string& loaderError, DensityCompiler& compiler, const JsonValue* value,
                         std::string_view label, int32_t& out);

}  // namespace drovik::worldgen
