/*
 * Turns text components into displayable text: NBT trees become styled spans through appendSpans
 * and appendCompound, which call each other for nested parts, and JSON trees become one plain
 * string through plainText. Style flows down by copy, so a child starts from its parent's colour
 * and flags and changes nothing above itself. One TextBudget per entry call travels by reference
 * through the whole recursion and caps how much text comes out. Both paths look "translate" keys
 * up through the process-wide translator, which must be installed before a conversion for its keys
 * to come out translated.
 */
#include "client/net/text_component.h"

#include <nlohmann/json.hpp>

#include "client/app/core/translation_format.h"
#include "client/net/reader.h"

namespace drovik::net {

namespace {

using json = nlohmann::json;

// A function-local static is built on first use, so even a call made during static initialisation
// finds a constructed, empty function. No lock guards it.
std::function<std::string(const std::string&)>& translator() {
    static std::function<std::string(const std::string&)> function;
    return function;
}

// What one top-level conversion may still append.
struct TextBudget {
    size_t left = kTextMaxBytes;
    bool spent() const { return left == 0; }
    // Stops at 0 instead of wrapping: with 10 bytes left, taking 50 leaves 0, where a plain size_t
    // subtraction would leave a huge allowance.
    void take(size_t bytes) { left = bytes >= left ? 0 : left - bytes; }
};

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A known name wins over the "#rrggbb" form. A text that is neither leaves the style untouched, so
// an unknown colour name keeps the parent's colour.
void applyColour(TextSpan& style, const std::string& colour) {
    for (const TextColour& entry : kTextColours)
        if (colour == entry.name) {
            style.rgb = entry.rgb;
            style.hasColour = true;
            return;
        }
    if (colour.size() == 7 && colour[0] == '#') {
        // Each digit moves the earlier ones up four bits: "#ff8000" runs through 0xf, 0xff, 0xff8,
        // 0xff80 and 0xff800 to 0xff8000.
        uint32_t rgb = 0;
        for (size_t i = 1; i < 7; ++i) {
            const int d = hexDigit(colour[i]);
            if (d < 0) break;
            rgb = rgb * 16 + static_cast<uint32_t>(d);
        }
        style.rgb = rgb;
        style.hasColour = true;
    }
}

void applyFlag(const NbtTag& compound, std::string_view name, bool& flag) {
    const NbtTag* v = findEntry(compound, name);
    // The range test relies on NbtType numbering the integer types from Byte to Long in one run.
    // An absent entry keeps the inherited flag, while an explicit 0 clears it, so a child can undo
    // its parent's bold.
    if (v && v->type >= NbtType::Byte && v->type <= NbtType::Long) flag = v->intValue != 0;
}

// The pointer leads into the compound itself and is valid only while that tag lives unchanged.
const std::string* stringEntry(const NbtTag& compound, std::string_view name) {
    const NbtTag* v = findEntry(compound, name);
    return v && v->type == NbtType::String ? &v->stringValue : nullptr;
}

// The key's text, or the fallback when the key does not translate.
std::string translatedPattern(const std::string& key, const std::string* fallback) {
    // Getting the key back is the sign of a failed lookup, so a translation that happens to equal
    // its key gives way to the fallback too.
    std::string text = translate(key);
    if (text == key && fallback) return *fallback;
    return text;
}

std::string formatCapped(std::string_view pattern, const std::vector<std::string>& args, size_t cap) {
    return fillPlaceholders(pattern, args, cap);
}

void appendSpans(const NbtTag& tag, const TextSpan& style, std::vector<TextSpan>& out, int depth, TextBudget& budget);

// The budget is checked before the text goes in, not after: with 10 bytes left a 50-byte text is
// still added whole, and then the next one is dropped.
void appendOwn(const TextSpan& style, std::string text, std::vector<TextSpan>& out, TextBudget& budget) {
    if (text.empty() || budget.spent()) return;
    budget.take(text.size());
    TextSpan span = style;
    span.text = std::move(text);
    out.push_back(std::move(span));
}

void appendCompound(const NbtTag& tag, const TextSpan& parent, std::vector<TextSpan>& out, int depth,
                    TextBudget& budget) {
    // The parent's style is copied without its text, since the copy is also handed to the "extra"
    // children.
    TextSpan style = parent;
    style.text.clear();
    if (const std::string* colour = stringEntry(tag, "color")) applyColour(style, *colour);
    applyFlag(tag, "bold", style.bold);
    applyFlag(tag, "italic", style.italic);
    applyFlag(tag, "underlined", style.underlined);
    applyFlag(tag, "strikethrough", style.strikethrough);

    // "text" wins when both are present; "translate" is looked at only without a string "text".
    if (const std::string* text = stringEntry(tag, "text")) {
        appendOwn(style, *text, out, budget);
    } else if (const std::string* key = stringEntry(tag, "translate")) {
        const std::string pattern = translatedPattern(*key, stringEntry(tag, "fallback"));
        std::vector<std::string> args;
        const NbtTag* with = findEntry(tag, "with");
        // The arguments share the budget while they are made; once they are folded into the
        // pattern only the result counts.
        const size_t before = budget.left;
        if (with && with->type == NbtType::List) {
            for (const NbtTag& element : with->listItems) {
                if (budget.spent()) break;
                // Each argument starts again from the default style and depth 0.
                std::vector<TextSpan> spans;
                appendSpans(element, TextSpan{}, spans, 0, budget);
                args.push_back(joinStrings(spans));
            }
        }
        // With 1000 bytes left, arguments of 300 bytes bring the budget to 700; it goes back to
        // 1000 here, and the filled pattern is then charged at its own length.
        budget.left = before;
        appendOwn(style, formatCapped(pattern, args, budget.left), out, budget);
    }

    const NbtTag* extra = findEntry(tag, "extra");
    if (extra && extra->type == NbtType::List)
        for (const NbtTag& element : extra->listItems) {
            if (budget.spent()) break;
            // Children inherit this compound's finished style, not the parent's, and follow its
            // own text in the output.
            appendSpans(element, style, out, depth + 1, budget);
        }
}

void appendSpans(const NbtTag& tag, const TextSpan& style, std::vector<TextSpan>& out, int depth, TextBudget& budget) {
    // The root is depth 0, so depth 16 is the last one converted. Entering a list element or an
    // "extra" child adds one; passing from a compound tag to appendCompound does not.
    if (depth >= kTextMaxDepth || budget.spent()) return;
    switch (tag.type) {
    case NbtType::String:
        appendOwn(style, tag.stringValue, out, budget);
        break;
    case NbtType::List:
        for (const NbtTag& element : tag.listItems) {
            if (budget.spent()) break;
            appendSpans(element, style, out, depth + 1, budget);
        }
        break;
    case NbtType::Compound:
        appendCompound(tag, style, out, depth, budget);
        break;
    default:
        break;
    }
}

// The JSON counterpart of appendSpans, without styles. It cuts the text that crosses the budget,
// where the span path keeps it whole.
void plainText(const json& value, std::string& out, int depth, TextBudget& budget) {
    if (depth >= kTextMaxDepth || budget.spent()) return;
    auto append = [&](std::string_view text) {
        if (budget.spent()) return;
        const size_t n = std::min(text.size(), budget.left);
        out.append(text.substr(0, n));
        // Charges the full length even when the text was cut, which brings the budget to exactly 0
        // and ends all further appending.
        budget.take(text.size());
    };
    if (value.is_string()) {
        append(value.get_ref<const std::string&>());
    } else if (value.is_array()) {
        // No budget check is needed in the loop, as a call with a spent budget returns at once.
        for (const json& element : value) plainText(element, out, depth + 1, budget);
    } else if (value.is_object()) {
        auto text = value.find("text");
        auto key = value.find("translate");
        if (text != value.end() && text->is_string()) {
            append(text->get_ref<const std::string&>());
        } else if (key != value.end() && key->is_string()) {
            auto fallback = value.find("fallback");
            const std::string* fallbackText =
                fallback != value.end() && fallback->is_string() ? &fallback->get_ref<const std::string&>() : nullptr;
            const std::string pattern = translatedPattern(key->get_ref<const std::string&>(), fallbackText);
            std::vector<std::string> args;
            auto with = value.find("with");
            const size_t before = budget.left;
            if (with != value.end() && with->is_array())
                for (const json& element : *with) {
                    if (budget.spent()) break;
                    std::string arg;
                    // Arguments go one level deeper here, so they count towards the depth limit,
                    // unlike those of the NBT path.
                    plainText(element, arg, depth + 1, budget);
                    args.push_back(std::move(arg));
                }
            budget.left = before;
            append(formatCapped(pattern, args, budget.left));
        }
        auto extra = value.find("extra");
        if (extra != value.end() && extra->is_array())
            for (const json& element : *extra) plainText(element, out, depth + 1, budget);
    }
}

}  // namespace

std::vector<TextSpan> textSpansOfNbt(const NbtTag& tag) {
    std::vector<TextSpan> out;
    appendTextSpans(tag, TextSpan{}, out, 0);
    return out;
}

void appendTextSpans(const NbtTag& tag, const TextSpan& style, std::vector<TextSpan>& out, int depth) {
    // Each call starts with a full budget; text already in `out` does not count against it.
    TextBudget budget;
    appendSpans(tag, style, out, depth, budget);
}

void plainTextOfJson(const json& value, std::string& out, int depth) {
    TextBudget budget;
    plainText(value, out, depth, budget);
}

std::string formatTranslation(std::string_view pattern, const std::vector<std::string>& args) {
    return fillPlaceholders(pattern, args);
}

const NbtTag* findEntry(const NbtTag& compound, std::string_view name) {
    // The first entry wins when a name occurs twice.
    for (const NbtEntry& entry : compound.compoundEntries)
        if (entry.name == name) return &entry.value;
    return nullptr;
}

void setTranslator(std::function<std::string(const std::string&)> function) { translator() = std::move(function); }

std::string translate(const std::string& key) {
    const auto& function = translator();
    return function ? function(key) : key;
}

std::vector<TextSpan> Reader::readTextComponent() {
    const NbtTag tag = readNbt();
    // A tag of type 0 holds no component and gives no spans.
    if (tag.type == 0) return {};
    return textSpansOfNbt(tag);
}

}  // namespace drovik::net

namespace drovik {

std::string joinStrings(const std::vector<TextSpan>& spans) {
    size_t total = 0;
    for (const TextSpan& span : spans) total += span.text.size();
    std::string out;
    out.reserve(total);
    for (const TextSpan& span : spans) out += span.text;
    return out;
}

}  // namespace drovik
