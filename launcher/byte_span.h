#pragma once
// A view of bytes the launcher carries with it (its page, the client program): valid for the
// whole process and never freed.
#include <cstddef>

namespace launcher {

struct ByteSpan {
    const unsigned char* data = nullptr;
    size_t size = 0;

    bool empty() const { return !data || size == 0; }
};

}  // namespace launcher
