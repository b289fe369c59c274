#pragma once
// The lighting audit ("--audit-lighting"): every block that renders with a model is placed in
// turn beside two stone pillars in a small world held in memory, its chunk lit and its section
// meshed with smooth lighting on and off, and the report on standard output tells which blocks
// come out smooth, which are flat because their model turns ambient occlusion off, which are
// flat although they should not be, and which vary with smooth lighting off (a mesher fault).
// Opens no window and draws nothing.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace drovik {

class ResourceManager;

// One block whose model put quads strictly inside its cell.
struct LightingAuditEntry {
    std::string name;
    int quads = 0;           // inside the cell with smooth lighting on
    int cornersDiffer = 0;   // of those, quads whose four corners differ in light or shade
    int variesWhenOff = 0;   // quads inside the cell not uniform with smooth lighting off
    bool modelUsesAo = false;
};

// The whole run over the block data of `dataFolder` (with its cache in `cacheFolder`) and the
// models of `resources`: 0 after the report, 1 when the block data cannot be read. The block
// registry it reads stays published.
int runLightingAudit(const ResourceManager& resources, const std::filesystem::path& dataFolder,
                     const std::filesystem::path& cacheFolder, std::FILE* out = stdout);

// The report of the entries (in registry order).
void writeLightingAuditReport(const std::vector<LightingAuditEntry>& entries, std::FILE* out);

}  // namespace drovik
