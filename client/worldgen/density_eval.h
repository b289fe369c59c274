#pragma once
// Point evaluation of a finished density program: one context per thread and program holds the
// current block position, a value per node under a stamp (values that do not vary with y are
// kept for the whole column), and two cached cells per interpolated node. Contexts are never
// shared between threads; the program they read is immutable.
#include <cstdint>
#include <memory>
#include <vector>

#include "client/worldgen/density_program.h"
#include "client/worldgen/noise.h"

namespace drovik::worldgen {

// The eight corner values of one interpolation cell, in the order (x0,y0,z0), (x1,y0,z0),
// (x0,y1,z0), (x1,y1,z0), (x0,y0,z1), (x1,y0,z1), (x0,y1,z1), (x1,y1,z1).
struct CellCorners {
    int32_t x = 0;
    int32_t y = 0;
    int32_t z = 0;
    bool valid = false;
    float values[8] = {};
};

// Whether point evaluation reuses a noise's column work (NoiseColumnCache, the same values);
// on unless turned off. The benchmarks turn it off to measure the former way.
void setNoiseColumnReuse(bool on);
// Whether evaluateColumn (and with it the batch evaluation of boxes) works a node at a time over
// the rows, and the point form samples the blended noise through its column cache; off, each
// row on its own and every blended sample afresh (the same values). The benchmarks turn it off to
// measure the former way.
void setDensityColumnForms(bool on);

// The most levels a top-surface search visits, from its upper bound down: more than twice the
// tallest world's 384 blocks at one block a level. A search that finds no density above 0 in them
// gives its lower bound, as one that reaches it does, so an upper bound far above the lower one
// (2e9 from a data pack) costs this many evaluations rather than hundreds of millions.
inline constexpr int32_t kMaxTopSurfaceLevels = 1024;

class DensityContext {
public:
    // A context for the holder's program at (0, 0, 0) with nothing cached.
    explicit DensityContext(const DensityProgramHolder& holder);

    // Moves to a block. A move to another column (or the first move) starts a new column stamp;
    // every move starts a new position stamp.
    void setPosition(int32_t x, int32_t y, int32_t z);
    void moveTo(int32_t x, int32_t y, int32_t z) { setPosition(x, y, z); }
    // The value of a node at the current position.
    float evaluate(int32_t node);
    float value(int32_t node) { return evaluate(node); }
    // The value at (x, y, z); the position is the same afterwards.
    float evaluateAt(int32_t node, int32_t x, int32_t y, int32_t z);
    // A handle's node at the current position, and after moving to (x, y, z) (the position stays
    // there). 0 for the empty handle.
    float evaluateHandle(const DensityHandle& handle);
    float evaluateHandleAt(int32_t x, int32_t y, int32_t z, const DensityHandle& handle);
    // Whether the node's value at the current position is above 0, as evaluate(node) > 0: a
    // minimum (with either bound a NaN, a NaN) is above 0 only if both operands are, so its second
    // operand is left alone when its first is not.
    bool positive(int32_t node);
    // The node at (x, ys[r], z) into out[r], r = 0 .. count - 1: the values evaluateAt gives,
    // computed a node at a time down the list (sums, products, range choices, gradients and
    // unshifted noises over the whole list, a noise through its column cache four rows at a
    // time); other kinds point by point. The position is left at one of the rows.
    void evaluateColumn(int32_t node, int32_t x, int32_t z, const int32_t* ys, size_t count, float* out);

    // The state, in this order.
    const DensityProgram* program = nullptr;
    uint64_t programSerial = 0;
    std::vector<CellCorners> cellCorners;  // two per node, made on the first interpolated evaluation
    std::vector<uint8_t> cellFlip;         // per node: the entry a miss replaces next
    // The interpolated nodes' corner values by position, kCornerMemo of them (a place per
    // position; node -1 = empty): neighbouring cells and a walk down a column share corners.
    struct CornerValue {
        int32_t node = -1;
        int32_t x = 0;
        int32_t y = 0;
        int32_t z = 0;
        float value = 0.0f;
    };
    static constexpr size_t kCornerMemo = 1024;
    std::vector<CornerValue> cornerMemo;
    std::vector<float> values;             // per node: the value under its stamp
    std::vector<int32_t> stamps;           // per node: 0 = nothing stored
    // A noise's columns: the last kColumnWays columns it was sampled in, so that a walk among a
    // cell's four corner columns keeps each column's work.
    static constexpr size_t kColumnWays = 4;
    std::vector<int32_t> noiseSlots;             // per node: its entry in noiseColumns, -1 for other kinds
    std::vector<NoiseColumnCache> noiseColumns;  // kColumnWays per noise node (both made on the first sample)
    std::vector<BlendedRowMemo> blendedRows;  // per blended noise of the program: its rows' y work
    std::vector<BlendedColumnCache> blendedColumns;  // kColumnWays per blended noise of the program (made on first use)
    std::vector<uint8_t> noiseColumnNext, blendedColumnNext;  // per slot: the way a new column replaces
    // Per noise node (its slot): the values over a chunk's box of rows yLow .. yHigh, made while
    // `chunkBoxes` is set (DensityHandle::evaluateColumnByChunk) and read by the chunk's columns.
    struct NoiseBox {
        const Noise* noise = nullptr;
        int32_t x0 = 0;
        int32_t z0 = 0;
        int32_t yLow = 0;
        int32_t yHigh = -1;
        std::vector<float> values;  // index ((z - z0) * 16 + x - x0) * rows + y - yLow
    };
    std::vector<NoiseBox> noiseBoxes;
    NoiseBoxScratch noiseBoxScratch;
    std::vector<double> noiseBoxInputs;
    bool chunkBoxes = false;
    // Per nesting level of evaluateColumn: two operand rows, the rows' noise inputs and the two
    // row lists of a range choice.
    struct ColumnLevel {
        std::vector<float> first, second;
        std::vector<double> inputs;
        std::vector<int32_t> inside, outside;
        std::vector<float> insideValues, outsideValues;
    };
    std::vector<std::unique_ptr<ColumnLevel>> columnLevels;
    // Per node: the rows of the last row list a kept (cached) node was worked out for, by the
    // list's number (each evaluateColumn and each range choice's side numbers a list afresh).
    struct ColumnMemo {
        uint64_t list = 0;
        std::vector<float> values;
    };
    std::vector<ColumnMemo> columnMemos;
    uint64_t columnLists = 0;
    int32_t positionStamp = 1;
    int32_t columnStamp = 1;
    int32_t x = 0;
    int32_t y = 0;
    int32_t z = 0;
    int32_t columnX = 0;
    int32_t columnZ = 0;
    bool hasColumn = false;

private:
    float compute(int32_t index, const DensityNode& node);
    float findTopSurface(const DensityNode& node);
    float interpolated(int32_t index, const DensityNode& node);
    float endOuterIslands(const DensityNode& node) const;
    void clearStamps(int32_t& counter);
    // The node's column cache that holds the column (x, z) (for a noise, the bits of its inputs),
    // else the one that column replaces.
    // A noise node's rows of the column (x, z) from its chunk box, made or widened first where the
    // rows are not in it; false (nothing done) for a span of rows too tall for a box.
    bool noiseFromChunkBox(int32_t index, const DensityNode& node, int32_t x, int32_t z, const int32_t* ys,
                           size_t count, float* out);
    NoiseColumnCache& noiseColumnOf(int32_t index, double x, double z);
    BlendedColumnCache& blendedColumnOf(int32_t blended, int32_t x, int32_t z);
    void columnAt(int32_t index, int32_t x, int32_t z, const int32_t* ys, size_t count, float* out, size_t level,
                  uint64_t list);
    void columnOf(int32_t index, const DensityNode& node, int32_t x, int32_t z, const int32_t* ys, size_t count,
                  float* out, size_t level, uint64_t list);
};

using DensityEvaluator = DensityContext;

// The calling thread's context for the holder's program, matched by program id. A thread keeps
// at most four: a fifth program drops the oldest. The reference stays valid until this thread
// asks for a program it holds no context for.
DensityContext& densityContextFor(const DensityProgramHolder& holder);

// The program ids of the calling thread's contexts, oldest first.
std::vector<uint64_t> densityContextSerials();

// The handle's value at (x, y, z) through the calling thread's context (left at that position);
// 0 for the empty handle.
float evaluateHandleAt(const DensityHandle& handle, int32_t x, int32_t y, int32_t z);

}  // namespace drovik::worldgen
