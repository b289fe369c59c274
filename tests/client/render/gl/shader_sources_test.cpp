// Every GLSL source of the client's table: its tag line, its version line, glslangValidator's
// verdict (world sources after the prelude, in all four define combinations) and a link on Mesa
// of each program. The check itself is shown to reject what it must on small fixtures.
#include "client/render/gl/shader_sources.h"

#include "client/render/gl/shader_program.h"
#include "tests/gl_harness/gl_harness.h"
#include "tests/kit/kit.h"
#include "tests/kit/scoped_env.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace drovik {
namespace {

// Modules a tag line may name. problemsOf cuts the name out from between "// vk: " and the stage
// extension and looks it up here, so a source tagged for a new module fails until its name is
// added.
const std::set<std::string> kModules = {"arm",   "blur",     "cracks", "entity", "gui",  "lines",
                                        "lod",   "model",    "panorama", "sky", "sprite", "world"};

// command -v only looks the tool up in the shell and starts nothing; exit status 0 means it was
// found. The two tests that call problemsOf ask this first and skip on false.
bool haveValidator() { return std::system("command -v glslangValidator >/dev/null 2>&1") == 0; }

// Gives the text before the first newline, or all of it when there is none. next gets the index
// just after that newline, or text.size() without one, so text.substr(next) stays in range and is
// empty at the end.
std::string firstLine(const std::string& text, size_t* next = nullptr) {
    size_t end = text.find('\n');
    if (next) *next = end == std::string::npos ? text.size() : end + 1;
    return text.substr(0, end);
}

// glslangValidator's verdict on one text of a stage: empty when it passes, else its output.
std::string validate(const std::string& text, GLenum stage, const std::string& label) {
    std::filesystem::path folder = kit::freshFolder("glsl");
    // glslangValidator picks the stage from the file extension, so the name is part of the input:
    // a vertex text saved as .frag would be judged by the wrong rules.
    std::filesystem::path file = folder / (stage == GL_VERTEX_SHADER ? "source.vert" : "source.frag");
    kit::writeTextFile(file, text);
    // The quotes keep a path with spaces in one argument. popen reads standard output alone, so
    // 2>&1 is needed to catch what the tool writes to standard error.
    std::string command = "glslangValidator '" + file.string() + "' 2>&1";
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return "cannot start glslangValidator";
    // The loop below drains the pipe until fread returns 0, before pclose closes it, so a message
    // longer than this buffer is kept whole.
    char buffer[512];
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
    int status = pclose(pipe);
    // With an error_code, remove_all reports a failed cleanup instead of throwing, so a leftover
    // folder does not hide the verdict.
    std::error_code error;
    std::filesystem::remove_all(folder, error);
    if (status == 0) return "";
    // An empty string means the text passed, so a tool that fails without printing anything still
    // has to give some words here.
    return label + ": " + (output.empty() ? "glslangValidator failed" : output);
}

// Every problem of one source: the tag line, the version line, and each text that would be
// compiled (with the prelude: one per define combination) as glslangValidator sees it.
std::vector<std::string> problemsOf(const ShaderSource& source) {
    std::vector<std::string> problems;
    const std::string label = std::string(source.program) + (source.stage == GL_VERTEX_SHADER ? " vertex" : " fragment");
    const std::string text = source.text;
    size_t next = 0;
    std::string tag = firstLine(text, &next);
    const std::string ext = source.stage == GL_VERTEX_SHADER ? ".vert" : ".frag";
    const std::string prefix = "// vk: ";
    // rfind with position 0 tests for the prefix at the start. The length test must come before
    // the compare: it leaves at least one character for the module and keeps the unsigned
    // subtractions from wrapping. For "// vk: gui.vert" the length is 15, the prefix 7 and the
    // extension 5, so substr(7, 3) gives "gui".
    if (tag.rfind(prefix, 0) != 0 || tag.size() <= prefix.size() + ext.size() ||
        tag.compare(tag.size() - ext.size(), ext.size(), ext) != 0 ||
        !kModules.count(tag.substr(prefix.size(), tag.size() - prefix.size() - ext.size())))
        problems.push_back(label + ": the first line is \"" + tag + "\", not \"// vk: <module>" + ext + "\"");
    // The comparison is exact, so a trailing space or carriage return on the version line is
    // reported too.
    std::string second = firstLine(text.substr(next));
    if (!source.prelude && second != "#version 330 core")
        problems.push_back(label + ": the second line is \"" + second + "\", not \"#version 330 core\"");
    // The search runs over the whole text, so a "#version" inside a comment also counts.
    if (source.prelude && text.find("#version") != std::string::npos)
        problems.push_back(label + ": a prelude source has a version line of its own");

    std::vector<std::string> texts;
    if (!source.prelude) {
        texts.push_back(text);
    } else {
        kit::ScopedEnv env;
        // The check relies on shaderPrelude reading both variables at each call, so they are set
        // before each text is built. The casts give both list elements one type; nullptr beside a
        // string literal would not deduce.
        for (const char* lut : {static_cast<const char*>(nullptr), "1"})
            for (const char* flat : {static_cast<const char*>(nullptr), "1"}) {
                env.set("DROVIK_NO_LIGHTLUT", lut);
                env.set("DROVIK_NO_FLATNORMAL", flat);
                texts.push_back(shaderPrelude(source.text));
            }
    }
    for (const std::string& t : texts) {
        std::string verdict = validate(t, source.stage, label);
        // Each failing text is a problem of its own, so one source can add up to four. The text is
        // attached because the validator's line numbers count from the top of the prelude, not of
        // the source.
        if (!verdict.empty()) problems.push_back(verdict + "\n--- text ---\n" + t);
    }
    return problems;
}

TEST(ShaderSources, EverySourcePassesTheValidatorAndCarriesItsTags) {
    if (!haveValidator()) GTEST_SKIP() << "glslangValidator is not installed (tools/setup installs glslang-tools)";
    // ADD_FAILURE does not stop the test, so one run lists the problems of the whole table.
    for (const ShaderSource& source : shaderSources())
        for (const std::string& problem : problemsOf(source)) ADD_FAILURE() << problem;
}

TEST(ShaderSources, EveryProgramHasBothStagesOnce) {
    std::set<std::pair<std::string, GLenum>> seen;
    for (const ShaderSource& source : shaderSources()) {
        EXPECT_TRUE(source.stage == GL_VERTEX_SHADER || source.stage == GL_FRAGMENT_SHADER) << source.program;
        // emplace gives second == false when the pair is already in the set, which is how a
        // repeated row shows. The next loop then looks for each pair's partner: a program with a
        // vertex row alone fails on its missing fragment pair.
        EXPECT_TRUE(seen.emplace(source.program, source.stage).second) << source.program << " twice";
    }
    for (const auto& [program, stage] : seen) {
        GLenum other = stage == GL_VERTEX_SHADER ? GL_FRAGMENT_SHADER : GL_VERTEX_SHADER;
        EXPECT_TRUE(seen.count({program, other})) << program << " lacks a stage";
    }
    for (const ShaderSource& source : shaderSources())
        EXPECT_EQ(shaderSource(source.program, source.stage), source.text) << source.program;
    EXPECT_THROW(shaderSource("no such program", GL_VERTEX_SHADER), std::logic_error);
}

// The check above rejects what it must: a wrong tag, a missing version line, a text that does
// not compile, and a prelude source that breaks in only one define combination.
TEST(ShaderSources, TheCheckRejectsBrokenFixtures) {
    if (!haveValidator()) GTEST_SKIP() << "glslangValidator is not installed (tools/setup installs glslang-tools)";
    struct Case {
        const char* what;
        ShaderSource source;
        // The exact number of entries problemsOf must return, so a fixture that fails for an extra
        // reason is caught as well.
        size_t problems;
    };
    // "no version line" counts 2: the second line is wrong, and without a version the validator
    // falls back to an old GLSL that refuses layout(location = 0). "breaks without FLAT_NORMAL"
    // also counts 2: of the four texts, the two without that define fail, one for each lut
    // setting. The two tag fixtures are valid GLSL, so the tag is their single problem.
    const Case cases[] = {
        {"sound", {"gui", GL_VERTEX_SHADER, false,
                   "// vk: gui.vert\n#version 330 core\nvoid main() { gl_Position = vec4(0.0); }\n"}, 0},
        {"sound world source", {"world", GL_FRAGMENT_SHADER, true,
                   "// vk: world.frag\nout vec4 c;\n#ifdef LIGHT_LUT\nvoid main() { c = vec4(1.0); }\n"
                   "#else\nvoid main() { c = vec4(0.5); }\n#endif\n"}, 0},
        {"stage in the tag", {"gui", GL_VERTEX_SHADER, false,
                   "// vk: gui.frag\n#version 330 core\nvoid main() { gl_Position = vec4(0.0); }\n"}, 1},
        {"unknown module", {"box_blur", GL_VERTEX_SHADER, false,
                   "// vk: box_blur.vert\n#version 330 core\nvoid main() { gl_Position = vec4(0.0); }\n"}, 1},
        {"no version line", {"gui", GL_VERTEX_SHADER, false,
                   "// vk: gui.vert\nlayout(location = 0) in vec2 p;\nvoid main() { gl_Position = vec4(p, 0.0, 1.0); }\n"}, 2},
        {"does not compile", {"gui", GL_VERTEX_SHADER, false,
                   "// vk: gui.vert\n#version 330 core\nvoid main() { gl_Position = nothing; }\n"}, 1},
        {"breaks without FLAT_NORMAL", {"world", GL_FRAGMENT_SHADER, true,
                   "// vk: world.frag\nout vec4 c;\n#ifdef FLAT_NORMAL\nvoid main() { c = vec4(1.0); }\n"
                   "#else\nvoid main() { c = missing; }\n#endif\n"}, 2},
    };
    for (const Case& c : cases) EXPECT_EQ(problemsOf(c.source).size(), c.problems) << c.what;
}

// Adds nothing to GlTest; it puts the link test under that fixture's setup while the text checks
// above stay plain tests.
class ShaderSourcesOnMesa : public gltest::GlTest {};

// Mesa links every program of the table (world programs in all four define combinations).
TEST_F(ShaderSourcesOnMesa, EveryProgramLinks) {
    kit::ScopedEnv env;
    for (const ShaderSource& vertex : shaderSources()) {
        // Walking the vertex rows alone visits each program once; the fragment text is looked up
        // by the program's name.
        if (vertex.stage != GL_VERTEX_SHADER) continue;
        const char* fragment = shaderSource(vertex.program, GL_FRAGMENT_SHADER);
        for (const char* lut : {static_cast<const char*>(nullptr), "1"})
            for (const char* flat : {static_cast<const char*>(nullptr), "1"}) {
                env.set("DROVIK_NO_LIGHTLUT", lut);
                env.set("DROVIK_NO_FLATNORMAL", flat);
                std::string v = vertex.prelude ? shaderPrelude(vertex.text) : vertex.text;
                // The vertex row's prelude flag decides for both stages, so the two texts are
                // built under the same variables and their defines agree.
                std::string f = vertex.prelude ? shaderPrelude(fragment) : fragment;
                EXPECT_NO_THROW(ShaderProgram(vertex.program, v.c_str(), f.c_str())) << vertex.program;
                // Without a prelude the variables do not change the text. The break leaves the
                // inner loop only, so such a program links once for each lut value.
                if (!vertex.prelude) break;
            }
    }
}

}  // namespace
}  // namespace drovik
