#include "client/ui/text_layout.h"

#include <algorithm>
#include <limits>

#include "client/ui/code_points.h"
#include "client/ui/font.h"

namespace drovik {
namespace {

class StyledWrapper {
public:
    StyledWrapper(const TextMeasure& measure, int maxWidth, uint64_t maxLines)
        : measure_(measure), maxWidth_(maxWidth), maxLines_(maxLines) {
        lines_.emplace_back();
    }

    // Once a line past the limit has begun, the lines within it are final: the rest of the text
    // is not laid out.
    bool full() const { return lines_.size() > maxLines_; }

    void addSpan(const TextSpan& span) {
        const std::string_view text = span.text;
        size_t wordStart = 0;
        for (size_t i = 0; i < text.size() && !full(); ++i) {
            if (text[i] == '\n') {
                place(span, text.substr(wordStart, i - wordStart));
                newLine();
                wordStart = i + 1;
            } else if (text[i] == ' ') {
                place(span, text.substr(wordStart, i + 1 - wordStart));
                wordStart = i + 1;
            }
        }
        if (!full()) place(span, text.substr(wordStart));
    }

    std::vector<std::vector<TextSpan>> finish(uint64_t maxLines) {
        if (maxLines < lines_.size()) lines_.resize(static_cast<size_t>(maxLines));
        while (lines_.size() > 1 && lines_.back().empty()) lines_.pop_back();
        return std::move(lines_);
    }

private:
    int64_t width(std::string_view piece, bool bold) const { return measure_(piece, bold); }

    void newLine() {
        lines_.emplace_back();
        x_ = 0;
    }

    void addPiece(const TextSpan& span, std::string_view piece) {
        if (piece.empty()) return;
        std::vector<TextSpan>& line = lines_.back();
        if (!line.empty() && line.back().style() == span.style()) {
            line.back().text.append(piece);
        } else {
            TextSpan copy = span;
            copy.text = std::string(piece);
            line.push_back(std::move(copy));
        }
        x_ += width(piece, span.bold);
    }

    void place(const TextSpan& span, std::string_view word) {
        if (word.empty()) return;
        const int64_t a = width(word, span.bold);
        if (x_ > 0 && x_ + a > maxWidth_ && a <= maxWidth_) newLine();
        if (maxWidth_ - x_ >= a) {
            addPiece(span, word);
            return;
        }
        // Too wide even on a line of its own: broken by code points, each line as full as fits.
        // A piece's width is the sum of its code points' (the measure's rule), so each code
        // point is measured once, not every start of a line again with each one added.
        size_t chunkStart = 0;
        int64_t chunkWidth = 0;
        for (size_t i = 0; i < word.size() && !full();) {
            const size_t next = i + codePointLength(word, i);
            const int64_t w = chunkWidth + width(word.substr(i, next - i), span.bold);
            if (x_ + w > maxWidth_ && (x_ > 0 || i > chunkStart)) {
                addPiece(span, word.substr(chunkStart, i - chunkStart));
                newLine();
                chunkStart = i;
                chunkWidth = width(word.substr(i, next - i), span.bold);
            } else {
                chunkWidth = w;
            }
            i = next;
        }
        if (!full()) addPiece(span, word.substr(chunkStart));
    }

    const TextMeasure& measure_;
    const int64_t maxWidth_;
    const uint64_t maxLines_;
    std::vector<std::vector<TextSpan>> lines_;
    int64_t x_ = 0;
};

}  // namespace

std::vector<std::vector<TextSpan>> wrapStyledText(const TextMeasure& measure, const std::vector<TextSpan>& spans,
                                                  int maxWidth, uint64_t maxLines) {
    StyledWrapper wrapper(measure, maxWidth, maxLines);
    for (const TextSpan& span : spans) wrapper.addSpan(span);
    return wrapper.finish(maxLines);
}

std::vector<std::vector<TextSpan>> wrapStyledText(const Font& font, const std::vector<TextSpan>& spans, int maxWidth,
                                                  uint64_t maxLines) {
    return wrapStyledText([&font](std::string_view piece, bool bold) { return font.width(piece, bold); }, spans, maxWidth,
                          maxLines);
}

std::vector<std::string> wrapText(const Font& font, std::string_view utf8, int maxWidth) {
    std::vector<std::string> lines;
    std::string line;
    size_t start = 0;
    while (start <= utf8.size()) {
        size_t space = utf8.find(' ', start);
        if (space == std::string_view::npos) space = utf8.size();
        const std::string_view word = utf8.substr(start, space - start);
        start = space + 1;
        if (word.empty()) continue;

        std::string candidate = line.empty() ? std::string(word) : line + " " + std::string(word);
        if (font.width(candidate) <= maxWidth) {
            line = std::move(candidate);
            continue;
        }
        if (!line.empty()) {
            lines.push_back(std::move(line));
            line.clear();
        }
        if (font.width(word) <= maxWidth) {
            line = std::string(word);
            continue;
        }
        // A word wider than a line: chunks of as many code points as fit, at least one each.
        size_t chunkStart = 0;
        for (size_t i = 0; i < word.size();) {
            const size_t next = i + codePointLength(word, i);
            if (font.width(word.substr(chunkStart, next - chunkStart)) > maxWidth && i > chunkStart) {
                lines.emplace_back(word.substr(chunkStart, i - chunkStart));
                chunkStart = i;
            }
            i = next;
        }
        line = std::string(word.substr(chunkStart));
    }
    if (!line.empty()) lines.push_back(std::move(line));
    return lines;
}

std::string cutToWidth(const Font& font, std::string_view utf8, int maxWidth, bool keepFirst) {
    // A start cut between code points decodes to the same code points alone, so its width is the
    // sum of their advances and one pass gives every start's width. (A pack's font may have
    // negative advances, so a longer start can fit again after a shorter one did not.)
    int64_t width = 0;
    size_t kept = 0;
    for (size_t i = 0; i < utf8.size();) {
        const size_t length = codePointLength(utf8, i);
        width += font.glyph(codePointAt(utf8, i, length)).advance;
        if (width <= int64_t{maxWidth} || (keepFirst && i == 0)) kept = i + length;
        i += length;
    }
    return std::string(utf8.substr(0, kept));
}

std::string truncateWithEllipsis(const Font& font, std::string_view utf8, int maxWidth) {
    // A width is the sum of its code points' advances (Font::width clamps the sum to an int), so
    // one pass over the text gives the width of every start of it, and the widest start that fits
    // with the dots is found without measuring anything twice.
    const auto fits = [maxWidth](int64_t width) {
        return std::clamp<int64_t>(width, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()) <= maxWidth;
    };
    const int64_t dots = font.width("...");
    // Within the last three bytes a lead byte that is decoded alone, for want of bytes, would
    // take the dots after it as its own: starts that end there are measured as written.
    const size_t lastBytes = utf8.size() < 3 ? 0 : utf8.size() - 3;
    int64_t width = 0;
    size_t best = 0;  // bytes of the widest start ending at or before lastBytes that fits
    std::vector<size_t> lateStarts;
    for (size_t i = 0; i < utf8.size();) {
        const size_t length = codePointLength(utf8, i);
        width += font.glyph(codePointAt(utf8, i, length)).advance;
        i += length;
        if (i <= lastBytes) {
            if (fits(width + dots)) best = i;
        } else {
            lateStarts.push_back(i);
        }
    }
    if (fits(width)) return std::string(utf8);
    std::string candidate;
    for (auto it = lateStarts.rbegin(); it != lateStarts.rend(); ++it) {
        candidate.assign(utf8.substr(0, *it));
        candidate += "...";
        if (fits(font.width(candidate))) return candidate;
    }
    return std::string(utf8.substr(0, best)) + "...";
}

}  // namespace drovik
