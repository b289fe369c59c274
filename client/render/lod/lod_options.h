#pragma once
// The far-terrain options as the options file keeps them ("lodsEnabled", "lodChunkRadius",
// "lodDetail"): shared by the world renderer and the far-terrain renderer.

namespace drovik {

struct LodOptions {
    bool enabled = false;
    int chunkRadius = 128;  // the LOD distance in chunks
    int detail = 1;         // 0 Low, 1 Medium, 2 Full
};

}  // namespace drovik
