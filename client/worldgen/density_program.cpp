/*
 * Works out which nodes a root's plan computes, by a depth-first walk over the program, and turns
 * a node index into a handle on its plan through planOfNode.
 */
#include "client/worldgen/density_program.h"

namespace drovik::worldgen {

void DensityProgram::collectOrder(int32_t root, std::vector<uint8_t>& visited, DensityPlan& plan) const {
    // A node reached along several paths is listed once, at its first visit.
    if (visited[static_cast<size_t>(root)]) return;
    visited[static_cast<size_t>(root)] = 1;
    const DensityNode& node = nodes[static_cast<size_t>(root)];
    const auto op = node.kind();
    if (op == DensityOp::Constant) return;

    const bool walksInputs = node.hasInterpolated && op != DensityOp::Noise && op != DensityOp::FindTopSurface &&
                             op != DensityOp::Interpolated;
    // A noise, a top-surface search and an interpolated node are computed whole, whatever lies below.
    if (walksInputs) forEachDensityInput(*this, node, [&](int32_t input) { collectOrder(input, visited, plan); });
    // Appended after the walk, so inputs precede their user and the root comes last.
    plan.order.push_back(root);
    if (op == DensityOp::Interpolated) plan.interpolated.push_back(root);
}

DensityHandle densityHandle(const DensityProgramHolder* holder, int32_t node) {
    if (!holder || !holder->program) return {};
    const DensityProgram& program = *holder->program;
    if (node < 0 || static_cast<size_t>(node) >= program.nodes.size() ||
        static_cast<size_t>(node) >= program.planOfNode.size())
        return {};
    const int32_t plan = program.planOfNode[static_cast<size_t>(node)];
    // The node exists but is no root, so it has no plan to evaluate.
    if (plan < 0) return {};
    return {holder, node, plan};
}

}  // namespace drovik::worldgen
