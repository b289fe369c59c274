// The built-in twin table: its rows, every module checked by spirv-val and read back through
// spirv-dis (spirv_interface.py) against our own reader and the twins' interface; the lookup of a
// source's twin by its tag, and the emulated glCompileShader.
#include "client/render/vulkan/shader_twins.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "client/render/gl/shader_program.h"
#include "client/render/gl/shader_sources.h"
#include "client/render/vulkan/gl_state.h"
#include "client/render/vulkan/program.h"
#include "client/render/vulkan/spirv_reflect.h"

namespace drovik {
namespace {

// Runs one shell command and returns everything it printed. The redirection folds its error output
// into the same text, so a failing tool's own message reaches the test log. When the pipe cannot
// be opened, status becomes -1 and the text is empty, so a caller that checks status for zero
// needs no separate case.
std::string run(const std::string& command, int& status) {
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    std::string out;
    if (pipe == nullptr) {
        status = -1;
        return out;
    }
    char buffer[4096];
    // The pipe is read until fread gives nothing more and only then closed, so a tool with more
    // than 4096 bytes to say is heard to the end. Appending by count keeps zero bytes as well.
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    // On Linux this is a wait status and not the plain exit code: a tool that exits with 1 gives
    // 256. Compare it with zero and with nothing else.
    status = pclose(pipe);
    return out;
}

// The module's words in a file of the test's temporary folder.
std::string writeModule(const vulkan::ShaderTwin& twin) {
    // The path depends on the twin's name alone, as in gui.vert.spv, so tests that write the same
    // twin overwrite the file with the same bytes.
    const auto path = std::filesystem::temp_directory_path() / (std::string(twin.name) + ".spv");
    // The stream is a temporary that ends with this statement, which closes the file before the
    // path is handed to a tool. A word has four bytes, hence the count times 4.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(twin.code),
                                                static_cast<std::streamsize>(twin.wordCount * 4));
    return path.string();
}

using Lines = std::multimap<std::string, std::string>;

// spirv_interface.py's lines of every twin, by their first word: one run of the script for all.
const std::map<std::string, Lines>& disassemblies() {
    // The lambda runs on the first call in the process and later calls share its map. An
    // expectation that fails inside it is therefore charged to whichever test asked first, and
    // later tests only see the resulting map.
    static const std::map<std::string, Lines> all = [] {
        std::string command = std::string("python3 '") + DROVIK_SOURCE_DIR + "/tests/client/render/vulkan/spirv_interface.py'";
        std::map<std::string, std::string> nameOfPath;
        for (size_t i = 0; i < vulkan::shaderTwinCount; ++i) {
            const std::string path = writeModule(vulkan::shaderTwins[i]);
            // The script heads each module's lines with the path it was given, so the path is kept
            // exactly as passed to find the twin's name again.
            nameOfPath[path] = vulkan::shaderTwins[i].name;
            command += " '" + path + "'";
        }
        int status = 0;
        const std::string out = run(command, status);
        // A failed run is reported but the output is parsed all the same; twins that are absent
        // from it fail later in disassembly().
        EXPECT_EQ(status, 0) << out;
        std::map<std::string, Lines> result;
        Lines* current = nullptr;
        std::istringstream in(out);
        for (std::string line; std::getline(in, line);) {
            // A search from the end that may only start at 0 is a test for the prefix. The three
            // characters of the mark are then cut off to leave the path.
            if (line.rfind("== ", 0) == 0) {
                // The pointer stays valid while further twins are added, because a std::map does
                // not move its elements.
                current = &result[nameOfPath[line.substr(3)]];
                continue;
            }
            // Lines before the first heading belong to no module. They can occur because run()
            // mixes error output into the text.
            if (current == nullptr) continue;
            // The first word becomes the key and the rest the value: "entry Vertex main" is stored
            // as "Vertex main" under "entry". A line of one word is stored with an empty value.
            const size_t blank = line.find(' ');
            current->emplace(line.substr(0, blank), blank == std::string::npos ? "" : line.substr(blank + 1));
        }
        return result;
    }();
    return all;
}

// The lines of one twin. A twin the script did not report fails the running test here and yields
// an empty map, so the caller's comparisons go on without a crash. That map is static because a
// reference to it is returned.
const Lines& disassembly(const vulkan::ShaderTwin& twin) {
    static const Lines none;
    auto it = disassemblies().find(twin.name);
    EXPECT_NE(it, disassemblies().end()) << twin.name;
    return it == disassemblies().end() ? none : it->second;
}

// The values under one key, in the order in which the script printed them, since a multimap keeps
// equal keys in the order of insertion. The comparisons of block members, samplers and inputs rely
// on that order. An unknown key gives an empty list.
std::vector<std::string> linesOf(const std::multimap<std::string, std::string>& lines, const std::string& key) {
    std::vector<std::string> out;
    for (auto [it, end] = lines.equal_range(key); it != end; ++it) out.push_back(it->second);
    return out;
}

// The expected names in the order of their bytes, two for each of the twelve programs, the
// fragment stage before the vertex stage. A new twin needs its name at its sorted place here and a
// higher count in the test below.
const char* const kNames[] = {"arm.frag",      "arm.vert",      "blur.frag",   "blur.vert",   "cracks.frag", "cracks.vert",
                              "entity.frag",   "entity.vert",   "gui.frag",    "gui.vert",    "lines.frag",  "lines.vert",
                              "lod.frag",      "lod.vert",      "model.frag",  "model.vert",  "panorama.frag",
                              "panorama.vert", "sky.frag",      "sky.vert",    "sprite.frag", "sprite.vert", "world.frag",
                              "world.vert"};

TEST(ShaderTwins, TheTableHoldsTheTwentyFourTwinsInByteOrder) {
    // This has to stop the test when it fails: the loop below runs to 24 and would otherwise read
    // past a shorter table.
    ASSERT_EQ(vulkan::shaderTwinCount, 24u);
    for (size_t i = 0; i < 24; ++i) {
        EXPECT_STREQ(vulkan::shaderTwins[i].name, kNames[i]);
        // The first word of a SPIR-V module is its magic number. Comparing it as a whole word also
        // proves that the words are in this machine's byte order.
        EXPECT_EQ(vulkan::shaderTwins[i].code[0], 0x07230203u);
        EXPECT_EQ(vulkan::shaderTwins[i].code[1], 0x00010500u) << "SPIR-V 1.5";
    }
}

TEST(ShaderTwins, EveryModuleIsValidAndOfItsStage) {
    for (size_t i = 0; i < vulkan::shaderTwinCount; ++i) {
        const vulkan::ShaderTwin& twin = vulkan::shaderTwins[i];
        SCOPED_TRACE(twin.name);
        int status = 0;
        const std::string out = run("spirv-val --target-env vulkan1.2 '" + writeModule(twin) + "'", status);
        EXPECT_EQ(status, 0) << out;
        const Lines& lines = disassembly(twin);
        const bool vertex = std::string(twin.name).ends_with(".vert");
        // Comparing whole lists demands exactly one such line, so a missing or a repeated one
        // fails as well.
        EXPECT_EQ(linesOf(lines, "version"), std::vector<std::string>{"1.5"});
        EXPECT_EQ(linesOf(lines, "source"), std::vector<std::string>{"GLSL 450"});
        EXPECT_EQ(linesOf(lines, "entry"), std::vector<std::string>{vertex ? "Vertex main" : "Fragment main"});
        // Vulkan requires the upper left origin of a fragment entry point, while a vertex module
        // has no such mode and must list none.
        EXPECT_EQ(linesOf(lines, "origin"), vertex ? std::vector<std::string>{} : std::vector<std::string>{"OriginUpperLeft"});
    }
}

// Our reader's results are written out in the script's own line format, then compared as text. The
// order counts too: members, samplers and inputs must come out of both readers in the same
// sequence.
TEST(ShaderTwins, OurReaderAgreesWithTheDisassembly) {
    for (size_t i = 0; i < vulkan::shaderTwinCount; ++i) {
        const vulkan::ShaderTwin& twin = vulkan::shaderTwins[i];
        SCOPED_TRACE(twin.name);
        vulkan::StageReflection stage;
        std::string error;
        ASSERT_TRUE(vulkan::reflectSpirv(twin.code, twin.wordCount, stage, error)) << error;
        const Lines& lines = disassembly(twin);
        std::vector<std::string> members, samplers, inputs;
        // The line is name, offset and size with single blanks between, as the script prints it.
        for (const auto& m : stage.members)
            members.push_back(m.name + " " + std::to_string(m.offset) + " " + std::to_string(m.size));
        for (const auto& s : stage.samplers)
            samplers.push_back(s.name + " " + std::to_string(s.binding) + " " + std::to_string(s.kind));
        for (const auto& in : stage.inputs) inputs.push_back(std::to_string(in.location) + " " + std::to_string(in.components));
        EXPECT_EQ(members, linesOf(lines, "member"));
        EXPECT_EQ(samplers, linesOf(lines, "sampler"));
        EXPECT_EQ(inputs, linesOf(lines, "input"));
        EXPECT_EQ(linesOf(lines, "blocksize"), std::vector<std::string>{std::to_string(stage.blockSize)});
    }
}

// The twins' interface: the block's members with their offsets, the vertex inputs, the varyings
// (location, flat, name), the fragment samplers (binding, name, kind) and the output's name.
struct Interface {
    // The program's name without a stage; ".vert" and ".frag" are appended to find its two twins.
    const char* base;
    // Names and byte offsets in the order of the block. Sizes are left out here and checked
    // against our own reader in the test above.
    std::vector<std::pair<const char*, uint32_t>> block;
    // Stays empty for a program whose vertex stage takes no attributes, as with blur and sky.
    std::vector<std::pair<uint32_t, const char*>> inputs;
    std::vector<std::tuple<uint32_t, bool, const char*>> varyings;
    // The binding numbers need not be consecutive: lod uses 0 and 2 and leaves 1 out.
    std::vector<std::tuple<uint32_t, const char*, uint32_t>> samplers;
    const char* output;
};

// One row describes both stages of a program, so the number of rows is half the number of twins.
// Spelling out the offsets pins the spacing as well: in entity, uTint starts at 80 and uHurt at
// 92, twelve bytes on. A member added to a shader's block needs its entry here.
const std::vector<Interface>& interfaces() {
    static const std::vector<Interface> table = {
        {"arm", {{"uProj", 0}, {"uLight", 64}}, {{0, "aPos"}, {1, "aUv"}, {2, "aShade"}},
         {{0, false, "vUv"}, {1, false, "vShade"}}, {{0, "uSkin", 0}}, "frag"},
        {"blur", {{"uInSize", 0}, {"uBlurDir", 8}, {"uRadius", 16}}, {}, {{0, false, "texCoord"}}, {{0, "uInput", 0}}, "fragColor"},
        {"cracks", {{"uViewProj", 0}}, {{0, "aPos"}, {1, "aUv"}}, {{0, false, "vUv"}}, {{0, "uTex", 0}}, "frag"},
        {"entity", {{"uProj", 0}, {"uLight", 64}, {"uTint", 80}, {"uHurt", 92}}, {{0, "aPos"}, {1, "aUv"}, {2, "aShade"}},
         {{0, false, "vUv"}, {1, false, "vShade"}}, {{0, "uSkin", 0}}, "frag"},
        {"gui", {{"uProjection", 0}, {"uCutoff", 64}}, {{0, "aPos"}, {1, "aUV"}, {2, "aColor"}},
         {{0, false, "vUV"}, {1, false, "vColor"}}, {{0, "uTexture", 0}}, "fragColor"},
        {"lines", {{"uViewProj", 0}}, {{0, "aPos"}, {1, "aColor"}}, {{0, false, "vColor"}}, {}, "frag"},
        {"lod",
         {{"uViewProj", 0}, {"uOffset", 64}, {"uCell", 76}, {"uFogColor", 80}, {"uFogRange", 96}, {"uEnvFog", 104},
          {"uHoleOrigin", 112}, {"uHoleRadius2", 120}, {"uGroundLayers0", 128}, {"uGroundLayers1", 144}, {"uGroundLayers2", 160}},
         {{0, "aPos"}, {1, "aColor"}},
         {{0, false, "vColorDist"}, {1, false, "vUvXz"}, {2, true, "vGroundFlat"}},
         {{0, "uTex", 1}, {2, "uLightmap", 0}}, "frag"},
        {"model", {{"uAlphaCut", 0}, {"uGamma", 4}},
         {{0, "aPos"}, {1, "aUv"}, {2, "aColor"}, {3, "aLight"}, {4, "aMatrix0"}, {5, "aMatrix1"}, {6, "aMatrix2"}, {7, "aMatrix3"}},
         {{0, false, "vUv"}, {1, true, "vLayer"}, {2, false, "vTint"}, {3, false, "vLight"}, {4, false, "vBoard"}}, {{0, "uTex", 1}, {1, "uLightmap", 0}},
         "frag"},
        {"panorama", {{"uProjection", 0}, {"uView", 64}}, {{0, "aPos"}}, {{0, false, "vDirection"}}, {{0, "uSky", 3}}, "fragColor"},
        {"sky",
         {{"uForward", 0}, {"uRight", 16}, {"uUp", 32}, {"uTan", 48}, {"uHorizon", 64}, {"uZenith", 80}, {"uSunDir", 96},
          {"uAngle", 112}, {"uStars", 120}, {"uGlow", 128}, {"uMoon", 144}},
         {}, {{0, false, "vNdc"}}, {{0, "uCelestial", 0}}, "frag"},
        {"sprite", {{"uViewProj", 0}, {"uFogColor", 64}, {"uFullbright", 76}, {"uFogRange", 80}},
         {{0, "aPos"}, {1, "aUv"}, {2, "aColor"}, {3, "aInfo"}},
         {{0, false, "vUv"}, {1, false, "vColor"}, {2, false, "vDist"}, {3, true, "vLayer"}, {4, true, "vFromBlocks"}},
         {{0, "uPicture", 0}, {1, "uPictures", 1}, {2, "uLightmap", 0}}, "frag"},
        {"world",
         {{"uViewProj", 0}, {"uOffset", 64}, {"uInstanced", 76}, {"uFogColor", 80}, {"uFogRange", 96}, {"uEnvFog", 104},
          {"uAlphaCut", 112}, {"uGamma", 116}, {"uFade", 120}, {"uHeldOrigin", 128}, {"uHeldOn", 140}},
         {{0, "aPos"}, {1, "aUv"}, {2, "aColor"}, {3, "aLight"}, {4, "aSectionOffset"}},
         {{0, false, "vUvLight"}, {1, false, "vTintLayer"}, {2, false, "vPosDistance"}},
         {{0, "uTex", 1}, {1, "uHeldLight", 2}, {2, "uLightmap", 0}}, "frag"},
    };
    return table;
}

// Finds a row by its full name, going through the table from the start. An unknown name throws,
// which gtest reports as a failure of the running test, since there is no row to return a
// reference to.
const vulkan::ShaderTwin& twinNamed(const std::string& name) {
    for (size_t i = 0; i < vulkan::shaderTwinCount; ++i)
        if (name == vulkan::shaderTwins[i].name) return vulkan::shaderTwins[i];
    throw std::out_of_range("no twin " + name);
}

// The members each twin's branches depend on alone (what lavapipe folds into a compiled copy):
// the sky's sun, stars and glow, the blur's radius (its loop), the world's held light and
// instancing switch (a select), the sprites' full brightness; no member of a condition that also
// reads a varying, a texel or a local made from them (the world's alpha cut and light formula,
// the GUI's cut-off).
TEST(ShaderTwins, BranchMembersAreTheOnesAConditionReadsAlone) {
    // An entry appears only when a twin has at least one branch member. The comparison of the
    // whole maps therefore also proves that the other 19 twins have none.
    std::map<std::string, std::vector<std::string>> found;
    for (size_t i = 0; i < vulkan::shaderTwinCount; ++i) {
        const vulkan::ShaderTwin& twin = vulkan::shaderTwins[i];
        vulkan::StageReflection stage;
        std::string error;
        ASSERT_TRUE(vulkan::reflectSpirv(twin.code, twin.wordCount, stage, error)) << error;
        // The branch members are indices into stage.members and are turned into names here. They
        // are compared in the order the reader lists them, which for the sky is uSunDir, uStars,
        // uGlow.
        for (uint32_t index : stage.branchMembers) found[twin.name].push_back(stage.members[index].name);
    }
    const std::map<std::string, std::vector<std::string>> expected = {
        {"blur.frag", {"uRadius"}},         {"sky.frag", {"uSunDir", "uStars", "uGlow"}},
        {"sprite.frag", {"uFullbright"}}, {"world.frag", {"uHeldOn"}},
        {"world.vert", {"uInstanced"}}};
    EXPECT_EQ(found, expected);
}

// The storage form of each twin with branch members (lavapipe's): the module stays valid, and
// its chains into the storage variable (binding 1) reach exactly those members while the others
// are still read through the uniform block (binding 0).
TEST(ShaderTwins, TheStorageFormReadsOnlyTheBranchMembersThroughTheStorageBuffer) {
    // Counts the twins that were really examined. Without it, a reader that found no branch
    // members at all would skip every twin and the test would pass.
    int withBranches = 0;
    for (size_t i = 0; i < vulkan::shaderTwinCount; ++i) {
        const vulkan::ShaderTwin& twin = vulkan::shaderTwins[i];
        vulkan::StageReflection stage;
        std::string error;
        ASSERT_TRUE(vulkan::reflectSpirv(twin.code, twin.wordCount, stage, error)) << error;
        if (stage.branchMembers.empty()) continue;
        ++withBranches;
        SCOPED_TRACE(twin.name);
        const std::vector<uint32_t> words = vulkan::storageMembersForm(twin.code, twin.wordCount, stage.branchMembers);
        // The extra ".storage" keeps this file apart from the unchanged module that writeModule()
        // puts in the same folder.
        const auto path = std::filesystem::temp_directory_path() / (std::string(twin.name) + ".storage.spv");
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(words.data()),
                                                    static_cast<std::streamsize>(words.size() * 4));
        int status = 0;
        const std::string valid = run("spirv-val --target-env vulkan1.2 '" + path.string() + "'", status);
        EXPECT_EQ(status, 0) << valid;
        // The raw ids make every id a number, as in %15. The patterns below match digits only and
        // would miss the readable names that spirv-dis prints otherwise.
        const std::string text = run("spirv-dis --raw-id '" + path.string() + "'", status);
        ASSERT_EQ(status, 0) << text;
        // Variables of each class with their bindings, the constants' values, then the chains.
        std::map<std::string, std::string> classOf, bindingOf, constants;
        // Keyed by the id a chain starts from. Only the first index is kept, because within a
        // block that index selects the member.
        std::map<std::string, std::set<uint32_t>> chained;  // variable -> first indices
        std::istringstream lines(text);
        // In "%30 = OpAccessChain %8 %15 %17" the chain pattern skips the result type %8 and
        // captures the base %15 and the first index %17; further indices are ignored. The variable
        // pattern captures an id and its storage class, the other two an id and a number.
        const std::regex variable(R"((%\d+) = OpVariable %\d+ (\w+))"), binding(R"(OpDecorate (%\d+) Binding (\d+))"),
            constant(R"((%\d+) = OpConstant %\d+ (\d+))"), chain(R"(= OpAccessChain %\d+ (%\d+) (%\d+))");
        // Chains are collected first and resolved after the last line, so the result does not
        // depend on where the constants stand in the text.
        std::vector<std::pair<std::string, std::string>> chains;
        for (std::string line; std::getline(lines, line);) {
            std::smatch m;
            if (std::regex_search(line, m, variable)) classOf[m[1]] = m[2];
            else if (std::regex_search(line, m, binding)) bindingOf[m[1]] = m[2];
            else if (std::regex_search(line, m, constant)) constants[m[1]] = m[2];
            else if (std::regex_search(line, m, chain)) chains.emplace_back(m[1], m[2]);
        }
        // An index is itself an id, so its value is looked up among the constants. SPIR-V demands
        // a constant index for a member of a struct, so no access to a block is lost when other
        // indices are passed over.
        for (const auto& [base, index] : chains)
            if (constants.count(index) != 0) chained[base].insert(uint32_t(std::stoul(constants[index])));
        std::set<std::string> storageNames, uniformNames;
        for (const auto& [id, storageClass] : classOf) {
            // Inputs, outputs, samplers and locals have other storage classes and play no part in
            // the split of the block.
            if (storageClass != "StorageBuffer" && storageClass != "Uniform") continue;
            // The bindings were read as text, so they are compared as text. A variable without a
            // binding gives an empty string and fails.
            EXPECT_EQ(bindingOf[id], storageClass == "StorageBuffer" ? "1" : "0") << id;
            // at() makes an index beyond the reflected members throw instead of reading outside
            // the list.
            for (uint32_t member : chained[id])
                (storageClass == "StorageBuffer" ? storageNames : uniformNames).insert(stage.members.at(member).name);
        }
        std::set<std::string> branchNames;
        for (uint32_t member : stage.branchMembers) branchNames.insert(stage.members[member].name);
        // The two sets must match in both directions: a branch member that is never read through
        // the storage buffer fails just as an ordinary member that is.
        EXPECT_EQ(storageNames, branchNames);
        EXPECT_FALSE(uniformNames.empty()) << "the other members stay in the uniform block";
        // Together with the comparison above this shows that no branch member is still read
        // through its old place in the uniform block. For world.frag, uHeldOn must be among the
        // storage names and absent from these.
        for (const std::string& name : uniformNames) EXPECT_EQ(branchNames.count(name), 0u) << name;
    }
    // The same five twins as in the expected map of the test before; both change when a shader
    // gains or loses its last branch member.
    EXPECT_EQ(withBranches, 5);
}

TEST(ShaderTwins, EveryPairKeepsItsInterface) {
    // Twelve rows of two stages make up the 24 twins, so a program missing from the interface list
    // is noticed.
    ASSERT_EQ(interfaces().size() * 2, vulkan::shaderTwinCount);
    for (const Interface& expected : interfaces()) {
        SCOPED_TRACE(expected.base);
        const Lines& vertex = disassembly(twinNamed(std::string(expected.base) + ".vert"));
        const Lines& fragment = disassembly(twinNamed(std::string(expected.base) + ".frag"));
        // Both stages are held to the complete block, also where a stage reads only part of it,
        // since one set of offsets serves the whole program.
        for (const auto* stage : {&vertex, &fragment}) {
            std::vector<std::string> block, wanted;
            // The last word, the size, is cut off because the interface list has none: "uProj 0
            // 64" would become "uProj 0".
            for (const std::string& line : linesOf(*stage, "member")) block.push_back(line.substr(0, line.rfind(' ')));
            for (const auto& [name, offset] : expected.block) wanted.push_back(std::string(name) + " " + std::to_string(offset));
            EXPECT_EQ(block, wanted) << "the same block in both stages";
        }
        std::set<std::string> inputs, wantedInputs, varyingsOut, varyingsIn, wantedVaryings, samplers, wantedSamplers;
        // These lines hold location, flat and name. The first and the last word are joined and the
        // flat digit drops out, so "0 0 aPos" becomes "0 aPos"; the cut at the last blank brings
        // the separating blank along.
        for (const std::string& line : linesOf(vertex, "flatinput")) inputs.insert(line.substr(0, line.find(' ')) + line.substr(line.rfind(' ')));
        for (const auto& [location, name] : expected.inputs) wantedInputs.insert(std::to_string(location) + " " + name);
        EXPECT_EQ(inputs, wantedInputs);
        // The varyings are compared as whole lines on both sides, so location, flatness and name
        // must agree between the stage that writes them and the stage that reads them.
        for (const std::string& line : linesOf(vertex, "output")) varyingsOut.insert(line);
        for (const std::string& line : linesOf(fragment, "flatinput")) varyingsIn.insert(line);
        for (const auto& [location, flat, name] : expected.varyings)
            wantedVaryings.insert(std::to_string(location) + " " + (flat ? "1" : "0") + " " + name);
        EXPECT_EQ(varyingsOut, wantedVaryings);
        EXPECT_EQ(varyingsIn, wantedVaryings);
        EXPECT_TRUE(linesOf(vertex, "sampler").empty()) << "no vertex twin samples";
        for (const std::string& line : linesOf(fragment, "sampler")) samplers.insert(line);
        for (const auto& [binding, name, kind] : expected.samplers)
            wantedSamplers.insert(std::string(name) + " " + std::to_string(binding) + " " + std::to_string(kind));
        EXPECT_EQ(samplers, wantedSamplers);
        // Exactly one colour output, at location 0 and not flat, under the name from the list.
        EXPECT_EQ(linesOf(fragment, "output"), std::vector<std::string>{std::string("0 0 ") + expected.output});
        // Each line is a name, a constant id and a default. The ids 0 and 1 match the bits
        // findShaderTwin sets for the two defines, 1 for LIGHT_LUT and 2 for FLAT_NORMAL. World is
        // compared as a set, so the order of its two lines does not matter.
        const std::vector<std::string> specs = linesOf(fragment, "spec");
        if (std::string(expected.base) == "world")
            EXPECT_EQ(std::set<std::string>(specs.begin(), specs.end()),
                      (std::set<std::string>{"LIGHT_LUT 0 true", "FLAT_NORMAL 1 true"}));
        else if (std::string(expected.base) == "model")
            EXPECT_EQ(specs, std::vector<std::string>{"LIGHT_LUT 0 true"});
        else
            EXPECT_TRUE(specs.empty());
        EXPECT_TRUE(linesOf(vertex, "spec").empty());
    }
}

// What glslangValidator's reflection lists as active in a GL text: uniforms, samplers, inputs.
struct GlReflection {
    std::set<std::string> uniforms, samplers, inputs;
};

// Writes the text to a file and sorts the tool's report into three sets of names. The file's
// extension tells glslangValidator the stage, so it must follow from the vertex argument. The
// query option needs the linking option beside it.
GlReflection glslangReflection(const std::string& text, bool vertex, const std::string& label) {
    const auto path = std::filesystem::temp_directory_path() / (label + (vertex ? ".vert" : ".frag"));
    std::ofstream(path) << text;
    int status = 0;
    const std::string out = run("glslangValidator -l -q '" + path.string() + "'", status);
    EXPECT_EQ(status, 0) << out;
    GlReflection r;
    std::string section;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        // A heading applies to the lines after it until the next one. Lines under headings not
        // handled below are dropped.
        if (line.ends_with("reflection:")) {
            section = line;
            continue;
        }
        const size_t colon = line.find(':');
        // Lines without a name and a type are not entries of the report.
        if (colon == std::string::npos || line.find("type ") == std::string::npos) continue;
        const std::string name = line.substr(0, colon);
        // The type is printed as four hexadecimal digits. From "uTex: offset -1, type 8dc1" the
        // name is uTex and the type 8dc1, which makes it a sampler and not a plain uniform.
        const std::string type = line.substr(line.find("type ") + 5, 4);
        if (section == "Uniform reflection:") {
            // GL_SAMPLER_2D, GL_SAMPLER_3D, GL_SAMPLER_CUBE, GL_SAMPLER_2D_ARRAY
            if (type == "8b5e" || type == "8b5f" || type == "8b60" || type == "8dc1") r.samplers.insert(name);
            else r.uniforms.insert(name);
        } else if (section == "Pipeline input reflection:") {
            // Built-in inputs are listed here too; the caller passes over names that begin with
            // gl_.
            r.inputs.insert(name);
        }
    }
    return r;
}

// Declarations of a GL text, active or not: "uniform T name;" and "layout(location = N) in T name;".
std::map<std::string, std::string> declared(const std::string& text, const std::regex& pattern) {
    // The second group of the pattern is the key and the first the value: "uniform mat4 uProj;" is
    // stored as mat4 under uProj. A name declared twice keeps its last value.
    std::map<std::string, std::string> found;
    for (std::sregex_iterator it(text.begin(), text.end(), pattern), end; it != end; ++it) found[(*it)[2]] = (*it)[1];
    return found;
}

TEST(ShaderTwins, EveryTwinAgreesWithItsGlSource) {
    const std::regex uniformPattern(R"(uniform\s+(\w+)\s+(\w+)\s*;)");
    // Matches only this exact spacing. The location is captured as text so that it compares
    // directly with the words of the disassembly.
    const std::regex inputPattern(R"(layout\(location = (\d+)\) in \w+ (\w+);)");
    // The uniforms of both stages are merged for each program. A twin's block covers the whole
    // program, so a fragment twin may hold a member that only the vertex source declares.
    std::map<std::string, std::map<std::string, std::string>> uniformsOf;  // program -> name -> type
    for (const ShaderSource& source : shaderSources())
        for (const auto& [name, type] : declared(source.text, uniformPattern)) uniformsOf[source.program][name] = type;
    for (const ShaderSource& source : shaderSources()) {
        const bool vertex = source.stage == GL_VERTEX_SHADER;
        SCOPED_TRACE(std::string(source.program) + (vertex ? " vertex" : " fragment"));
        uint32_t flags = 0;
        std::string error;
        // Sources marked for the prelude are looked up with it in front, and the tag must still be
        // found behind the added lines.
        const std::string text = source.prelude ? shaderPrelude(source.text) : std::string(source.text);
        const vulkan::ShaderTwin* twin = vulkan::findShaderTwin(vertex, text, flags, error);
        ASSERT_NE(twin, nullptr) << error;
        const Lines& lines = disassembly(*twin);
        std::set<std::string> block, samplers;
        std::map<std::string, std::string> inputs;  // name -> location
        for (const std::string& line : linesOf(lines, "member")) block.insert(line.substr(0, line.find(' ')));
        for (const std::string& line : linesOf(lines, "sampler")) samplers.insert(line.substr(0, line.find(' ')));
        // In a fragment module the same lines describe varyings, not vertex attributes, so they
        // are left alone.
        if (vertex)
            for (const std::string& line : linesOf(lines, "flatinput"))
                inputs[line.substr(line.rfind(' ') + 1)] = line.substr(0, line.find(' '));
        // The world sources with and without each define.
        std::vector<std::string> variants = {text};
        // One module stands for all combinations of the defines, while the active names of the GL
        // text change with them. Such a source is therefore reflected four times: as built, with
        // no define, and with each define alone.
        if (source.prelude)
            for (const char* defines : {"", "#define LIGHT_LUT\n", "#define FLAT_NORMAL\n"})
                variants.push_back(std::string("#version 330 core\n") + defines + source.text);
        int variant = 0;
        for (const std::string& glText : variants) {
            // The running number gives each variant a file of its own.
            const GlReflection gl = glslangReflection(glText, vertex, std::string(source.program) + "-" + std::to_string(variant++));
            // This direction asks only that whatever GL finds active exists in the twin. The twin
            // may hold more, since GL drops names a variant does not use; the checks after the
            // loop bound that surplus by the declarations.
            for (const std::string& name : gl.uniforms) EXPECT_EQ(block.count(name), 1u) << name;
            for (const std::string& name : gl.samplers) EXPECT_EQ(samplers.count(name), 1u) << name;
            for (const std::string& name : gl.inputs)
                if (name.rfind("gl_", 0) != 0) EXPECT_EQ(inputs.count(name), 1u) << name;
        }
        // Inputs under their GL locations; nothing the GL program lacks.
        const auto glInputs = declared(source.text, inputPattern);
        // Both maps go from name to location, so a missing input, an extra one and a moved one all
        // fail.
        if (vertex) EXPECT_EQ(inputs, glInputs);
        const auto& glUniforms = uniformsOf[source.program];
        for (const std::string& name : block) EXPECT_EQ(glUniforms.count(name), 1u) << name << " is not in the GL program";
        for (const std::string& name : samplers) {
            ASSERT_EQ(glUniforms.count(name), 1u) << name << " is not in the GL program";
            // The name must also be declared as a sampler in GL, whatever its dimension.
            EXPECT_EQ(glUniforms.at(name).rfind("sampler", 0), 0u) << name;
        }
    }
}

// ---- Finding a source's twin ----

TEST(ShaderTwins, TagsFollowTheirRules) {
    // One source text with the expected outcome. The flags are checked whether or not a twin is
    // found.
    struct Case {
        const char* label;
        bool vertex;
        const char* source;
        const char* twin;   // null: refused with `error`
        const char* error;
        uint32_t flags;
    };
    // A carriage return after the name is dropped, while a tab stays part of it and makes the
    // lookup fail. The expected messages also show that the stage is judged by the ".vert" ending
    // before the table is asked: an empty name in a vertex shader is refused for its stage, in a
    // fragment shader for being unknown.
    const Case cases[] = {
        {"no blank after the colon", true, "//vk: nothing\n// vk:world.vert\nvoid main() {}", "world.vert", "", 0},
        {"a tab after the name", false, "// vk: world.vert\t\nvoid main() {}", nullptr,
         "there is no Vulkan shader 'world.vert\t' in this build", 0},
        {"a fragment shader tagged world", false, "// vk: world\n", nullptr, "there is no Vulkan shader 'world' in this build", 0},
        {"a fragment shader tagged world.vert", false, "// vk: world.vert\n", nullptr,
         "the shader is tagged 'world.vert' but is a fragment shader", 0},
        {"a vertex shader tagged lod.frag", true, "// vk: lod.frag\n", nullptr,
         "the shader is tagged 'lod.frag' but is a vertex shader", 0},
        {"only the first tag counts", false, "// vk: gui.frag\n// vk: sky.frag\n", "gui.frag", "", 0},
        {"the tag after the prelude, both defines", false,
         "#version 330 core\n#define LIGHT_LUT\n#define FLAT_NORMAL\n// vk: world.frag\r\nin vec2 vUv;", "world.frag", "", 3},
        {"a define inside a comment counts", true, "// #define FLAT_NORMAL\n// vk: world.vert", "world.vert", "", 2},
        {"flags written on failure too", true, "#define LIGHT_LUT\nvoid main() {}", nullptr,
         "the shader has no \"// vk: <name>\" line, so there is no Vulkan twin to use", 1},
        {"an empty source", true, "", nullptr, "the shader has no \"// vk: <name>\" line, so there is no Vulkan twin to use", 0},
        {"blanks only after the tag, vertex", true, "// vk:   \nvoid main() {}", nullptr,
         "the shader is tagged '' but is a vertex shader", 0},
        {"blanks only after the tag, fragment", false, "// vk:   ", nullptr, "there is no Vulkan shader '' in this build", 0},
        {"the tag at the very end", false, "// vk: sky.frag", "sky.frag", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Both outputs start with stale values, so a call that left them alone would show: 77 is
        // no expected flag value and "old" no expected message.
        uint32_t flags = 77;
        std::string error = "old";
        const vulkan::ShaderTwin* twin = vulkan::findShaderTwin(c.vertex, c.source, flags, error);
        EXPECT_EQ(flags, c.flags);
        if (c.twin != nullptr) {
            ASSERT_NE(twin, nullptr) << error;
            EXPECT_STREQ(twin->name, c.twin);
        } else {
            EXPECT_EQ(twin, nullptr);
            EXPECT_EQ(error, c.error);
        }
    }
    // A table without rows finds nothing.
    uint32_t flags = 0;
    std::string error;
    // The name exists in the real table, so the refusal here can only come from the row count of
    // 0.
    EXPECT_EQ(vulkan::findShaderTwin(true, "// vk: gui.vert", flags, error, vulkan::shaderTwins, 0), nullptr);
    EXPECT_EQ(error, "there is no Vulkan shader 'gui.vert' in this build");
}

TEST(ShaderTwins, CompilingFillsTheShaderObject) {
    // The emulated GL state is shared by the whole process, so the test starts from a reset and
    // ends with one.
    vulkan::resetGlState();
    auto& shaders = vulkan::glState().shaders;
    // Puts a shader straight into the state and returns its index as its GL number. Later pushes
    // may move the elements, so the test keeps numbers and not pointers.
    auto add = [&shaders](uint32_t type, std::string source, bool inUse = true) {
        vulkan::GlShader shader;
        shader.inUse = inUse;
        shader.type = type;
        shader.source = std::move(source);
        shaders.push_back(shader);
        return static_cast<uint32_t>(shaders.size() - 1);
    };
    const uint32_t good = add(0x8B31, "// vk: gui.vert\n");
    // A vertex tag in a fragment shader makes the compile fail, while the define in front shows
    // that the flags are recorded in spite of the failure.
    const uint32_t bad = add(0x8B30, "#define LIGHT_LUT\n// vk: gui.vert\n");
    // Its source would compile, so only the cleared inUse mark can keep it from doing so.
    const uint32_t deleted = add(0x8B31, "// vk: gui.vert\n", false);
    vulkan::glemu::CompileShader(good);
    EXPECT_TRUE(shaders[good].compiled);
    EXPECT_STREQ(shaders[good].twin->name, "gui.vert");
    EXPECT_EQ(shaders[good].infoLog, "");
    vulkan::glemu::CompileShader(bad);
    EXPECT_FALSE(shaders[bad].compiled);
    EXPECT_EQ(shaders[bad].twin, nullptr);
    EXPECT_EQ(shaders[bad].specFlags, 1u);
    EXPECT_EQ(shaders[bad].infoLog, "the shader is tagged 'gui.vert' but is a fragment shader");
    // A recompile after a fix clears the log.
    shaders[bad].source = "// vk: gui.frag\n";
    vulkan::glemu::CompileShader(bad);
    EXPECT_TRUE(shaders[bad].compiled);
    EXPECT_EQ(shaders[bad].infoLog, "");
    // Deleted and never-made numbers change nothing.
    vulkan::glemu::CompileShader(deleted);
    // Neither number belongs to a shader made here, and 999 lies far beyond the end of the list.
    vulkan::glemu::CompileShader(0);
    vulkan::glemu::CompileShader(999);
    EXPECT_FALSE(shaders[deleted].compiled);
    EXPECT_EQ(shaders[deleted].twin, nullptr);
    vulkan::resetGlState();
}

// Looks up the twin of every client source and then goes the other way, asking that every row of
// the table is named by some source. The first half catches a shader without a twin, the second a
// twin left without a shader.
TEST(ShaderTwins, EverySourceOfTheClientFindsItsRow) {
    std::set<std::string> named;
    std::set<std::string> programs;
    for (const ShaderSource& source : shaderSources()) {
        SCOPED_TRACE(std::string(source.program) + (source.stage == GL_VERTEX_SHADER ? " vertex" : " fragment"));
        // The same text that the client's shader would have with its prelude, so the tag is
        // searched for under real conditions.
        const std::string text = source.prelude ? shaderPrelude(source.text) : std::string(source.text);
        uint32_t flags = 0;
        std::string error;
        const vulkan::ShaderTwin* twin = vulkan::findShaderTwin(source.stage == GL_VERTEX_SHADER, text, flags, error);
        ASSERT_NE(twin, nullptr) << error;
        named.insert(twin->name);
        programs.insert(source.program);
    }
    // Rows no source names yet: the programs whose GL sources this build lacks (the entity and
    // hand renderers' land with them).
    for (size_t i = 0; i < vulkan::shaderTwinCount; ++i) {
        const std::string name = vulkan::shaderTwins[i].name;
        // The part before the dot is the program: entity.vert belongs to entity. An unnamed row is
        // excused only while its program has no source at all; once one stage of it is present,
        // the twin of the other must be named too.
        const std::string base = name.substr(0, name.find('.'));
        if (named.count(name) != 0) continue;
        EXPECT_TRUE((base == "entity" && programs.count("entity") == 0) || (base == "arm" && programs.count("arm") == 0))
            << name << " is named by no source";
    }
}

}  // namespace
}  // namespace drovik
