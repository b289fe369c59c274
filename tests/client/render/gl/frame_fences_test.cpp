// The ring of frame fences: which fence each frame-ahead limit waits for, against stand-in
// fences, and on Mesa that every fence made is deleted exactly once.
#include "client/render/gl/gl_resources.h"

#include "tests/gl_harness/gl_harness.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

using namespace drovik;

namespace {

// Stand-in GL fences: each is a number, the frame it was made in.
struct FakeGl {
    static inline std::vector<long> waited;   // fence numbers waited for, in order
    static inline std::vector<long> deleted;
    static inline long nextFence = 0;
    static inline std::map<long, bool> alive;

    static GLsync fenceSync(GLenum, GLbitfield) {
        long id = ++nextFence;
        alive[id] = true;
        return reinterpret_cast<GLsync>(id);
    }
    static GLenum clientWaitSync(GLsync sync, GLbitfield, GLuint64 timeout) {
        long id = reinterpret_cast<long>(sync);
        EXPECT_TRUE(alive[id]) << "waited for a deleted fence " << id;
        if (timeout) waited.push_back(id);
        return timeout ? GL_CONDITION_SATISFIED : GL_TIMEOUT_EXPIRED;
    }
    static void deleteSync(GLsync sync) {
        long id = reinterpret_cast<long>(sync);
        EXPECT_TRUE(alive[id]) << "deleted fence " << id << " twice";
        alive[id] = false;
        deleted.push_back(id);
    }

    FakeGl() {
        waited.clear();
        deleted.clear();
        alive.clear();
        nextFence = 0;
        glFenceSync = fenceSync;
        glClientWaitSync = clientWaitSync;
        glDeleteSync = deleteSync;
    }
    ~FakeGl() {
        glFenceSync = nullptr;
        glClientWaitSync = nullptr;
        glDeleteSync = nullptr;
    }
};

}  // namespace

TEST(FrameFences, EveryLimitWaitsForTheFenceOfTheFrameThatManyBack) {
    for (int limit = 1; limit <= 4; ++limit) {
        FakeGl gl;
        FrameFences ring;
        const int frames = 12;
        for (int f = 0; f < frames; ++f) ring.afterPresent(limit);
        // Frame f (fence number f + 1) waits for the fence of frame f - limit: fence f - limit + 1.
        std::vector<long> expected;
        for (int f = limit; f < frames; ++f) expected.push_back(f - limit + 1);
        EXPECT_EQ(FakeGl::waited, expected) << "limit " << limit;
        ring.clear();
    }
}

TEST(FrameFences, ZeroDeletesEveryFenceAndFencingRestartsClean) {
    FakeGl gl;
    FrameFences ring;
    for (int f = 0; f < 6; ++f) ring.afterPresent(2);
    ring.afterPresent(0);
    int alive = 0;
    for (auto& [id, on] : FakeGl::alive) alive += on ? 1 : 0;
    EXPECT_EQ(alive, 0);
    // Fencing again: nothing stale is waited for in the first frames.
    FakeGl::waited.clear();
    ring.afterPresent(2);
    ring.afterPresent(2);
    EXPECT_TRUE(FakeGl::waited.empty());
    ring.afterPresent(2);
    ASSERT_EQ(FakeGl::waited.size(), 1u);
    ring.clear();
}

class FrameFencesOnMesa : public gltest::GlTest {};

TEST_F(FrameFencesOnMesa, EveryFenceIsDeletedOnceAndTheWaitsFollowTheLimit) {
    gltest::GlSpy spy;
    spy.wrap<glFenceSync>();
    spy.wrap<glClientWaitSync>();
    spy.wrap<glDeleteSync>();
    {
        FrameFences fences;
        for (int frame = 0; frame < 7; ++frame) {
            glClear(GL_COLOR_BUFFER_BIT);
            fences.afterPresent(3);
        }
        // Frames 3 to 6 waited, each on the fence of the frame three back, with 100 ms at most.
        std::vector<uint64_t> made = spy.made("sync");
        ASSERT_EQ(made.size(), 7u);
        std::vector<gltest::GlCall> waits = spy.calls("glClientWaitSync");
        ASSERT_EQ(waits.size(), 4u);
        for (size_t i = 0; i < waits.size(); ++i) {
            EXPECT_EQ(reinterpret_cast<uint64_t>(waits[i].pointerArg(0)), made[i]);
            EXPECT_EQ(waits[i].arg(1), GL_SYNC_FLUSH_COMMANDS_BIT);
            EXPECT_EQ(waits[i].arg(2), 100000000);
        }
        fences.afterPresent(4);
    }  // the destructor deletes what is left
    EXPECT_TRUE(spy.everyNameDeletedOnce());
}
