#pragma once
// The title screen's splash: the lines of "texts/splashes.txt" (the topmost pack's), the three
// splashes fixed to calendar dates, and the choice of one with the run's generator. Built on a
// start-up or reload thread; picked on the main thread.
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace drovik {

class ResourceManager;

class SplashManager {
public:
    SplashManager() = default;
    // The file's lines, each trimmed of bytes up to 0x20 (so CRLF and LF read alike); empty
    // lines stay; the line whose Java string hash is 125780783 is dropped. A missing file gives
    // no lines.
    explicit SplashManager(const ResourceManager& resources);

    // "Merry X-mas!" on 24 December, "Happy new year!" on 1 January, "OOoooOOOoooo! Spooky!" on
    // 31 October (month 1-12, day 1-31).
    static std::optional<std::string> dateSplash(int month, int day);
    // The date's splash without drawing from the generator; else none for an empty list; else a
    // uniformly drawn line.
    std::optional<std::string> pick(int month, int day, std::mt19937& generator) const;

    const std::vector<std::string>& lines() const { return lines_; }
    // A reload's new lines.
    void setLines(std::vector<std::string>&& lines) { lines_ = std::move(lines); }

private:
    std::vector<std::string> lines_;
};

// An index in 0..n - 1 by the multiply-and-reject method over 32-bit draws (what libstdc++'s
// uniform_int_distribution does for a 32-bit engine, written out so that it never changes):
// m = x * n; while the low 32 bits of m are below (2^32 - n) mod n, draw again; the index is
// m >> 32. n must be at least 1 and below 2^32.
size_t uniformIndex(std::mt19937& generator, size_t n);

}  // namespace drovik
