/*
 * Builds a JsonValue tree from nlohmann's SAX events and converts its number texts on request.
 * parseJson lays a JsonTreeBuilder over the caller's root and lets the parser drive SaxEvents,
 * which asks admitValue for room before it hands a value to the builder. The builder keeps a stack
 * of open containers to know where the next value goes, and a false return from an event stops the
 * parse. A thread-local budget can lower the value limit and is charged once the parse has ended.
 */
#include "client/worldgen/json.h"

#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>
#include <system_error>

#include "client/app/core/text.h"

namespace drovik::worldgen {

// These are defaulted here rather than in the header because JsonValue holds a vector of
// JsonMember, which is still incomplete at that point; copying or destroying the vector needs the
// full type.
JsonValue::JsonValue() = default;
JsonValue::JsonValue(const JsonValue&) = default;
JsonValue::JsonValue(JsonValue&&) noexcept = default;
JsonValue& JsonValue::operator=(const JsonValue&) = default;
JsonValue& JsonValue::operator=(JsonValue&&) noexcept = default;
JsonValue::~JsonValue() = default;

const JsonValue* JsonValue::find(std::string_view key) const {
    if (kind != Kind::Object) return nullptr;
    for (const JsonMember& member : members)
        if (member.key == key) return &member.value;
    return nullptr;
}

namespace {

template <class T>
bool convertNumber(const JsonValue& value, T& out) {
    if (value.kind != JsonValue::Kind::Number) return false;
    const char* first = value.text.data();
    const char* last = first + value.text.size();
    if (first != last && *first == '+') ++first;
    T converted{};
    const auto result = std::from_chars(first, last, converted, std::chars_format::general);
    // The end check refuses partly read text such as 1.5x. The range check depends on T: 1e39
    // fails as a float and converts as a double.
    if (result.ec != std::errc() || result.ptr != last) return false;
    out = converted;
    return true;
}

}  // namespace

bool JsonValue::getInt(int32_t& out) const {
    if (kind != Kind::Number) return false;
    // Fast path: [-]digits that fit 32 bits.
    size_t at = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (negative) at = 1;
    uint32_t magnitude = 0;
    bool overflow = false;
    const size_t firstDigit = at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
        const uint32_t digit = static_cast<uint32_t>(text[at] - '0');
        // Tests for overflow before multiplying: at 429496729 a next digit of 5 gives 4294967295
        // and passes, while a 6 lowers the bound to 429496728 and stops the loop.
        if (magnitude > (UINT32_MAX - digit) / 10u) {
            overflow = true;
            break;
        }
        magnitude = magnitude * 10u + digit;
        ++at;
    }
    if (!overflow && at > firstDigit && at == text.size()) {
        if (!negative && magnitude <= 2147483647u) {
            out = static_cast<int32_t>(magnitude);
            return true;
        }
        if (negative && magnitude <= 2147483648u) {
            // Negating in unsigned arithmetic lets 2147483648 become INT32_MIN, which has no
            // positive int32_t counterpart.
            out = static_cast<int32_t>(0u - magnitude);
            return true;
        }
    }
    // Otherwise a whole double within the 32-bit range (10.0, 1e3).
    double d = 0;
    if (!getDouble(d)) return false;
    // The range test must precede the cast, which is undefined for values int32_t cannot hold. NaN
    // fails the first comparison, since it differs from itself, and infinities fail the bounds.
    if (d != std::trunc(d) || d < -2147483648.0 || d > 2147483647.0) return false;
    out = static_cast<int32_t>(d);
    return true;
}

bool JsonValue::getFloat(float& out) const { return convertNumber(*this, out); }

bool JsonValue::getDouble(double& out) const { return convertNumber(*this, out); }

// ---- Value budgets ----

namespace {

thread_local JsonValueBudget* threadBudget = nullptr;

}  // namespace

JsonValueBudget::JsonValueBudget(size_t values) : left_(values), total_(values), active_(threadBudget == nullptr) {
    // A nested budget finds the pointer taken and stays inactive, so parseJson does not draw from
    // it and its destructor must leave the outer one installed. Both ends have to run on the same
    // thread, because the pointer is thread local.
    if (active_) threadBudget = this;
}

JsonValueBudget::~JsonValueBudget() {
    if (active_) threadBudget = nullptr;
}

JsonValueBudget* JsonValueBudget::current() { return threadBudget; }

// ---- Tree builder ----

JsonTreeBuilder::JsonTreeBuilder(JsonValue& root) { open_.push_back(&root); }

JsonValue& JsonTreeBuilder::placeValue() {
    JsonValue& top = *open_.back();
    // A root of null keeps kind Null after it is filled, so rootAssigned_ is what tells a filled
    // root from a fresh one.
    if (open_.size() == 1 && !rootAssigned_ && top.kind == JsonValue::Kind::Null) {
        rootAssigned_ = true;
        return top;
    }
    if (top.kind == JsonValue::Kind::Object) {
        // Growing this list can move its values, yet the pointers in open_ stay valid: only the
        // innermost container grows, and none of its own children are open then.
        top.members.push_back(JsonMember{std::move(pendingKey_), JsonValue()});
        pendingKey_.clear();
        return top.members.back().value;
    }
    if (top.kind == JsonValue::Kind::Array) {
        top.elements.emplace_back();
        return top.elements.back();
    }
    // A strict parse delivers one root value only; anything else would land on the root.
    return top;
}

void JsonTreeBuilder::limitValues(size_t values, size_t budgetTotal) {
    maxValues_ = values;
    budgetTotal_ = budgetTotal;
}

bool JsonTreeBuilder::admitValue() {
    // A refused value is not counted, so values() is the number to charge to the budget. With a
    // limit of 2, the text [1,2] uses it up on the array and the 1, and the 2 is refused.
    if (values_ < maxValues_) {
        ++values_;
        return true;
    }
    error_ = budgetTotal_ > 0 ? "the files read together hold more than " + std::to_string(budgetTotal_) + " JSON values"
                              : "the JSON text holds more than " + std::to_string(maxValues_) + " values";
    return false;
}

void JsonTreeBuilder::recordError(const std::exception& error) { error_ = error.what(); }

void JsonTreeBuilder::null() { placeValue(); }

void JsonTreeBuilder::boolean(bool value) {
    JsonValue& slot = placeValue();
    slot.kind = JsonValue::Kind::Bool;
    slot.boolean = value ? 1 : 0;
}

void JsonTreeBuilder::numberInteger(int64_t value) {
    JsonValue& slot = placeValue();
    slot.kind = JsonValue::Kind::Number;
    slot.text = std::to_string(value);
}

void JsonTreeBuilder::numberUnsigned(uint64_t value) {
    JsonValue& slot = placeValue();
    slot.kind = JsonValue::Kind::Number;
    slot.text = std::to_string(value);
}

void JsonTreeBuilder::numberFloat(std::string_view text) {
    JsonValue& slot = placeValue();
    slot.kind = JsonValue::Kind::Number;
    // Keeps the source spelling, so getFloat and getDouble each round once from the decimal text.
    slot.text.assign(text);
}

void JsonTreeBuilder::string(std::string& value) {
    JsonValue& slot = placeValue();
    slot.kind = JsonValue::Kind::String;
    slot.text = std::move(value);
}

bool JsonTreeBuilder::startContainer(JsonValue::Kind kind) {
    // open_ starts with the root entry, so its size is the number of open containers plus one: the
    // 512th container is let in at size 512 and the 513th is refused at 513.
    if (open_.size() > kMaxJsonDepth) {
        error_ = "the JSON text nests arrays and objects deeper than " + std::to_string(kMaxJsonDepth) + " levels";
        return false;
    }
    JsonValue& slot = placeValue();
    slot.kind = kind;
    open_.push_back(&slot);
    return true;
}

void JsonTreeBuilder::endContainer() {
    // The bottom entry stays, so placeValue can rely on open_.back().
    if (open_.size() > 1) open_.pop_back();
}

void JsonTreeBuilder::key(std::string& key) { pendingKey_ = std::move(key); }

namespace {

// nlohmann's SAX interface over the tree builder.
class SaxEvents {
public:
    explicit SaxEvents(JsonTreeBuilder& builder) : builder_(builder) {}

    bool null() {
        if (!builder_.admitValue()) return false;
        builder_.null();
        return true;
    }
    bool boolean(bool value) {
        if (!builder_.admitValue()) return false;
        builder_.boolean(value);
        return true;
    }
    bool number_integer(nlohmann::json::number_integer_t value) {
        if (!builder_.admitValue()) return false;
        builder_.numberInteger(value);
        return true;
    }
    bool number_unsigned(nlohmann::json::number_unsigned_t value) {
        if (!builder_.admitValue()) return false;
        builder_.numberUnsigned(value);
        return true;
    }
    bool number_float(nlohmann::json::number_float_t, const nlohmann::json::string_t& text) {
        if (!builder_.admitValue()) return false;
        builder_.numberFloat(text);
        return true;
    }
    bool string(nlohmann::json::string_t& value) {
        if (!builder_.admitValue()) return false;
        builder_.string(value);
        return true;
    }
    // The JSON reader never reports binary values.
    bool binary(nlohmann::json::binary_t&) { return true; }
    bool start_object(std::size_t) {
        return builder_.admitValue() && builder_.startContainer(JsonValue::Kind::Object);
    }
    bool key(nlohmann::json::string_t& key) {
        builder_.key(key);
        return true;
    }
    bool end_object() {
        builder_.endContainer();
        return true;
    }
    bool start_array(std::size_t) {
        return builder_.admitValue() && builder_.startContainer(JsonValue::Kind::Array);
    }
    bool end_array() {
        builder_.endContainer();
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::json::exception& error) {
        builder_.recordError(error);
        return false;
    }

private:
    JsonTreeBuilder& builder_;
};

}  // namespace

bool parseJson(std::string_view text, JsonValue& out, std::string& error) {
    out = JsonValue();
    JsonTreeBuilder builder(out);
    JsonValueBudget* budget = JsonValueBudget::current();
    // A budget with room for a full document leaves the per-document limit in force. With 1000000
    // left, below 2097152, the budget sets the limit, and the error names its total.
    if (budget && budget->left() < kMaxJsonValues) builder.limitValues(budget->left(), budget->total());
    SaxEvents events(builder);
    static const char kEmpty[] = "";
    // An empty view may hold a null pointer, so the parser gets a real address for its empty
    // range.
    const char* first = text.empty() ? kEmpty : text.data();
    const bool ok = nlohmann::json::sax_parse(first, first + text.size(), &events, nlohmann::json::input_format_t::json,
                                              /*strict=*/true, /*ignore_comments=*/false);
    if (budget) budget->draw(builder.values());
    if (ok) return true;
    error = builder.error().empty() ? "invalid JSON" : builder.error();
    return false;
}

bool loadJsonFile(const std::filesystem::path& path, JsonValue& out, std::string& error) {
    const auto bytes = readFileBytes(path);
    if (!bytes) {
        error = "cannot open " + lossyUtf8(path.native());
        return false;
    }
    const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    std::string message;
    if (!parseJson(text, out, message)) {
        error = lossyUtf8(path.native()) + ": " + message;
        return false;
    }
    return true;
}

}  // namespace drovik::worldgen
