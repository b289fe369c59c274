/*
 * Turns PNG files and X windows into Picture values, the RGBA byte arrays that the colour checks
 * work on. rowsOf asks count about one row at a time, and count asks near about each sampled
 * pixel. WindowPictures::grab keeps one shared-memory image between calls, rebuilds it when the
 * window's size, depth or visual changes, and falls back to XGetImage without it; copyImage fills
 * the Picture either way. X reports errors later than the request that caused them, so the
 * shared-memory calls pair a temporary error handler with XSync and read the result from xFailed.
 */
#include "tests/launcher/pictures.h"

#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

#include "platform/zlib_stream.h"

// The pictures' zlib streams and chunk checksums through libdeflate (stb's own deflate searches
// its matches by brute force).
#define STBIW_ZLIB_COMPRESS drovik::platform::stbZlibCompress
#define STBIW_CRC32 drovik::platform::stbCrc32
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

namespace launcher::testing {

Picture readPicture(const std::filesystem::path& file) {
    Picture picture;
    int channels = 0;
    // The final 4 makes stb deliver four bytes per pixel whatever the file holds, which the size
    // on the next line relies on. A null result leaves rgba empty.
    if (unsigned char* data = stbi_load(file.c_str(), &picture.width, &picture.height, &channels, 4)) {
        picture.rgba.assign(data, data + static_cast<size_t>(picture.width) * picture.height * 4);
        stbi_image_free(data);
    }
    return picture;
}

void savePicture(const Picture& p, const std::filesystem::path& file) {
    stbi_write_force_png_filter = 0;  // unfiltered rows: smaller for flat colours, and quicker
    if (p.width > 0) stbi_write_png(file.c_str(), p.width, p.height, 4, p.rgba.data(), p.width * 4);
}

bool near(uint32_t a, uint32_t b, int tolerance) {
    // Only the low three bytes are compared, so the 0xFFFFFFFF that Picture::at gives outside the
    // picture counts as near white.
    for (int shift : {0, 8, 16})
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > tolerance) return false;
    return true;
}

int count(const Picture& p, uint32_t colour, int x0, int y0, int x1, int y1, int tolerance) {
    int n = 0;
    // Stepping by two both ways tests a quarter of the box: 25 samples for 10 x 10 pixels.
    for (int y = y0; y < std::min(y1, p.height); y += 2)
        for (int x = x0; x < std::min(x1, p.width); x += 2) n += near(p.at(x, y), colour, tolerance);
    return n;
}

std::pair<int, int> rowsOf(const Picture& p, uint32_t colour, int x0, int x1) {
    int top = -1, bottom = -1;
    for (int y = 0; y < p.height; ++y) {
        // The box is one row high, so only row y is sampled. More than 4 hits means at least five
        // samples two pixels apart: a solid run of 10 pixels is always enough, one of 8 never.
        const bool has = count(p, colour, x0, y, x1, y + 1, 3) > 4;
        if (has && top < 0) top = y;
        if (!has && top >= 0) {
            bottom = y;
            break;
        }
    }
    return top < 0 ? std::pair<int, int>{0, 0} : std::pair<int, int>{top, bottom < 0 ? p.height : bottom};
}

// The shared image of the last size and depth asked for.
struct WindowPictures::Shared {
    // The XImage keeps a pointer to this struct, so it must stay at one address for as long as the
    // image exists.
    XShmSegmentInfo segment{};
    XImage* image = nullptr;
    int width = 0, height = 0, depth = 0;
    Visual* visual = nullptr;
};

namespace {

bool xFailed = false;
int noteXError(Display*, XErrorEvent*) {
    xFailed = true;
    return 0;
}

// The server lets go first, and XSync waits until it has, before the memory is unmapped here.
// Without an image it does nothing, so a first grab and the destructor can call it freely.
void dropShared(Display* display, XShmSegmentInfo& segment, XImage*& image) {
    if (!image) return;
    XShmDetach(display, &segment);
    XSync(display, False);
    XDestroyImage(image);
    ::shmdt(segment.shmaddr);
    image = nullptr;
}

// Copies an image of 32-bit pixels (or any other, pixel by pixel) into the picture's RGBA bytes.
void copyImage(XImage* image, int width, int height, Picture& into) {
    into.width = width;
    into.height = height;
    into.rgba.resize(static_cast<size_t>(width) * height * 4);
    const bool direct = image->bits_per_pixel == 32 && image->byte_order == LSBFirst && image->red_mask == 0xff0000;
    for (int y = 0; y < height; ++y) {
        unsigned char* out = &into.rgba[static_cast<size_t>(y) * width * 4];
        // Rows lie bytes_per_line apart, which can be more than width * 4 because of padding.
        const auto* row = reinterpret_cast<const unsigned char*>(image->data) + static_cast<size_t>(y) * image->bytes_per_line;
        for (int x = 0; x < width; ++x, out += 4) {
            uint32_t pixel;
            if (direct) std::memcpy(&pixel, row + x * 4, 4);
            else pixel = static_cast<uint32_t>(XGetPixel(image, x, y));
            out[0] = (pixel >> 16) & 0xFF;
            out[1] = (pixel >> 8) & 0xFF;
            out[2] = pixel & 0xFF;
            out[3] = 255;
        }
    }
}

}  // namespace

WindowPictures::WindowPictures(Display* display) : display_(display) {
    if (display_ && XShmQueryExtension(display_)) shared_ = new Shared;
}

WindowPictures::~WindowPictures() {
    if (shared_) dropShared(display_, shared_->segment, shared_->image);
    delete shared_;
}

bool WindowPictures::grab(unsigned long window, Picture& into) {
    into.width = into.height = 0;
    XWindowAttributes a;
    if (!display_ || !XGetWindowAttributes(display_, window, &a) || a.map_state != IsViewable) return false;
    // Other tests' windows may lie above it.
    XRaiseWindow(display_, window);
    XSync(display_, False);
    if (shared_) {
        Shared& s = *shared_;
        if (!s.image || s.width != a.width || s.height != a.height || s.depth != a.depth || s.visual != a.visual) {
            dropShared(display_, s.segment, s.image);
            s.image = XShmCreateImage(display_, a.visual, a.depth, ZPixmap, nullptr, &s.segment, a.width, a.height);
            if (s.image) {
                s.segment.shmid = ::shmget(IPC_PRIVATE, static_cast<size_t>(s.image->bytes_per_line) * a.height, IPC_CREAT | 0600);
                void* at = s.segment.shmid >= 0 ? ::shmat(s.segment.shmid, nullptr, 0) : reinterpret_cast<void*>(-1);
                bool attached = false;
                if (at != reinterpret_cast<void*>(-1)) {
                    s.segment.shmaddr = s.image->data = static_cast<char*>(at);
                    s.segment.readOnly = False;
                    xFailed = false;
                    const auto previous = XSetErrorHandler(noteXError);
                    // XShmAttach only sends the request. A refusal comes back as an X error, so
                    // XSync has to bring it in while noteXError is still installed.
                    attached = XShmAttach(display_, &s.segment) && (XSync(display_, False), !xFailed);
                    XSetErrorHandler(previous);
                }
                if (s.segment.shmid >= 0) ::shmctl(s.segment.shmid, IPC_RMID, nullptr);  // gone once both detach
                if (!attached) {
                    if (at != reinterpret_cast<void*>(-1)) ::shmdt(at);
                    s.image->data = nullptr;
                    XDestroyImage(s.image);
                    s.image = nullptr;
                    delete shared_;  // no shared memory with this server: the plain way from now on
                    shared_ = nullptr;
                }
            }
            // A failed attach has deleted the object s refers to, so s may be written only while
            // shared_ is still set.
            if (shared_) {
                s.width = a.width;
                s.height = a.height;
                s.depth = a.depth;
                s.visual = a.visual;
            }
        }
        if (shared_ && shared_->image) {
            xFailed = false;
            const auto previous = XSetErrorHandler(noteXError);
            const bool got = XShmGetImage(display_, window, shared_->image, 0, 0, AllPlanes) && (XSync(display_, False), !xFailed);
            XSetErrorHandler(previous);
            if (!got) return false;
            copyImage(shared_->image, a.width, a.height, into);
            return true;
        }
    }
    XImage* image = XGetImage(display_, window, 0, 0, a.width, a.height, AllPlanes, ZPixmap);
    if (!image) return false;
    copyImage(image, a.width, a.height, into);
    XDestroyImage(image);
    return true;
}

}  // namespace launcher::testing
