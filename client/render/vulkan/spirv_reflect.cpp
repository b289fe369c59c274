/*
 * Walks a SPIR-V module's instructions to find its uniform block, combined image samplers and
 * located inputs, and the block members that steer its branches. reflectSpirv makes two passes.
 * The first checks each instruction's length and gathers names, types, decorations, constants and
 * variables into a Module, from which the variables are then resolved. The second feeds the same
 * stream to BranchMembers, which builds a graph of what values are made from. That graph is
 * searched only after the whole stream has been seen, since a call may come before the body of the
 * function it names.
 */
#include "client/render/vulkan/spirv_reflect.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace drovik::vulkan {

namespace {

constexpr uint32_t kMagic = 0x07230203;

enum Op : uint32_t {
    OpExtInst = 12,
    OpName = 5,
    OpMemberName = 6,
    OpTypeBool = 20,
    OpTypeInt = 21,
    OpTypeFloat = 22,
    OpTypeVector = 23,
    OpTypeMatrix = 24,
    OpTypeImage = 25,
    OpTypeSampledImage = 27,
    OpTypeArray = 28,
    OpTypeStruct = 30,
    OpTypePointer = 32,
    OpConstant = 43,
    OpFunction = 54,
    OpFunctionParameter = 55,
    OpFunctionEnd = 56,
    OpFunctionCall = 57,
    OpVariable = 59,
    OpLoad = 61,
    OpStore = 62,
    OpCopyMemory = 63,
    OpAccessChain = 65,
    OpInBoundsAccessChain = 66,
    OpDecorate = 71,
    OpMemberDecorate = 72,
    OpVectorShuffle = 79,
    OpCompositeExtract = 81,
    OpCompositeInsert = 82,
    OpSelect = 169,
    OpLoopMerge = 246,
    OpSelectionMerge = 247,
    OpLabel = 248,
    OpBranch = 249,
    OpBranchConditional = 250,
    OpSwitch = 251,
    OpKill = 252,
    OpReturn = 253,
    OpReturnValue = 254,
    OpUnreachable = 255,
};

enum Decoration : uint32_t {
    MatrixStride = 7,
    BuiltIn = 11,
    Location = 30,
    Binding = 33,
    DescriptorSet = 34,
    Offset = 35,
};

enum StorageClass : uint32_t { UniformConstant = 0, Input = 1, Uniform = 2, Private = 6, Function = 7, PushConstant = 9 };
enum Dim : uint32_t { Dim3D = 2, DimCube = 3 };

// One shape for the type instructions that are kept, so the meaning of a and b depends on op. A
// 32-bit float has a = 4, its width in bytes; a vec3 has the component's type id in a and 3 in b;
// a pointer has the pointee's id in a and the storage class in b.
struct Type {
    uint32_t op = 0;
    uint32_t a = 0;  // width, component/column/element/pointee/image/sampled type
    uint32_t b = 0;  // component/column count, storage class, dimensionality
    uint32_t arrayed = 0;
    std::vector<uint32_t> members;  // struct member types
};

struct Variable {
    uint32_t id;
    uint32_t type;
    uint32_t storage;
};

uint64_t memberKey(uint32_t id, uint32_t member) { return (uint64_t{id} << 32) | member; }

struct Module {
    std::unordered_map<uint32_t, std::string> names;
    std::unordered_map<uint64_t, std::string> memberNames;
    std::unordered_map<uint32_t, Type> types;
    std::vector<Variable> variables;
    std::unordered_map<uint32_t, uint32_t> locations, bindings, sets;
    std::unordered_map<uint32_t, bool> builtIns;
    std::unordered_map<uint64_t, uint32_t> offsets, strides;
    std::unordered_map<uint32_t, uint32_t> constants;  // 32-bit scalar constants by id
    std::unordered_map<uint32_t, uint32_t> storageOf;  // variables' storage classes
};

// The fewest words (the opcode word included) of each instruction the reader takes operands from.
size_t wordsNeeded(uint32_t op, const uint32_t* in, size_t count) {
    switch (op) {
    case OpName: return 2;
    case OpMemberName: return 3;
    case OpTypeBool: return 2;
    case OpTypeInt:
    case OpTypeFloat: return 3;
    case OpTypeVector:
    case OpTypeMatrix: return 4;
    case OpTypeImage: return 6;
    case OpTypeSampledImage:
    case OpTypeArray: return 3;
    case OpTypeStruct: return 2;
    case OpTypePointer:
    case OpVariable: return 4;
    case OpConstant: return 3;
    // The decoration kind is itself an operand, so it has to lie within count before it may be
    // read; the kinds whose value is taken then need one word more. A Binding decoration of 3
    // words is therefore refused, while a BuiltIn one passes.
    case OpDecorate:
        if (count < 3) return 3;
        return in[2] == Location || in[2] == Binding || in[2] == DescriptorSet ? 4 : 3;
    case OpMemberDecorate:
        if (count < 4) return 4;
        return in[3] == Offset || in[3] == MatrixStride ? 5 : 4;
    default: return 1;
    }
}

// Takes operands without bounds checks, so the caller must have compared count with wordsNeeded
// first; a case that reads a further operand needs its minimum raised there. A repeated name, type
// or decoration overwrites the earlier one.
void readInstruction(uint32_t op, const uint32_t* in, size_t count, Module& m) {
    switch (op) {
    case OpName: m.names[in[1]] = readSpirvString(in + 2, count - 2); break;
    case OpMemberName: m.memberNames[memberKey(in[1], in[2])] = readSpirvString(in + 3, count - 3); break;
    case OpTypeBool: m.types[in[1]] = Type{op, 4, 0, 0, {}}; break;
    case OpTypeInt:
    case OpTypeFloat: m.types[in[1]] = Type{op, in[2] / 8, 0, 0, {}}; break;
    case OpTypeVector:
    case OpTypeMatrix: m.types[in[1]] = Type{op, in[2], in[3], 0, {}}; break;
    case OpTypeImage: m.types[in[1]] = Type{op, in[2], in[3], in[5], {}}; break;
    case OpTypeSampledImage:
    case OpTypeArray: m.types[in[1]] = Type{op, in[2], 0, 0, {}}; break;
    case OpTypeStruct: m.types[in[1]] = Type{op, 0, 0, 0, std::vector<uint32_t>(in + 2, in + count)}; break;
    case OpTypePointer: m.types[in[1]] = Type{op, in[3], in[2], 0, {}}; break;
    case OpVariable:
        m.variables.push_back(Variable{in[2], in[1], in[3]});
        m.storageOf[in[2]] = in[3];
        break;
    case OpConstant:
        if (count >= 4) m.constants[in[2]] = in[3];
        break;
    case OpDecorate:
        switch (in[2]) {
        case Location: m.locations[in[1]] = in[3]; break;
        case Binding: m.bindings[in[1]] = in[3]; break;
        case DescriptorSet: m.sets[in[1]] = in[3]; break;
        case BuiltIn: m.builtIns[in[1]] = true; break;
        default: break;
        }
        break;
    case OpMemberDecorate:
        if (in[3] == Offset) m.offsets[memberKey(in[1], in[2])] = in[4];
        else if (in[3] == MatrixStride) m.strides[memberKey(in[1], in[2])] = in[4];
        break;
    default: break;
    }
}

template <typename Map, typename Key>
auto valueOr(const Map& map, const Key& key, typename Map::mapped_type fallback) {
    auto it = map.find(key);
    return it == map.end() ? fallback : it->second;
}

const Type* findType(const Module& m, uint32_t id) {
    auto it = m.types.find(id);
    return it == m.types.end() ? nullptr : &it->second;
}

bool isScalar(const Type* t) { return t != nullptr && (t->op == OpTypeBool || t->op == OpTypeInt || t->op == OpTypeFloat); }

// The member's size by the reader's rule; false for a type it does not know.
bool memberSize(const Module& m, uint32_t structId, uint32_t index, uint32_t typeId, uint32_t& size) {
    const Type* t = findType(m, typeId);
    if (t == nullptr) return false;
    if (isScalar(t)) {
        size = t->a;
        return true;
    }
    if (t->op == OpTypeVector) {
        const Type* component = findType(m, t->a);
        if (!isScalar(component)) return false;
        size = component->a * t->b;
        return true;
    }
    if (t->op == OpTypeMatrix) {
        // A matrix takes its stride times its column count: a mat4 with stride 16 is 64 bytes. The
        // stride is a decoration of the struct member, not of the matrix type, which is why
        // structId and index are passed in.
        size = valueOr(m.strides, memberKey(structId, index), 0u) * t->b;
        return true;
    }
    return false;
}

uint32_t roundUp16(uint64_t size) { return static_cast<uint32_t>((size + 15) / 16 * 16); }

// The branch conditions' block members (StageReflection::branchMembers). Each value points at
// the values it is made from: an instruction at its id operands, a load at its pointer, a
// variable at every value stored into it, a parameter at its calls' arguments, a call at its
// function's returns. A condition counts when nothing it reaches is an input, a sampler or another
// outside value; a load through the block's access chain is the member named by its first index.
class BranchMembers {
public:
    BranchMembers(const Module& m, uint32_t block, uint32_t memberCount) : m_(m), block_(block), memberCount_(memberCount) {}

    // Must see the stream in order: function_ is the function being read, and rootOf can trace a
    // chain back to its variable only if the chain's base pointer was recorded before it.
    void instruction(uint32_t op, const uint32_t* in, uint32_t count) {
        switch (op) {
        case OpFunction:
            if (count >= 3) function_ = in[2];
            return;
        case OpFunctionParameter:
            if (count >= 3) {
                params_[function_].push_back(in[2]);
                root_[in[2]] = in[2];
            }
            return;
        case OpVariable:
            if (count >= 4) {
                root_[in[2]] = in[2];
                if (count >= 5) edge(in[2], in[4]);
            }
            return;
        case OpAccessChain:
        case OpInBoundsAccessChain: {
            if (count < 4) return;
            const uint32_t root = rootOf(in[3]);
            root_[in[2]] = root;
            if (root != block_) {
                for (uint32_t i = 3; i < count; ++i) edge(in[2], in[i]);
                return;
            }
            // Into the block: the member is the first index of the chain that starts at the block.
            uint32_t member = kAllMembers;
            // A chain built on another chain keeps that chain's member, since its own indices only
            // go deeper. From the block itself, a constant first index of 3 names member 3, and an
            // index that is not a known constant stands for every member.
            if (auto base = member_.find(in[3]); base != member_.end()) member = base->second;
            else if (count >= 5) member = constantValue(in[4]);
            member_[in[2]] = member;
            // The remaining indices still count: a matrix column picked by a shader input must
            // make the condition depend on that input. The chain gets no edge to the block itself,
            // because reaching the block's id stands for all of its members.
            for (uint32_t i = in[3] == block_ ? 5 : 4; i < count; ++i) edge(in[2], in[i]);
            return;
        }
        case OpLoad:
            if (count >= 4) edge(in[2], in[3]);
            return;
        case OpStore:
            // Stores are charged to the whole variable, wherever they stand in the program: one
            // input stored into a local rules out each condition that reads that local, even one
            // evaluated before the store.
            if (count >= 3) edge(rootOf(in[1]), in[2]);
            return;
        case OpCopyMemory:
            if (count >= 3) edge(rootOf(in[1]), rootOf(in[2]));
            return;
        case OpFunctionCall:
            if (count >= 4) calls_.push_back(std::vector<uint32_t>(in + 2, in + count));
            return;
        case OpReturnValue:
            if (count >= 2) returns_[function_].push_back(in[1]);
            return;
        case OpBranchConditional:
        case OpSwitch:
            if (count >= 2) conditions_.push_back(in[1]);
            return;
        case OpSelect:
            // A select is a condition as well as a value, so this breaks out to the general case
            // below, which links the result to its operands.
            if (count >= 4) conditions_.push_back(in[3]);
            break;
        case OpFunctionEnd:
        case OpLoopMerge:
        case OpSelectionMerge:
        case OpLabel:
        case OpBranch:
        case OpKill:
        case OpReturn:
        case OpUnreachable:
            return;
        default:
            break;
        }
        // Types and constants before the first function get no edges, so a walk simply ends at
        // them. For OpPhi the parent labels are linked like the values, but a label has no edges
        // of its own and adds nothing.
        if (function_ == 0 || count < 3) return;
        // Any other instruction in a function: a result type, the result, then operands, ids but
        // for the literals of these few.
        uint32_t first = 3, last = count;
        // OpExtInst has the set id and the instruction number in words 3 and 4; an extract has one
        // id before its literal indices, an insert or shuffle two. A literal taken for an id would
        // link the result to an unrelated value.
        if (op == OpExtInst) first = 5;
        else if (op == OpCompositeExtract) last = std::min(count, 4u);
        else if (op == OpCompositeInsert || op == OpVectorShuffle) last = std::min(count, 5u);
        for (uint32_t i = first; i < last; ++i) edge(in[2], in[i]);
    }

    // Call it once, after the last instruction(), since it adds the call edges to the graph. Calls
    // of one function share its parameters, so an input passed at one call site also counts
    // against the results at the others.
    std::vector<uint32_t> members() {
        for (const std::vector<uint32_t>& call : calls_) {
            // result, function, arguments
            const std::vector<uint32_t>& params = params_[call[1]];
            for (uint32_t id : returns_[call[1]]) edge(call[0], id);
            for (size_t i = 2; i < call.size() && i - 2 < params.size(); ++i) {
                edge(params[i - 2], call[i]);
                // The callee may write through a pointer argument, and its stores are charged to
                // the parameter; this link lets the caller's variable reach them.
                if (auto root = root_.find(call[i]); root != root_.end()) edge(root->second, params[i - 2]);
            }
        }
        std::vector<bool> chosen(memberCount_, false);
        for (uint32_t condition : conditions_) {
            std::vector<uint32_t> found;
            if (!onlyUniform(condition, found)) continue;
            for (uint32_t member : found) {
                if (member == kAllMembers) std::fill(chosen.begin(), chosen.end(), true);
                else if (member < memberCount_) chosen[member] = true;
            }
        }
        std::vector<uint32_t> out;
        for (uint32_t i = 0; i < memberCount_; ++i)
            if (chosen[i]) out.push_back(i);
        return out;
    }

private:
    static constexpr uint32_t kAllMembers = 0xFFFFFFFFu;

    void edge(uint32_t from, uint32_t to) {
        if (from != 0 && to != 0) edges_[from].push_back(to);
    }
    uint32_t rootOf(uint32_t pointer) const {
        auto it = root_.find(pointer);
        return it == root_.end() ? pointer : it->second;
    }
    uint32_t constantValue(uint32_t id) const {
        auto it = m_.constants.find(id);
        return it == m_.constants.end() ? kAllMembers : it->second;
    }
    // Walks the values the condition is made from; false when one comes from outside the block.
    bool onlyUniform(uint32_t condition, std::vector<uint32_t>& found) const {
        // Marking ids as seen keeps the walk finite on cycles, such as a loop counter stored back
        // into its own variable.
        std::unordered_set<uint32_t> seen{condition};
        std::vector<uint32_t> stack{condition};
        while (!stack.empty()) {
            const uint32_t id = stack.back();
            stack.pop_back();
            if (id == block_) {
                found.push_back(kAllMembers);
                continue;
            }
            if (auto member = member_.find(id); member != member_.end()) found.push_back(member->second);
            if (auto storage = m_.storageOf.find(id); storage != m_.storageOf.end()) {
                const uint32_t c = storage->second;
                // Uniform and push-constant variables pass without adding a member, while an input
                // or sampler ends the walk and the caller discards what found holds by then. A
                // condition made of constants alone returns true with found empty and selects
                // nothing.
                if (c != Function && c != Private && c != Uniform && c != PushConstant) return false;
            }
            auto next = edges_.find(id);
            if (next == edges_.end()) continue;
            for (uint32_t to : next->second) {
                if (seen.insert(to).second) stack.push_back(to);
            }
        }
        return true;
    }

    const Module& m_;
    uint32_t block_;
    uint32_t memberCount_;
    uint32_t function_ = 0;
    std::unordered_map<uint32_t, std::vector<uint32_t>> edges_, params_, returns_;
    // root_ leads from a pointer to the variable or parameter it starts from; member_ leads from a
    // chain into the block to its member index, or to kAllMembers.
    std::unordered_map<uint32_t, uint32_t> root_, member_;
    std::vector<std::vector<uint32_t>> calls_;
    std::vector<uint32_t> conditions_;
};

}  // namespace

std::string readSpirvString(const uint32_t* words, size_t maxWords) {
    std::string text;
    for (size_t i = 0; i < maxWords; ++i) {
        for (int shift = 0; shift < 32; shift += 8) {
            // The word 0x6E69616D yields "main". Shifting the value, rather than copying its
            // bytes, gives the same text on machines of either byte order.
            const char c = static_cast<char>((words[i] >> shift) & 0xFF);
            if (c == '\0') return text;
            text.push_back(c);
        }
    }
    return text;
}

bool reflectSpirv(const uint32_t* words, size_t wordCount, StageReflection& out, std::string& error) {
    out = StageReflection{};
    if (words == nullptr || wordCount <= 4 || words[0] != kMagic) {
        error = "not a SPIR-V module";
        return false;
    }
    Module m;
    for (size_t at = 5; at < wordCount;) {
        // The first word holds the length above and the opcode below: 0x0004003B is OpVariable
        // (59) with 4 words, the fewest it may have. A length of 0 would never advance the loop,
        // and one past the end would read beyond the words.
        const uint32_t count = words[at] >> 16;
        const uint32_t op = words[at] & 0xFFFF;
        if (count == 0 || count > wordCount - at || count < wordsNeeded(op, words + at, count)) {
            error = "a broken SPIR-V instruction";
            return false;
        }
        readInstruction(op, words + at, count, m);
        at += count;
    }
    uint64_t blockSize = 0;
    uint32_t blockVariable = 0;
    for (const Variable& variable : m.variables) {
        const Type* pointer = findType(m, variable.type);
        if (pointer == nullptr || pointer->op != OpTypePointer) continue;
        const Type* pointee = findType(m, pointer->a);
        if (pointee == nullptr) continue;
        switch (variable.storage) {
        case Uniform: {
            if (valueOr(m.sets, variable.id, 0u) != 0 || valueOr(m.bindings, variable.id, 0u) != 0) break;
            if (pointee->op != OpTypeStruct) break;
            blockVariable = variable.id;
            const uint32_t structId = pointer->a;
            for (uint32_t i = 0; i < pointee->members.size(); ++i) {
                UniformMember member;
                member.name = valueOr(m.memberNames, memberKey(structId, i), std::string());
                member.offset = valueOr(m.offsets, memberKey(structId, i), 0u);
                if (!memberSize(m, structId, i, pointee->members[i], member.size)) {
                    error = "the uniform block member '" + member.name + "' has a type this reader does not know";
                    return false;
                }
                // The furthest end counts, whatever order the members come in: a mat4 at 0 and a
                // vec3 at 64 give max(64, 76) = 76, which roundUp16 turns into 80.
                blockSize = std::max<uint64_t>(blockSize, uint64_t{member.offset} + member.size);
                out.members.push_back(std::move(member));
            }
            break;
        }
        case UniformConstant: {
            if (pointee->op != OpTypeSampledImage) break;
            const Type* image = findType(m, pointee->a);
            if (image == nullptr || image->op != OpTypeImage) break;
            SamplerBinding sampler;
            sampler.name = valueOr(m.names, variable.id, std::string());
            sampler.binding = valueOr(m.bindings, variable.id, 0u);
            sampler.kind = image->b == DimCube ? 3 : image->b == Dim3D ? 2 : image->arrayed != 0 ? 1 : 0;
            out.samplers.push_back(std::move(sampler));
            break;
        }
        case Input: {
            // Built-in inputs are supplied by the pipeline rather than by a vertex attribute, so
            // they are left out. A vec3 at location 2 becomes {2, 3}; an input that is not a
            // vector counts as 1 component.
            if (m.builtIns.count(variable.id) != 0) break;
            auto location = m.locations.find(variable.id);
            if (location == m.locations.end()) break;
            out.inputs.push_back(StageInput{location->second, pointee->op == OpTypeVector ? pointee->b : 1});
            break;
        }
        default: break;
        }
    }
    out.blockSize = roundUp16(blockSize);
    if (blockVariable != 0) {
        // Members were appended in struct order, so the constant index in an access chain is also
        // the index into out.members. The walk below repeats no length checks, because the first
        // pass has already refused a bad length.
        BranchMembers branches(m, blockVariable, static_cast<uint32_t>(out.members.size()));
        for (size_t at = 5; at < wordCount; at += words[at] >> 16)
            branches.instruction(words[at] & 0xFFFF, words + at, words[at] >> 16);
        out.branchMembers = branches.members();
    }
    return true;
}

}  // namespace drovik::vulkan
