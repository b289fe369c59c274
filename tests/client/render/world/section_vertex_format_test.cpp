// The section vertex format as GL records it in both vertex arrays, at construction and after
// every replacement of the mesh buffer (growth, compaction, shrink).
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include "client/render/world/world_renderer.h"
#include "tests/client/render/world/mesh_test_support.h"
#include "tests/gl_harness/gl_harness.h"

namespace drovik {
namespace {

using Key = WorldRenderer::SectionKey;

// Reads back through GL's own queries what the vertex arrays of a WorldRenderer have recorded and
// compares it with the 20-byte section vertex layout. The helpers turn one array's state into
// plain values, and expectFormat() applies them to the renderer's arrays. The first test makes the
// renderer replace its mesh buffer three times and uses a GL spy to see that each replacement
// records the format again. The second calls bindSectionVertexFormat() directly on an array of its
// own.
class SectionVertexFormat : public gltest::GlTest {};

// The expected values are written as braced lists in this field order, so reordering the fields
// silently changes what the tests expect. The defaulted equality compares every field at once.
struct Attribute {
    GLint enabled, buffer, size, type, normalized, stride, divisor;
    uintptr_t offset;
    friend bool operator==(const Attribute&, const Attribute&) = default;
};

// Lets a failed EXPECT_EQ print readable values. std::hex is sticky, hence the std::dec straight
// after the type.
std::ostream& operator<<(std::ostream& out, const Attribute& a) {
    return out << "{enabled " << a.enabled << " buffer " << a.buffer << " size " << a.size << " type 0x" << std::hex << a.type
               << std::dec << " normalized " << a.normalized << " stride " << a.stride << " divisor " << a.divisor << " offset "
               << a.offset << "}";
}

// What GL holds for one attribute of a vertex array, asked through entry points the client never calls.
Attribute attribute(GLuint vertexArray, GLuint index) {
    // The look-up needs a current GL context; it runs on the first call, and later calls reuse the
    // pointers.
    static auto getAttrib = reinterpret_cast<PFNGLGETVERTEXATTRIBIVPROC>(glfwGetProcAddress("glGetVertexAttribiv"));
    static auto getPointer = reinterpret_cast<PFNGLGETVERTEXATTRIBPOINTERVPROC>(glfwGetProcAddress("glGetVertexAttribPointerv"));
    Attribute a{};
    // Attribute state belongs to the vertex array, so the queries answer for whichever one is
    // bound here.
    glBindVertexArray(vertexArray);
    getAttrib(index, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &a.enabled);
    getAttrib(index, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, &a.buffer);
    getAttrib(index, GL_VERTEX_ATTRIB_ARRAY_SIZE, &a.size);
    getAttrib(index, GL_VERTEX_ATTRIB_ARRAY_TYPE, &a.type);
    getAttrib(index, GL_VERTEX_ATTRIB_ARRAY_NORMALIZED, &a.normalized);
    getAttrib(index, GL_VERTEX_ATTRIB_ARRAY_STRIDE, &a.stride);
    getAttrib(index, GL_VERTEX_ATTRIB_ARRAY_DIVISOR, &a.divisor);
    // GL takes a buffer offset in the form of a pointer and hands it back the same way, through a
    // separate query.
    void* pointer = nullptr;
    getPointer(index, GL_VERTEX_ATTRIB_ARRAY_POINTER, &pointer);
    a.offset = reinterpret_cast<uintptr_t>(pointer);
    glBindVertexArray(0);
    return a;
}

// The index buffer binding is part of the vertex array's state, so it too must be asked with the
// array bound.
GLint indexBufferOf(GLuint vertexArray) {
    glBindVertexArray(vertexArray);
    GLint buffer = gltest::integer(GL_ELEMENT_ARRAY_BUFFER_BINDING);
    glBindVertexArray(0);
    return buffer;
}

// Both arrays read the current mesh buffer with the 20-byte layout; the instanced one adds the
// per-instance offsets.
void expectFormat(const WorldRenderer& r) {
    // Read at the time of the call, so after a replacement the arrays must name the new buffer,
    // not the old one.
    const GLint mesh = GLint(r.meshBuffer);
    std::vector<GLuint> arrays = {r.sectionVao};
    if (r.multiDraw) arrays.push_back(r.instancedVao);
    for (GLuint array : arrays) {
        SCOPED_TRACE(array == r.sectionVao ? "section array" : "instanced array");
        // The four attributes fill the stride: four shorts at 0 (8 bytes), two shorts at 8 (4
        // bytes), then four bytes each at 12 and 16, which makes 20.
        EXPECT_EQ(attribute(array, 0), (Attribute{1, mesh, 4, GL_SHORT, 0, 20, 0, 0}));
        EXPECT_EQ(attribute(array, 1), (Attribute{1, mesh, 2, GL_SHORT, 0, 20, 0, 8}));
        EXPECT_EQ(attribute(array, 2), (Attribute{1, mesh, 4, GL_UNSIGNED_BYTE, 1, 20, 0, 12}));
        EXPECT_EQ(attribute(array, 3), (Attribute{1, mesh, 4, GL_UNSIGNED_BYTE, 1, 20, 0, 16}));
        EXPECT_EQ(indexBufferOf(array), GLint(r.quadIndexBuffer));
    }
    // Attribute 4 holds the per-instance offset: three floats, 12 bytes, with divisor 1 so that it
    // advances once per instance. The section array must leave it off.
    EXPECT_EQ(attribute(r.sectionVao, 4).enabled, 0);
    if (r.multiDraw)
        EXPECT_EQ(attribute(r.instancedVao, 4), (Attribute{1, GLint(r.instanceBuffer), 3, GL_FLOAT, 0, 12, 1, 0}));
}

TEST_F(SectionVertexFormat, BothArraysFollowEveryReplacementOfTheBuffer) {
    WorldRenderer r;
    EXPECT_TRUE(r.multiDraw);  // Mesa's 4.5 context has multi-draw-indirect
    expectFormat(r);

    // Wrapped after the renderer is built, so the calls made by its construction are not counted.
    gltest::GlSpy spy;
    spy.wrap<glVertexAttribPointer>();
    spy.wrap<glBindVertexArray>();
    spy.wrap<glDeleteBuffers>();
    // Each replacement: the old buffer deleted, then both arrays bound afresh to the new one.
    auto rebound = [&](const char* what) {
        SCOPED_TRACE(what);
        EXPECT_EQ(spy.count("glDeleteBuffers"), 1u);
        // Four attributes for the section array and five for the instanced one.
        EXPECT_EQ(spy.count("glVertexAttribPointer"), 9u);
        std::vector<GLuint> bound;
        for (const gltest::GlCall& call : spy.calls("glBindVertexArray"))
            if (call.arg(0) != 0) bound.push_back(GLuint(call.arg(0)));
        EXPECT_EQ(bound, (std::vector<GLuint>{r.sectionVao, r.instancedVao}));
        // expectFormat() binds vertex arrays itself, so it runs after the counts are checked, and
        // its calls are cleared before the next step.
        expectFormat(r);
        spy.clearCalls();
    };

    // Set by hand so that the first result (800) fits and the second (800 + 400 = 1200) does not.
    r.meshCapacity = 1000;
    meshtest::request(r, Key{0, 0, 0});
    r.applyMeshResult(meshtest::result(Key{0, 0, 0}, 800, 1));
    meshtest::request(r, Key{0, 0, 1});
    r.applyMeshResult(meshtest::result(Key{0, 0, 1}, 400, 2));  // grows
    rebound("growth");
    r.rebuildMeshBuffer(0);
    rebound("compaction");
    r.meshCapacity = 16777216;  // declared larger: a mostly empty buffer the shrink check replaces
    r.shrinkMeshBuffer();
    rebound("shrink");
    // Half of the 16777216 declared above.
    EXPECT_EQ(r.meshCapacity, 8388608u);
}

// The array belongs to the test, not to the renderer, so the test deletes it. Only the two buffers
// are borrowed.
TEST_F(SectionVertexFormat, APlainArrayGetsNoInstanceAttribute) {
    WorldRenderer r;
    GLuint array = 0;
    glGenVertexArrays(1, &array);
    bindSectionVertexFormat(array, r.meshBuffer, r.quadIndexBuffer);
    EXPECT_EQ(attribute(array, 0), (Attribute{1, GLint(r.meshBuffer), 4, GL_SHORT, 0, 20, 0, 0}));
    EXPECT_EQ(attribute(array, 4).enabled, 0);
    EXPECT_EQ(gltest::integer(GL_VERTEX_ARRAY_BINDING), 0);
    glDeleteVertexArrays(1, &array);
}

}  // namespace
}  // namespace drovik
