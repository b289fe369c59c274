#pragma once
// The density-function compiler: our own density-function JSON (inline values, and named files
// in the "density_function" folder) compiled into one DensityProgram per world, with constant
// folding, structural sharing of equal nodes, references by name with cycle detection, splines
// and shared blended noises. A compiler is used by one thread from creation to finish.
//
// Errors: the first message recorded wins and later ones are dropped; every step that fails
// returns -1 (or false), and every caller stops at the first failure. Nodes added before a
// failure stay in the program.
#include <memory>
#include <string>
#include <string_view>

#include "client/worldgen/density_nodes.h"
#include "client/worldgen/density_types.h"

namespace drovik::worldgen {

class DensityCompiler : public DensityCompileState {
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

private:
    DensityCompiler() = default;
};

// ---- Density values ----

// The node of a density value: a number (constant), a string (reference) or an object (a type).
int32_t compileDensity(DensityCompileState& compiler, const JsonValue& value);

// ---- References and roots ----

// The node of a named density function: its file is compiled once per compiler, and every later
// reference to the name (with or without "zuriredev:") gives the same node.
int32_t compileDensityReference(DensityCompileState& compiler, std::string_view name);
// Compiles a value and adds it as a root; -1 on failure, and -1 without recording anything once
// the program was handed out.
int32_t addRootValue(DensityCompiler& compiler, const JsonValue& value);
// One output of the noise settings, labelled "<section>.<member>": a missing value replaces
// `loaderError` with "noise settings: <label> missing", a failing one with "<label>: <compiler
// error>". `out` is left as it was on a missing value.
bool compileRouterOutput(std::string& loaderError, DensityCompiler& compiler, const JsonValue* value,
                         std::string_view label, int32_t& out);

}  // namespace drovik::worldgen
