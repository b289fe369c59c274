#pragma once
// Runs a test body on a thread with a small stack, where a walk that recursed once per level of a
// deep input would crash instead of passing by luck on the main thread's 8 MiB.
#include <pthread.h>

#include <cstddef>
#include <functional>

#include <gtest/gtest.h>

namespace drovik::testing {

inline void onSmallStack(size_t bytes, const std::function<void()>& f) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, bytes);
    pthread_t thread;
    auto body = [](void* arg) -> void* {
        (*static_cast<const std::function<void()>*>(arg))();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attr, body, const_cast<std::function<void()>*>(&f)), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
}

}  // namespace drovik::testing
