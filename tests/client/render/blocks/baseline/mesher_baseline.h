#pragma once
// The section mesher and its packing as they were before the inner work was redone once more for
// speed (main, 2026-12-28), for bench_section_mesher's old-against-new figures: the same inputs
// and results as meshSection, recycleSectionGeometry and sectionMeshUpload.
#include <cstddef>

#include "client/render/blocks/section_mesher.h"
#include "client/render/blocks/section_vertex.h"

namespace drovik::baseline {

SectionGeometry meshSection(const MeshSnapshot& snapshot, BlockRenderProvider& provider, int originX, int baseY,
                            int originZ, const MeshOptions& options);
void recycleSectionGeometry(SectionGeometry&& geometry);
void sectionMeshUpload(SectionUpload& upload, const SectionGeometry& geometry);
size_t meshScratchBytes();

}  // namespace drovik::baseline
