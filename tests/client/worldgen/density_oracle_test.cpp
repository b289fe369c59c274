// Every operation of the point evaluator against DensityOracle.java, a single-precision
// re-implementation run on the JVM, on random operands that include the zeros of both signs,
// NaN, the infinities, subnormals and the int32 ends. Nodes are built by hand (no folding), so
// constant operands reach every operation; the results must agree bit for bit (any NaN matches
// any NaN).
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <functional>
#include <limits>
#include <random>

#include "client/worldgen/density_compiler.h"
#include "client/worldgen/density_eval.h"
#include "tests/client/worldgen/density_eval_fixtures.h"
#include "tests/client/worldgen/oracle.h"

namespace drovik::worldgen {
namespace {

// Writes the raw bit pattern instead of a decimal, so signed zeros, subnormals and NaN bits
// survive the trip through the text file: 1.0f becomes 3f800000 and -0.0f becomes 80000000.
std::string hexFloat(float v) {
    char buffer[12];
    std::snprintf(buffer, sizeof buffer, "%08" PRIx32, std::bit_cast<uint32_t>(v));
    return buffer;
}

std::string hexDouble(double v) { return oracle::hexBits(v); }

// Owns the one compiler that every case adds its nodes to, and the one random stream that every
// case draws from. The seed is fixed and values are reduced with % rather than a standard
// distribution, so runs repeat; an extra or missing draw changes all the cases after it.
class CaseMaker {
public:
    CaseMaker() : compiler_(density_test::kitCompiler()), random_(20261215) {}

    // Pairs the request line for the Java side with the node index evaluated here; both must
    // describe the same operation and operands. The position stays at the origin for cases that
    // never call the position helper, such as those on constant operands.
    struct Case {
        std::string line;
        int32_t node;
        int32_t x = 0, y = 0, z = 0;
    };

    // A quarter of the draws are special values, a quarter are arbitrary bit patterns, and the
    // remaining half are multiples of 1/128 from -15.625 to 15.625. The cast to int64_t comes
    // before the subtraction because the generator is unsigned: a remainder of 0 must give -2000,
    // not wrap around.
    float anyFloat() {
        static const float specials[] = {0.0f,
                                         -0.0f,
                                         1.0f,
                                         -1.0f,
                                         0.5f,
                                         -0.5f,
                                         2.0f,
                                         24.0f,
                                         -1.0000001f,
                                         0.99999994f,
                                         std::numeric_limits<float>::quiet_NaN(),
                                         std::numeric_limits<float>::infinity(),
                                         -std::numeric_limits<float>::infinity(),
                                         std::numeric_limits<float>::max(),
                                         -std::numeric_limits<float>::max(),
                                         std::numeric_limits<float>::denorm_min(),
                                         -std::numeric_limits<float>::denorm_min(),
                                         std::numeric_limits<float>::min(),
                                         1e20f,
                                         -3e-20f};
        switch (random_() % 4) {
            case 0: return specials[random_() % std::size(specials)];
            case 1: return std::bit_cast<float>(static_cast<uint32_t>(random_()));
            default: return static_cast<float>(static_cast<int64_t>(random_() % 4001) - 2000) / 128.0f;
        }
    }

    // One draw in three is special, including values just past both int32 ends and far beyond
    // them, where a conversion to int matters. The others are multiples of 1/16 within 6250 of
    // zero, which a double holds exactly.
    double anyDouble() {
        static const double specials[] = {0.0,   -0.0,  0.5,   -0.5,   2147483647.5, -2147483648.9, 3e9, -3e9,
                                          1e300, -1e300, std::numeric_limits<double>::quiet_NaN(),
                                          std::numeric_limits<double>::infinity(),
                                          -std::numeric_limits<double>::infinity()};
        if (random_() % 3 == 0) return specials[random_() % std::size(specials)];
        return static_cast<double>(static_cast<int64_t>(random_() % 200001) - 100000) / 16.0;
    }

    // Special values, full-range bit patterns and moderate numbers come up equally often. The
    // specials sit on and beside multiples of 16 and near the int32 ends, where rounding to a cell
    // or adding an offset is most delicate.
    int32_t anyInt() {
        static const int32_t specials[] = {0, 1, -1, 7, 8, -8, 15, 16, -16, -17, 4096, -4097,
                                           INT32_MAX, INT32_MIN, INT32_MAX - 3, INT32_MIN + 5};
        switch (random_() % 3) {
            case 0: return specials[random_() % std::size(specials)];
            case 1: return static_cast<int32_t>(static_cast<uint32_t>(random_()));
            default: return small(100000);
        }
    }

    // Returns a value from -reach to reach, both included; reach must not be negative. For reach
    // 30 the remainder runs over 61 values, so 0 gives -30 and 60 gives 30. The arithmetic is 64
    // bits wide so that doubling reach cannot overflow.
    int32_t small(int32_t reach) {
        return static_cast<int32_t>(static_cast<int64_t>(random_() % (2 * static_cast<uint64_t>(reach) + 1)) - reach);
    }

    uint64_t draw() { return random_(); }

    int32_t constant(float v) { return makeConstantNode(*compiler_, v); }
    // Stores the node as given and lists it as a root, because a case is evaluated from this index
    // and not through another node. Operands must be added first, since the node refers to them by
    // index.
    int32_t add(const DensityNode& node) {
        const int32_t index = addDensityNode(*compiler_, node);
        compiler_->roots.push_back(index);
        return index;
    }
    // Goes through the JSON compiler, for operations whose nodes are easier to obtain from their
    // description than to fill in by hand.
    int32_t addJson(std::string_view text) { return density_test::compileText(*compiler_, text); }
    DensityCompiler& compiler() { return *compiler_; }

private:
    std::unique_ptr<DensityCompiler> compiler_;
    std::mt19937_64 random_;
};

// Collects all cases in one program, finishes it, has Java answer the whole file of request lines
// in one run, then evaluates each node and compares. Nodes, pools and splines must all be in place
// before finish(), and answer k belongs to case k throughout.
TEST(DensityOracleTest, PointEvaluatorAgreesWithJavaOnEveryOperation) {
    CaseMaker make;
    std::vector<CaseMaker::Case> cases;
    // Draws a position and appends it to the request, so it must run once per case and after the
    // rest of the line is complete. Far positions reach the int32 ends; near ones stay within 5000
    // of the origin.
    const auto position = [&](CaseMaker::Case& c, bool far) {
        c.x = far ? make.anyInt() : make.small(5000);
        c.y = far ? make.anyInt() : make.small(5000);
        c.z = far ? make.anyInt() : make.small(5000);
        c.line += " " + std::to_string(c.x) + " " + std::to_string(c.y) + " " + std::to_string(c.z);
    };

    // Operations 1..22 on constant operands.
    for (int code = 1; code <= 22; ++code) {
        for (int n = 0; n < 80; ++n) {
            // All three operands are drawn and written for each code, even where the node reads
            // fewer, so that every "op" line has the same fields.
            const float a = make.anyFloat(), b = make.anyFloat(), c = make.anyFloat();
            // Bounds equal to the operand (or to its other zero) now and then.
            float k = make.anyFloat();
            const float k2 = make.anyFloat();
            // For a nonzero operand both branches give a itself. For a zero, half of these draws
            // give the opposite zero: the two compare equal but differ in bits, so returning the
            // wrong one is caught.
            if (make.draw() % 4 == 0) k = make.draw() % 2 ? a : (a == 0.0f ? -a : a);
            DensityNode node;
            node.op = static_cast<uint8_t>(code);
            node.in0 = make.constant(a);
            if (code <= 6 || code == 21 || code == 22) node.in1 = make.constant(b);
            if (code == 21 || code == 22) node.in2 = make.constant(c);
            if ((code >= 7 && code <= 12) || code >= 20) node.f0 = k;
            if (code == 20 || code == 22) node.f1 = k2;
            // The line takes f0 and f1 from the node, not from k and k2, so a code that leaves
            // them unset reports the defaults the node really holds.
            cases.push_back({"op " + std::to_string(code) + " " + hexFloat(a) + " " + hexFloat(b) + " " + hexFloat(c) +
                                 " " + hexFloat(node.f0) + " " + hexFloat(node.f1),
                             make.add(node)});
        }
    }
    // Interval selection.
    for (int n = 0; n < 80; ++n) {
        DensityProgram& program = *make.compiler().program;
        const float input = make.anyFloat();
        // Zero to three thresholds; with none, the node still has one function to choose.
        const int32_t count = static_cast<int32_t>(make.draw() % 4);
        DensityNode node;
        node.op = static_cast<uint8_t>(DensityOp::IntervalSelect);
        node.in0 = make.constant(input);
        // The start of this node's slice has to be read before its thresholds are appended.
        node.i0 = static_cast<int32_t>(program.thresholds.size());
        node.i1 = count;
        std::string line = "select " + hexFloat(input) + " " + std::to_string(count);
        for (int32_t k = 0; k < count; ++k) {
            // Thresholds are neither sorted nor kept free of NaN, so both sides must also agree on
            // a badly ordered list.
            const float t = make.anyFloat();
            program.thresholds.push_back(t);
            line += " " + hexFloat(t);
        }
        // Candidates are gathered here first and appended in one go, which keeps them contiguous
        // in the index pool. There is one more candidate than thresholds: 2 thresholds separate 3
        // functions.
        std::vector<int32_t> pool;
        for (int32_t k = 0; k <= count; ++k) {
            const float v = make.anyFloat();
            pool.push_back(make.constant(v));
            line += " " + hexFloat(v);
        }
        node.i2 = static_cast<int32_t>(program.indexPool.size());
        node.i3 = count + 1;
        program.indexPool.insert(program.indexPool.end(), pool.begin(), pool.end());
        cases.push_back({line, make.add(node)});
    }
    // Gradients and distances.
    for (int n = 0; n < 150; ++n) {
        DensityNode node;
        node.op = static_cast<uint8_t>(DensityOp::Gradient);
        node.i0 = static_cast<int32_t>(make.draw() % 3);
        node.i1 = make.anyInt();
        const int32_t other = make.anyInt();
        // One of the two ends always equals i1: with i1 = 7 and other = -16 the range is -16 to 7.
        // Equal draws give a range of a single coordinate.
        node.i2 = std::min(node.i1, other);
        node.i3 = std::max(node.i1, other);
        node.f0 = make.anyFloat();
        node.f1 = make.anyFloat();
        CaseMaker::Case c{"gradient " + std::to_string(node.i0) + " " + std::to_string(node.i1) + " " +
                              std::to_string(node.i2) + " " + std::to_string(node.i3) + " " + hexFloat(node.f0) + " " +
                              hexFloat(node.f1),
                          make.add(node)};
        position(c, n % 2 == 0);
        cases.push_back(c);
    }
    for (int n = 0; n < 150; ++n) {
        DensityNode node;
        node.op = static_cast<uint8_t>(DensityOp::DistanceToPoint);
        node.i0 = static_cast<int32_t>(make.draw() % 5);
        node.d0 = make.anyDouble();
        node.d1 = make.anyDouble();
        node.f0 = static_cast<float>(make.anyDouble());
        CaseMaker::Case c{"distance " + std::to_string(node.i0) + " " + hexDouble(node.d0) + " " + hexDouble(node.d1) +
                              " " + hexFloat(node.f0),
                          make.add(node)};
        position(c, n % 3 == 0);
        cases.push_back(c);
    }
    // Splines, nested up to two levels.
    for (int n = 0; n < 150; ++n) {
        std::string text;
        std::vector<int32_t> coordinates;
        // Nested splines are recorded before the spline that holds them; each spline's own
        // coordinate is the first one it pushes.
        std::function<int32_t(int)> build = [&](int depth) {
            DensityProgram& program = *make.compiler().program;
            // Two draws in three are multiples of 1/8 within 5 of zero, the region where the
            // locations lie, so coordinates often fall between points or exactly on one.
            const float c = make.draw() % 3 == 0 ? make.anyFloat() : static_cast<float>(make.small(40)) / 8.0f;
            const int32_t coordinate = make.constant(c);
            coordinates.push_back(coordinate);
            const int32_t count = 1 + static_cast<int32_t>(make.draw() % 3);
            text += " " + hexFloat(c) + " " + std::to_string(count);
            // Points are held back until the spline is complete. Nested builds append their own
            // points to program.splinePoints meanwhile, and writing directly would mix them into
            // this spline's run, which the record describes only by start and count.
            std::vector<DensitySplinePoint> points;
            float location = static_cast<float>(make.small(30)) / 8.0f - 1.0f;
            for (int32_t k = 0; k < count; ++k) {
                DensitySplinePoint point;
                point.location = location;
                // Each step is between 0.125 and 2, so locations strictly increase. Being
                // multiples of 1/8, they add up without rounding.
                location += static_cast<float>(1 + make.draw() % 16) / 8.0f;
                point.derivative = make.draw() % 4 == 0 ? 0.0f : make.anyFloat();
                text += " " + hexFloat(point.location) + " " + hexFloat(point.derivative);
                if (depth > 0 && make.draw() % 2 == 0) {
                    text += " s";
                    point.nested = build(depth - 1);
                } else {
                    point.value = make.anyFloat();
                    text += " v " + hexFloat(point.value);
                }
                points.push_back(point);
            }
            // The start offset is taken only now, after the nested splines have appended their
            // points.
            DensitySpline record{coordinate, static_cast<int32_t>(program.splinePoints.size()), count};
            program.splinePoints.insert(program.splinePoints.end(), points.begin(), points.end());
            program.splines.push_back(record);
            return static_cast<int32_t>(program.splines.size()) - 1;
        };
        const int32_t spline = build(2);
        DensityProgram& program = *make.compiler().program;
        DensityNode node;
        node.op = static_cast<uint8_t>(DensityOp::Spline);
        node.i0 = spline;
        // The pool slice names the coordinate of every spline in the tree, the outer one first: a
        // spline with one nested spline lists two indices.
        node.i2 = static_cast<int32_t>(program.indexPool.size());
        node.i3 = static_cast<int32_t>(coordinates.size());
        program.indexPool.insert(program.indexPool.end(), coordinates.begin(), coordinates.end());
        CaseMaker::Case c{"spline" + text, make.add(node)};
        position(c, false);
        cases.push_back(c);
    }
    // Top-surface searches over a gradient in y. An upper bound outside the search range gets a
    // density that is positive everywhere, so every search stops within a few hundred steps.
    for (int n = 0; n < 150; ++n) {
        const bool special = n % 4 == 0;
        DensityNode density;
        density.op = static_cast<uint8_t>(DensityOp::Gradient);
        density.i0 = 1;
        density.i1 = make.small(200);
        const int32_t other = make.small(200);
        density.i2 = std::min(density.i1, other);
        density.i3 = std::max(density.i1, other);
        density.f0 = special ? 0.5f : static_cast<float>(make.small(64)) / 16.0f;
        density.f1 = special ? 0.0f : static_cast<float>(make.small(64)) / 256.0f;
        // Added without becoming a root: the gradient serves only as an operand of the search.
        const int32_t densityNode = addDensityNode(make.compiler(), density);
        // Ordinary bounds are multiples of 1/16 over the same span of 300 as i0, so they fall on
        // either side of it. The special ones may be NaN, infinite or huge.
        const float upper = special ? make.anyFloat() : static_cast<float>(make.small(300 * 16)) / 16.0f;
        DensityNode node;
        node.op = static_cast<uint8_t>(DensityOp::FindTopSurface);
        node.in0 = densityNode;
        node.in1 = make.constant(upper);
        node.i0 = make.small(300);
        // Ranges from 1 to 16; the added 1 rules out zero.
        node.i1 = 1 + static_cast<int32_t>(make.draw() % 16);
        CaseMaker::Case c{"top " + std::to_string(node.i0) + " " + std::to_string(node.i1) + " " + hexFloat(upper) +
                              " " + std::to_string(density.i1) + " " + std::to_string(density.i2) + " " +
                              std::to_string(density.i3) + " " + hexFloat(density.f0) + " " + hexFloat(density.f1),
                          make.add(node)};
        position(c, n % 3 == 0);
        cases.push_back(c);
    }
    // Interpolation and slices over distances to a point.
    for (int n = 0; n < 200; ++n) {
        DensityNode distance;
        distance.op = static_cast<uint8_t>(DensityOp::DistanceToPoint);
        // The first 100 cases are interpolations over distance kind 3, the other 100 are slices
        // over kind 0.
        distance.i0 = n < 100 ? 3 : 0;
        distance.d0 = static_cast<double>(make.small(3000));
        distance.d1 = static_cast<double>(make.small(3000)) + 0.5;
        distance.f0 = static_cast<float>(make.small(3000));
        const int32_t input = addDensityNode(make.compiler(), distance);
        const std::string point = hexDouble(distance.d0) + " " + hexDouble(distance.d1) + " " + hexFloat(distance.f0);
        DensityNode node;
        node.in0 = input;
        std::string line;
        if (n < 100) {
            node.op = static_cast<uint8_t>(DensityOp::Interpolated);
            node.i0 = 1 + static_cast<int32_t>(make.draw() % 16);
            node.i1 = 1 + static_cast<int32_t>(make.draw() % 16);
            // Nodes built by hand must carry the reciprocals of i0 and i1 themselves: i0 = 4 needs
            // f0 = 0.25. The request line passes only the two whole numbers.
            node.f0 = 1.0f / static_cast<float>(node.i0);
            node.f1 = 1.0f / static_cast<float>(node.i1);
            line = "interp " + std::to_string(node.i0) + " " + std::to_string(node.i1) + " " + point;
        } else {
            node.op = static_cast<uint8_t>(DensityOp::Slice);
            node.i0 = static_cast<int32_t>(make.draw() % 4);
            node.i1 = make.anyInt();
            line = "slice " + std::to_string(node.i0) + " " + std::to_string(node.i1) + " " + point;
        }
        CaseMaker::Case c{line, make.add(node)};
        position(c, n % 5 == 0);
        cases.push_back(c);
    }
    // Noises with random scales and shifts, the three shifts, the blended noise and the end
    // islands, all over the kit's noise files for seed 42.
    const int32_t offset = noiseIndex(make.compiler(), "offset");
    // A negative index means the noise could not be set up, and every noise node below would store
    // it.
    ASSERT_GE(offset, 0) << make.compiler().error();
    for (int n = 0; n < 100; ++n) {
        DensityNode node;
        node.op = static_cast<uint8_t>(DensityOp::Noise);
        node.i0 = offset;
        node.i1 = static_cast<int32_t>(make.draw() % 3);
        node.d0 = make.draw() % 4 == 0 ? make.anyDouble() : static_cast<double>(make.small(64)) / 16.0;
        node.d1 = make.draw() % 4 == 0 ? make.anyDouble() : static_cast<double>(make.small(64)) / 16.0;
        float shifts[3] = {0, 0, 0};
        // Mode 0 has no shift operands, mode 1 has the first and third, mode 2 has all three. In
        // mode 1 the middle shift is set back to zero so that the line does not announce a value
        // the node lacks.
        if (node.i1 != 0) {
            for (float& s : shifts) s = make.draw() % 4 == 0 ? make.anyFloat() : static_cast<float>(make.small(800)) / 8.0f;
            node.in0 = make.constant(shifts[0]);
            node.in2 = make.constant(shifts[2]);
            if (node.i1 == 2) node.in1 = make.constant(shifts[1]);
            else shifts[1] = 0;
        }
        CaseMaker::Case c{"noise " + std::to_string(node.i1) + " " + hexDouble(node.d0) + " " + hexDouble(node.d1) +
                              " " + hexFloat(shifts[0]) + " " + hexFloat(shifts[1]) + " " + hexFloat(shifts[2]),
                          make.add(node)};
        position(c, n % 4 == 0);
        cases.push_back(c);
    }
    // The order matters: entry kind is sent to Java as operation 26 + kind, so shift_a, shift_b
    // and shift must stay at 0, 1 and 2.
    const int32_t shifts[3] = {make.addJson(R"({"type": "shift_a", "noise": "offset"})"),
                               make.addJson(R"({"type": "shift_b", "noise": "offset"})"),
                               make.addJson(R"({"type": "shift", "noise": "offset"})")};
    const int32_t blended = make.addJson(
        R"({"type": "old_blended_noise", "xz_scale": 0.25, "y_scale": 0.125, "xz_factor": 80, "y_factor": 160, "smear_scale_multiplier": 8})");
    const int32_t islands = make.addJson(R"({"type": "end_outer_islands"})");
    // The five kinds take turns, 30 cases each, over nodes that were compiled once; only the
    // position differs between cases of one kind.
    for (int n = 0; n < 150; ++n) {
        const int kind = n % 5;
        CaseMaker::Case c;
        if (kind < 3) {
            c = {"shift " + std::to_string(26 + kind), shifts[kind]};
        } else if (kind == 3) {
            c = {"blended", blended};
        } else {
            c = {"islands", islands};
        }
        position(c, n % 2 == 0);
        if (kind == 4 && n % 4 == 0) {  // near the inner island's edge (4096 = 64^2 cells of 16)
            // The line is started again because the position helper has already appended
            // coordinates that are now replaced. Here x runs from 824 to 1224, on both sides of
            // 1024 = 64 * 16.
            c.line = "islands";
            c.x = 1024 + make.small(200);
            c.y = 0;
            c.z = make.small(300);
            c.line += " " + std::to_string(c.x) + " 0 " + std::to_string(c.z);
        }
        cases.push_back(c);
    }

    // The cases hold node indices recorded before this call and use them on the finished program,
    // so finishing must not renumber nodes.
    const auto holder = make.compiler().finish();
    ASSERT_TRUE(holder) << make.compiler().error();

    const auto folder = kit::freshFolder("density-oracle");
    const auto file = folder / "cases.txt";
    {
        // The enclosing block closes the stream, so the file is completely written before Java
        // opens it.
        std::ofstream out(file);
        for (const auto& c : cases) out << c.line << "\n";
    }
    DROVIK_JAVA_CLASS_ORACLE(lines, "DensityOracle", {file.string()});
    // Answers are matched to cases by position alone; one missing line would shift all that
    // follow.
    ASSERT_EQ(cases.size(), lines.size());

    DensityContext context(*holder);
    int mismatches = 0;
    for (size_t k = 0; k < cases.size(); ++k) {
        const auto& c = cases[k];
        // Java's answer is the float's bits as a decimal integer. Parsing to 64 bits accepts it
        // signed or unsigned: -2147483648 becomes 0x80000000, which is -0.0f.
        const float expected = std::bit_cast<float>(static_cast<uint32_t>(std::stoll(lines[k])));
        // One context serves all cases in turn, so a result that depended on state left by an
        // earlier case could show up as a mismatch.
        const float actual = context.evaluateAt(c.node, c.x, c.y, c.z);
        if (density_test::sameFloat(expected, actual)) continue;
        // Only the first 20 mismatches are printed in full, but counting goes on so that the final
        // check reports the total.
        if (++mismatches <= 20)
            ADD_FAILURE() << c.line << ": Java " << expected << " (0x" << std::hex << std::bit_cast<uint32_t>(expected)
                          << "), C++ " << actual << " (0x" << std::bit_cast<uint32_t>(actual) << ")";
    }
    EXPECT_EQ(0, mismatches) << "of " << cases.size() << " cases";
}

}  // namespace
}  // namespace drovik::worldgen
