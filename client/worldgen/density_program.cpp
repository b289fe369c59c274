#include "client/worldgen/density_program.h"

namespace drovik::worldgen {

void DensityProgram::collectOrder(int32_t root, std::vector<uint8_t>& visited, DensityPlan& plan) const {
    if (visited[static_cast<size_t>(root)]) return;
    visited[static_cast<size_t>(root)] = 1;
    const DensityNode& node = nodes[static_cast<size_t>(root)];
    const auto op = node.kind();
    if (op == DensityOp::Constant) return;

    const bool walksInputs = node.hasInterpolated && op != DensityOp::Noise && op != DensityOp::FindTopSurface &&
                             op != DensityOp::Interpolated;
    if (walksInputs) {
        const auto pool = [&] {
            for (int32_t k = 0; k < node.i3; ++k) collectOrder(indexPool[static_cast<size_t>(node.i2 + k)], visited, plan);
        };
        switch (op) {
            case DensityOp::Add:
            case DensityOp::Sub:
            case DensityOp::Mul:
            case DensityOp::Div:
            case DensityOp::Min:
            case DensityOp::Max:
                collectOrder(node.in0, visited, plan);
                collectOrder(node.in1, visited, plan);
                break;
            case DensityOp::Lerp:
            case DensityOp::RangeChoice:
                collectOrder(node.in0, visited, plan);
                collectOrder(node.in1, visited, plan);
                collectOrder(node.in2, visited, plan);
                break;
            case DensityOp::IntervalSelect:
                collectOrder(node.in0, visited, plan);
                pool();
                break;
            case DensityOp::Spline:
                pool();
                break;
            case DensityOp::Gradient:
            case DensityOp::ShiftA:
            case DensityOp::ShiftB:
            case DensityOp::Shift:
            case DensityOp::OldBlendedNoise:
            case DensityOp::DistanceToPoint:
            case DensityOp::EndOuterIslands:
                break;
            default:
                collectOrder(node.in0, visited, plan);
                break;
        }
    }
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
    if (plan < 0) return {};
    return {holder, node, plan};
}

}  // namespace drovik::worldgen
