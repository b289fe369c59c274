#pragma once
// Helpers of the overlay and sprite tests: the vertex lists uploaded with glBufferData (copied
// while the call runs), the draws that followed them, and the Python model of overlay_oracle.py.
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "tests/client/render/world/world_frame_support.h"
#include "tests/gl_harness/gl_harness.h"
#include "tests/kit/kit.h"

namespace drovik::overlaytest {

struct Upload {
    GLenum target = 0;
    std::vector<uint8_t> bytes;
    GLenum usage = 0;
};
struct Draw {
    GLenum mode = 0;
    GLint first = 0;
    GLsizei count = 0;
    size_t upload = 0;  // index of the upload before it (SIZE_MAX: none)
};

// Records every glBufferData and glBufferSubData with its bytes, and every glDrawArrays and
// glDrawElements (count in indices) in order. Wraps them on the given spy.
class UploadRecorder {
public:
    explicit UploadRecorder(gltest::GlSpy& spy) {
        spy.wrap<glBufferData>();
        spy.wrap<glBufferSubData>();
        spy.wrap<glDrawArrays>();
        spy.wrap<glDrawElements>();
        spy.replace<glBufferData>([this, real = gltest::GlSpy::forward<glBufferData>()](GLenum target, GLsizeiptr size,
                                                                                          const void* data, GLenum usage) {
            Upload u{target, {}, usage};
            if (data) u.bytes.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
            uploads.push_back(std::move(u));
            real(target, size, data, usage);
        });
        spy.replace<glBufferSubData>([this, real = gltest::GlSpy::forward<glBufferSubData>()](GLenum target, GLintptr offset, GLsizeiptr size, const void* data) {
            Upload u{target, {}, 0};
            u.bytes.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
            uploads.push_back(std::move(u));
            real(target, offset, size, data);
        });
        spy.replace<glDrawArrays>([this, real = gltest::GlSpy::forward<glDrawArrays>()](GLenum mode, GLint first, GLsizei count) {
            draws.push_back({mode, first, count, uploads.empty() ? SIZE_MAX : uploads.size() - 1});
            real(mode, first, count);
        });
        spy.replace<glDrawElements>([this, real = gltest::GlSpy::forward<glDrawElements>()](GLenum mode, GLsizei count, GLenum type, const void* at) {
            draws.push_back({mode, 0, count, uploads.empty() ? SIZE_MAX : uploads.size() - 1});
            real(mode, count, type, at);
        });
    }
    // The floats of an upload.
    std::vector<float> floats(size_t upload) const {
        const std::vector<uint8_t>& b = uploads.at(upload).bytes;
        std::vector<float> out(b.size() / 4);
        if (!out.empty()) std::memcpy(out.data(), b.data(), out.size() * 4);
        return out;
    }
    // The floats drawn by a draw (its upload).
    std::vector<float> drawn(size_t draw) const { return floats(draws.at(draw).upload); }

    std::vector<Upload> uploads;
    std::vector<Draw> draws;
};

// overlay_oracle.py's answer to `input`.
inline std::string overlayOracle(const std::string& input) {
    const auto folder = kit::freshFolder("overlay-oracle");
    kit::writeTextFile(folder / "in.txt", input);
    return frametest::run(std::string("python3 '") + DROVIK_SOURCE_DIR + "/tests/client/render/world/overlay_oracle.py' < '" +
                          (folder / "in.txt").string() + "'");
}

// The numbers of the oracle's lines up to "end", one vector a line.
inline std::vector<std::vector<double>> oracleRows(const std::string& input) {
    std::istringstream out(overlayOracle(input));
    std::vector<std::vector<double>> rows;
    std::string line;
    while (std::getline(out, line) && line != "end") {
        std::istringstream fields(line);
        std::vector<double> row;
        double v;
        while (fields >> v) row.push_back(v);
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace drovik::overlaytest
