// The matrices: the mappings the renderers rely on, and a table of factories and products
// compared with an independent float64 computation in Python.
#include "client/render/gl/matrices.h"

#include "tests/kit/kit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <numbers>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace drovik {
namespace {

// The members follow the matrix's row order, since transform fills them from x as rows 0 to 3.
struct Vec4 {
    float x, y, z, w;
};

// Multiplies matrix by column vector with the matrix stored column by column: element (row, col)
// is at col * 4 + row, so a translation sits in elements 12 to 14. The result is not divided by w;
// a test that wants depth after projection divides for itself.
Vec4 transform(const Matrix4f& m, Vec4 v) {
    Vec4 r{};
    float* out = &r.x;
    for (int row = 0; row < 4; ++row)
        out[row] = m[0 * 4 + row] * v.x + m[1 * 4 + row] * v.y + m[2 * 4 + row] * v.z + m[3 * 4 + row] * v.w;
    return r;
}

TEST(Matrix4f, OrthographicMapsTheGuiCorners) {
    // The bottom edge (240) is passed before the top edge (0), which turns y over: GUI y grows
    // downwards, clip y upwards. With these numbers y is scaled by 2 / (0 - 240) and moved by 1,
    // so 0 gives 1 and 240 gives -1.
    Matrix4f gui = Matrix4f::orthographic(0, 320, 240, 0, -1, 1);
    Vec4 topLeft = transform(gui, {0, 0, 0, 1});
    Vec4 bottomRight = transform(gui, {320, 240, 0, 1});
    EXPECT_FLOAT_EQ(topLeft.x, -1);
    EXPECT_FLOAT_EQ(topLeft.y, 1);
    EXPECT_FLOAT_EQ(bottomRight.x, 1);
    EXPECT_FLOAT_EQ(bottomRight.y, -1);
    EXPECT_FLOAT_EQ(topLeft.w, 1);
}

TEST(Matrix4f, PerspectiveDepthRunsFromNearToFar) {
    Matrix4f projection = Matrix4f::perspective(1.2f, 16.0f / 9.0f, 0.05f, 1000.0f);
    // The eye looks along -z, so a point on the near plane has z = -0.05. Its clip z comes out as
    // -0.05 and its w as 0.05, hence the depth of -1; on the far plane both are 1000. The x and y
    // values are arbitrary, as neither z nor w depends on them.
    Vec4 nearPoint = transform(projection, {0.01f, -0.02f, -0.05f, 1});
    Vec4 farPoint = transform(projection, {30, 40, -1000, 1});
    EXPECT_NEAR(nearPoint.z / nearPoint.w, -1.0f, 1e-5f);
    EXPECT_NEAR(farPoint.z / farPoint.w, 1.0f, 1e-5f);
    EXPECT_FLOAT_EQ(nearPoint.w, 0.05f) << "w is the distance in front of the eye";
}

TEST(Matrix4f, IdentityAndInverseRotations) {
    EXPECT_EQ(Matrix4f{}.m, (std::array<float, 16>{})) << "made without a factory: all zero";
    Matrix4f any = Matrix4f::perspective(0.9f, 1.5f, 0.1f, 300.0f) * Matrix4f::rotationY(0.7f);
    // The product leaves element 12 at zero. Filling it puts a value in the translation column
    // too, so that losing it in a multiplication shows.
    any[12] = 3.5f;
    // Exact comparison is right here: multiplying by one and adding zeros does not round.
    EXPECT_EQ((Matrix4f::identity() * any).m, any.m);
    EXPECT_EQ((any * Matrix4f::identity()).m, any.m);
    for (float angle : {0.3f, -1.9f, 3.0f}) {
        // Turning back by the same angle must give the identity, but sines and cosines are
        // rounded, so this is compared with a tolerance.
        Matrix4f product = Matrix4f::rotationX(angle) * Matrix4f::rotationX(-angle);
        for (int i = 0; i < 16; ++i) EXPECT_NEAR(product[i], Matrix4f::identity()[i], 1e-6f) << angle << " " << i;
    }
    // Applied to a vector, the right-hand matrix acts first: rotate about Y, then translate.
    Matrix4f move = Matrix4f::identity();
    move[12] = 10;
    // The quarter turn takes (1, 0, 0) to (0, 0, -1), and the move then gives (10, 0, -1). In the
    // other order the point would first go to (11, 0, 0) and end at (0, 0, -11).
    Vec4 v = transform(move * Matrix4f::rotationY(std::numbers::pi_v<float> / 2), {1, 0, 0, 1});
    EXPECT_NEAR(v.x, 10, 1e-6f);
    EXPECT_NEAR(v.z, -1, 1e-6f);
}

// Each case is a product of factories, left to right: "name args... * name args...".
const char* const kCases[] = {
    "perspective 1.2217305 1.7777778 0.05 1000",
    "perspective 0.5 1 0.1 100",
    "perspective 2.5 0.75 1 2",
    "orthographic 0 320 240 0 -1 1",
    "orthographic -2.5 7 -1 3 0.5 50",
    "orthographic 10 -10 5 -5 -3 3",
    "rotationX 0",
    "rotationX 0.3",
    "rotationX -2",
    "rotationX 3.14159265",
    "rotationY 1",
    "rotationY -0.7",
    "rotationY 6",
    "identity * rotationX 0.25",
    "rotationX 0.4 * rotationY -1.3",
    "perspective 1.2217305 1.7777778 0.05 1000 * rotationX 0.4 * rotationY -1.3",
    "orthographic -2.5 7 -1 3 0.5 50 * rotationY 2.2 * rotationX -0.6",
    "rotationY 0.9 * perspective 0.8 1.25 0.2 60 * rotationX 1.1",
    "perspective 1.5 2 0.01 10000 * orthographic 1 9 2 8 -4 4",
};

// Reads one case per line, multiplies its factories from left to right and prints the 16 elements
// in the same column-by-column order as Matrix4f, so that both sides can be compared index by
// index. repr prints enough digits to read back the same float64, and fsum keeps rounding from
// building up in the sums. An unknown factory ends the script with a non-zero status, which the
// test sees through pclose.
constexpr const char* kPython = R"(import math, sys

def factory(name, a):
    m = [0.0] * 16
    if name == "identity":
        for i in (0, 5, 10, 15): m[i] = 1.0
    elif name == "perspective":
        fov, aspect, near, far = a
        f = 1.0 / math.tan(fov / 2.0)
        m[0] = f / aspect; m[5] = f; m[10] = (far + near) / (near - far); m[11] = -1.0
        m[14] = 2.0 * far * near / (near - far)
    elif name == "orthographic":
        l, r, b, t, n, f = a
        m[0] = 2.0 / (r - l); m[5] = 2.0 / (t - b); m[10] = -2.0 / (f - n)
        m[12] = -(r + l) / (r - l); m[13] = -(t + b) / (t - b); m[14] = -(f + n) / (f - n); m[15] = 1.0
    elif name == "rotationX":
        c, s = math.cos(a[0]), math.sin(a[0])
        m[0] = 1.0; m[5] = c; m[6] = s; m[9] = -s; m[10] = c; m[15] = 1.0
    elif name == "rotationY":
        c, s = math.cos(a[0]), math.sin(a[0])
        m[0] = c; m[2] = -s; m[5] = 1.0; m[8] = s; m[10] = c; m[15] = 1.0
    else:
        raise SystemExit("unknown factory " + name)
    return m

def element(m, row, col):
    return m[col * 4 + row]

def product(a, b):
    out = [0.0] * 16
    for row in range(4):
        for col in range(4):
            out[col * 4 + row] = math.fsum(element(a, row, k) * element(b, k, col) for k in range(4))
    return out

for line in sys.stdin:
    line = line.strip()
    if not line: continue
    result = None
    for term in line.split("*"):
        words = term.split()
        m = factory(words[0], [float(w) for w in words[1:]])
        result = m if result is None else product(result, m)
    print(" ".join(repr(v) for v in result))
)";

// Evaluates a line of kCases with the C++ code, splitting at '*' and multiplying from the left
// just as the script does. A new factory has to be added in both places. The line needs at least
// one term, or there is no result to return.
Matrix4f build(const std::string& line) {
    std::optional<Matrix4f> result;
    std::istringstream terms(line);
    std::string term;
    while (std::getline(terms, term, '*')) {
        std::istringstream words(term);
        std::string name;
        words >> name;
        std::vector<float> a;
        for (std::string w; words >> w;) {
            float value = 0;
            std::from_chars(w.data(), w.data() + w.size(), value);
            a.push_back(value);
        }
        // With an unknown name m stays all zero and the failure is recorded, but the evaluation
        // goes on. A missing argument makes at() throw instead of reading past the end.
        Matrix4f m;
        if (name == "identity") m = Matrix4f::identity();
        else if (name == "perspective") m = Matrix4f::perspective(a.at(0), a.at(1), a.at(2), a.at(3));
        else if (name == "orthographic") m = Matrix4f::orthographic(a.at(0), a.at(1), a.at(2), a.at(3), a.at(4), a.at(5));
        else if (name == "rotationX") m = Matrix4f::rotationX(a.at(0));
        else if (name == "rotationY") m = Matrix4f::rotationY(a.at(0));
        else ADD_FAILURE() << "unknown factory " << name;
        // The optional marks the first term. Starting from a default Matrix4f would not work, as
        // it is all zero and would wipe out the product.
        result = result ? *result * m : m;
    }
    return *result;
}

TEST(Matrix4f, FactoriesAndProductsAgreeWithFloat64Python) {
    if (std::system("command -v python3 >/dev/null 2>&1") != 0) GTEST_SKIP() << "python3 is not installed";
    std::filesystem::path folder = kit::freshFolder("matrices");
    kit::writeTextFile(folder / "matrices.py", kPython);
    std::string input;
    for (const char* c : kCases) input += std::string(c) + "\n";
    kit::writeTextFile(folder / "cases.txt", input);
    // popen gives a pipe in one direction only, used here for the output, so the cases come in by
    // redirecting a file. The quotes keep a path with spaces in one piece.
    std::string command = "python3 '" + (folder / "matrices.py").string() + "' < '" + (folder / "cases.txt").string() + "'";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[4096];
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
    // pclose waits for Python and returns its exit status, so a script that stopped with an error
    // is reported here before its partial output is compared.
    ASSERT_EQ(pclose(pipe), 0) << output;

    std::istringstream lines(output);
    size_t index = 0;
    // Line n of the output belongs to case n, because the script prints exactly one line for each
    // non-empty input line.
    for (std::string line; std::getline(lines, line); ++index) {
        // Must stop the test, not just record a failure: a surplus line would index past the end
        // of kCases. The check on i below guards the matrix in the same way.
        ASSERT_LT(index, std::size(kCases));
        Matrix4f ours = build(kCases[index]);
        std::istringstream numbers(line);
        int i = 0;
        for (std::string word; numbers >> word; ++i) {
            ASSERT_LT(i, 16) << kCases[index];
            double expected = 0;
            auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), expected);
            ASSERT_EQ(error, std::errc()) << word;
            // The tolerance is absolute for small values and relative for large ones: 1e-5 for an
            // expected 0.2, about 3.9e-5 for 3.9163.
            EXPECT_NEAR(ours[i], expected, 1e-5 * std::max(1.0, std::fabs(expected)))
                << kCases[index] << ", element " << i;
        }
        EXPECT_EQ(i, 16) << kCases[index];
    }
    // Catches output that ends early, which the loop alone would accept.
    EXPECT_EQ(index, std::size(kCases));
    std::error_code error;
    // The error_code overload does not throw, so a failed clean-up does not fail the test. After a
    // failed ASSERT this is not reached and the script and cases stay on disk.
    std::filesystem::remove_all(folder, error);
}

TEST(GuiMatrix, ComposesOnTheRight) {
    Matrix pose;
    auto p = pose.apply(3, 4);
    EXPECT_EQ(p, std::make_pair(3.0f, 4.0f)) << "identity at first";

    // Translating by (10, 0) after scaling by 2 moves points 20 units to the right.
    Matrix scaledThenMoved;
    // The operation added last acts on the point first: (1, 1) moves to (11, 1) and is then
    // doubled to (22, 2).
    scaledThenMoved.scale(2).translate(10, 0);
    EXPECT_EQ(scaledThenMoved.apply(1, 1), std::make_pair(22.0f, 2.0f));
    // Scaling after translating leaves the translation as it was.
    Matrix movedThenScaled;
    movedThenScaled.translate(10, 5).scale(3);
    EXPECT_EQ(movedThenScaled.tx, 10.0f);
    EXPECT_EQ(movedThenScaled.ty, 5.0f);
    // Scaled first to (3, 3), then moved by (10, 5).
    EXPECT_EQ(movedThenScaled.apply(1, 1), std::make_pair(13.0f, 8.0f));

    // A quarter turn maps (1, 0) to (0, 1): clockwise as seen, with y down.
    Matrix turned;
    turned.rotate(std::numbers::pi_v<float> / 2);
    auto q = turned.apply(1, 0);
    EXPECT_NEAR(q.first, 0, 1e-6f);
    EXPECT_NEAR(q.second, 1, 1e-6f);
    // Turned, then moved along the new x axis: the move goes down the screen.
    turned.translate(5, 0);
    auto r = turned.apply(0, 0);
    EXPECT_NEAR(r.first, 0, 1e-5f);
    EXPECT_NEAR(r.second, 5, 1e-5f);
}

}  // namespace
}  // namespace drovik
