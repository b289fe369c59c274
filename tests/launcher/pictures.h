#pragma once
// Pictures of the launcher's views in its tests: PNG files read and written (stb's reader, not the
// web view's writer), X's own pictures of a shown window, and the pixel counts the checks make.
// Compiled with the libraries (optimised), since the tests' own code is not: a test polling a
// window's picture every 150 ms spent most of its time here.
#include <cstdint>
#include <filesystem>
#include <utility>
#include <vector>

typedef struct _XDisplay Display;

namespace launcher::testing {

struct Picture {
    int width = 0, height = 0;
    std::vector<unsigned char> rgba;
    // 0xRRGGBB of a pixel; 0xFFFFFFFF outside the picture.
    uint32_t at(int x, int y) const {
        if (x < 0 || y < 0 || x >= width || y >= height) return 0xFFFFFFFF;
        const unsigned char* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
        return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    }
};

// An empty picture when the file is no PNG.
Picture readPicture(const std::filesystem::path& file);
// Writes an RGBA PNG (nothing for an empty picture).
void savePicture(const Picture& picture, const std::filesystem::path& file);

// Each channel within `tolerance`.
bool near(uint32_t a, uint32_t b, int tolerance = 6);
// Pixels near `colour` in the box [x0, x1) x [y0, y1), every second one.
int count(const Picture& p, uint32_t colour, int x0, int y0, int x1, int y1, int tolerance = 8);
// The rows [top, bottom) that hold `colour` (the first run of them), or {0, 0}.
std::pair<int, int> rowsOf(const Picture& p, uint32_t colour, int x0, int x1);

// X's own pictures of a window (raised above the others first: there is no compositor to keep
// its picture), through shared memory where the server offers it, into a picture whose memory is
// reused from one to the next.
class WindowPictures {
public:
    explicit WindowPictures(Display* display);
    ~WindowPictures();
    WindowPictures(const WindowPictures&) = delete;
    WindowPictures& operator=(const WindowPictures&) = delete;
    // False (and an empty picture) when the window is not shown.
    bool grab(unsigned long window, Picture& into);

private:
    struct Shared;
    Display* display_;
    Shared* shared_ = nullptr;
};

}  // namespace launcher::testing
