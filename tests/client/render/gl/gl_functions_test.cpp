// The GL function table's loader against a made-up driver: which names it asks for, the error
// for missing entry points, the version read from GL_VERSION and the multi-draw-indirect switch.
#include "client/render/gl/gl_functions.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace drovik {
namespace {

// The version text the made-up driver reports. It and the loaded function table are globals shared
// by the tests in this process, so a test sets it before calling loadGlFunctions, which fills
// glVersionMajor and glVersionMinor from it. Null stands for a driver that gives no version.
const char* fakeVersion = nullptr;
const GLubyte* APIENTRY fakeGetString(GLenum name) {
    return name == GL_VERSION ? reinterpret_cast<const GLubyte*>(fakeVersion) : nullptr;
}
// Its address is what counts: a non-null pointer makes an entry look present. The tests compare
// table pointers and do not expect results from it.
void APIENTRY fakeAnything() {}

// A driver that has every entry point except the given ones.
GlProcLookup driverWithout(std::set<std::string> absent, std::vector<std::string>* asked = nullptr) {
    // The name set is captured by value, so the lookup can outlive the argument. `asked` is a bare
    // pointer, and its vector must live as long as the lookup is used.
    return [absent, asked](const char* name) -> void* {
        // Recorded before the absence check, so a name the driver lacks still counts as asked for.
        if (asked != nullptr) asked->push_back(name);
        if (absent.count(name) != 0) return nullptr;
        // This entry needs a working function, because the loader reads the version through it.
        if (std::string(name) == "glGetString") return reinterpret_cast<void*>(&fakeGetString);
        return reinterpret_cast<void*>(&fakeAnything);
    };
}

TEST(GlFunctions, AsksForEveryEntryPointInTableOrder) {
    fakeVersion = "4.6.0 Mesa";
    std::vector<std::string> asked;
    loadGlFunctions(driverWithout({}, &asked));
    // An assertion rather than an expectation, because the indexes below need the full length. An
    // entry added in the middle of the table shifts these positions, and the count appears here
    // and in the set check below.
    ASSERT_EQ(asked.size(), 82u);
    EXPECT_EQ(asked.front(), "glClear");
    EXPECT_EQ(asked[8], "glReadPixels");
    EXPECT_EQ(asked[74], "glDeleteSync");
    EXPECT_EQ(asked[75], "glMultiDrawElementsIndirect");
    EXPECT_EQ(asked[80], "glDrawElementsInstancedBaseVertexBaseInstance");
    EXPECT_EQ(asked.back(), "glDepthRange");
    // A set drops duplicates, so the same 82 here means no name is asked for twice.
    EXPECT_EQ(std::set<std::string>(asked.begin(), asked.end()).size(), 82u);
    EXPECT_NE(glFenceSync, nullptr);
    EXPECT_EQ(glVersionMajor, 4);
    EXPECT_EQ(glVersionMinor, 6);
    clearGlFunctions();
    EXPECT_EQ(glClear, nullptr);
    EXPECT_EQ(glMultiDrawElementsIndirect, nullptr);
}

TEST(GlFunctions, MissingEntryPointsGiveOneErrorInTableOrder) {
    fakeVersion = "3.3.0";
    try {
        // A std::set iterates alphabetically, glDeleteSync first, while the expected message has
        // glFenceSync first. The order in the text therefore comes from the table, not from this
        // list.
        loadGlFunctions(driverWithout({"glDeleteSync", "glFenceSync"}));
        FAIL() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "OpenGL 3.3 is required; missing entry points: glFenceSync glDeleteSync");
    }
    EXPECT_NE(glClear, nullptr);  // the ones found stay filled
    EXPECT_EQ(glFenceSync, nullptr);
}

TEST(GlFunctions, OptionalEntryPointMayBeMissing) {
    fakeVersion = "4.5 (Core Profile) Mesa 22.3.6";
    EXPECT_NO_THROW(loadGlFunctions(driverWithout({"glMultiDrawElementsIndirect"})));
    EXPECT_EQ(glMultiDrawElementsIndirect, nullptr);
    EXPECT_EQ(glVersionMajor, 4);
    EXPECT_EQ(glVersionMinor, 5);
}

TEST(GlFunctions, VersionText) {
    struct Case { const char* text; int major, minor; };
    // Text without a readable major.minor pair falls back to 3.3: null, "garbage" and also the
    // lone "4". "4.2" shows that nothing is needed after the minor number.
    for (const Case& c : {Case{"3.3.0", 3, 3}, Case{nullptr, 3, 3}, Case{"4.6.0 NVIDIA", 4, 6},
                          Case{"garbage", 3, 3}, Case{"4", 3, 3}, Case{"4.2", 4, 2}}) {
        fakeVersion = c.text;
        loadGlFunctions(driverWithout({}));
        EXPECT_EQ(glVersionMajor, c.major) << (c.text ? c.text : "null");
        EXPECT_EQ(glVersionMinor, c.minor) << (c.text ? c.text : "null");
    }
}

// One test, because the switch is read once per process, on the first question.
TEST(GlFunctions, MultiDrawIndirectNeedsTheEntryPointAndVersionAbove42) {
    // Must come before the first multiDrawIndirectAvailable() of the process, since that call
    // fixes the switch for good.
    unsetenv("DROVIK_NO_MDI");
    fakeVersion = "4.2";
    loadGlFunctions(driverWithout({}));
    EXPECT_FALSE(multiDrawIndirectAvailable());
    fakeVersion = "4.3";
    loadGlFunctions(driverWithout({}));
    EXPECT_TRUE(multiDrawIndirectAvailable());
    // The minor number alone would refuse 5.0, as 0 is below 3, so the major number has to be
    // compared first.
    fakeVersion = "5.0";
    loadGlFunctions(driverWithout({}));
    EXPECT_TRUE(multiDrawIndirectAvailable());
    // The entry point is looked at again after each load; only the environment switch is
    // remembered.
    loadGlFunctions(driverWithout({"glMultiDrawElementsIndirect"}));
    EXPECT_FALSE(multiDrawIndirectAvailable());
    // Setting the switch after the first question changes nothing.
    setenv("DROVIK_NO_MDI", "", 1);
    loadGlFunctions(driverWithout({}));
    EXPECT_TRUE(multiDrawIndirectAvailable());
    unsetenv("DROVIK_NO_MDI");
    clearGlFunctions();
}

// A driver naming one extension through GL_NUM_EXTENSIONS and glGetStringi.
const char* fakeExtension = "";
void APIENTRY fakeGetIntegerv(GLenum name, GLint* out) {
    if (name == GL_NUM_EXTENSIONS) *out = 1;
}
// Ignores the index, which fits the count of one that fakeGetIntegerv reports.
const GLubyte* APIENTRY fakeGetStringi(GLenum, GLuint) { return reinterpret_cast<const GLubyte*>(fakeExtension); }

TEST(GlFunctions, BaseInstanceNeedsTheEntryPointAndVersion42OrTheExtension) {
    struct Case {
        const char* version;
        const char* extension;
        bool entryPoint, available;
    };
    // Below 4.2 the extension decides, and its name must match whole: the "_x" row would pass a
    // prefix search. The last row has both version and extension but no function, and is refused.
    const Case cases[] = {
        {"4.1", "", true, false},
        {"4.1", "GL_ARB_base_instance", true, true},
        {"4.1", "GL_ARB_base_instance_x", true, false},
        {"4.2", "", true, true},
        {"4.6", "", true, true},
        {"5.0", "", true, true},
        {"4.6", "GL_ARB_base_instance", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.version) + " " + c.extension);
        fakeVersion = c.version;
        fakeExtension = c.extension;
        std::set<std::string> absent;
        if (!c.entryPoint) absent.insert("glDrawElementsInstancedBaseVertexBaseInstance");
        const GlProcLookup base = driverWithout(absent);
        // Lays the two extension queries over the base driver, which would otherwise answer them
        // with fakeAnything. The remaining names go on to `base`.
        loadGlFunctions([&](const char* name) -> void* {
            if (std::string(name) == "glGetIntegerv") return reinterpret_cast<void*>(&fakeGetIntegerv);
            if (std::string(name) == "glGetStringi") return reinterpret_cast<void*>(&fakeGetStringi);
            return base(name);
        });
        EXPECT_EQ(baseInstanceAvailable(), c.available);
    }
    clearGlFunctions();
}

TEST(GlFunctions, NoMdiSwitchSetBeforeTheFirstQuestion) {
    // In a normal run other tests may already have asked the question, so this one needs a process
    // of its own, which the test below starts.
    if (std::getenv("DROVIK_GL_TEST_NO_MDI_CHILD") == nullptr) GTEST_SKIP() << "runs as a child only";
    fakeVersion = "4.6";
    loadGlFunctions(driverWithout({}));
    EXPECT_FALSE(multiDrawIndirectAvailable());
}

TEST(GlFunctions, NoMdiSwitchInAChildProcess) {
    // The path goes through this process's number because /proc/self would be resolved by the
    // shell that std::system starts, and would name the shell's program. The filter leaves the
    // child the one test, so its question is the first there.
    std::string command = "DROVIK_NO_MDI= DROVIK_GL_TEST_NO_MDI_CHILD=1 /proc/" + std::to_string(getpid()) +
                          "/exe --gtest_filter=GlFunctions.NoMdiSwitchSetBeforeTheFirstQuestion >/dev/null 2>&1";
    // A skipped test also exits with 0, so the child variable in the command is what gives this
    // check its meaning. Without it the child would skip and this would still pass.
    EXPECT_EQ(std::system(command.c_str()), 0);
}

}  // namespace
}  // namespace drovik
