#pragma once
// The world-generation JSON tree: members in document order (duplicate keys kept), numbers kept
// as their text so that each reader converts a field to the width it needs.
#include <cstdint>
#include <exception>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace drovik::worldgen {

struct JsonMember;

struct JsonValue {
    enum class Kind : uint8_t { Null = 0, Bool = 1, Number = 2, String = 3, Array = 4, Object = 5 };

    Kind kind = Kind::Null;
    uint8_t boolean = 0;              // a Bool's value (1 true, 0 false)
    std::string text;                 // a String's decoded text; a Number's text
    std::vector<JsonValue> elements;  // an Array's elements
    std::vector<JsonMember> members;  // an Object's members

    JsonValue();
    JsonValue(const JsonValue&);
    JsonValue(JsonValue&&) noexcept;
    JsonValue& operator=(const JsonValue&);
    JsonValue& operator=(JsonValue&&) noexcept;
    ~JsonValue();

    bool isNull() const { return kind == Kind::Null; }
    bool isBool() const { return kind == Kind::Bool; }
    bool isNumber() const { return kind == Kind::Number; }
    bool isString() const { return kind == Kind::String; }
    bool isArray() const { return kind == Kind::Array; }
    bool isObject() const { return kind == Kind::Object; }

    // The value of the first member named `key`; null when there is none or this is no Object.
    const JsonValue* find(std::string_view key) const;

    // Number getters: false for every other kind, for a text that does not convert whole, and
    // for a value out of the output's range. The output is left unchanged on false.
    // getInt accepts whole numbers written with a fraction or an exponent (10.0, 1e3).
    bool getInt(int32_t& out) const;
    bool getFloat(float& out) const;
    bool getDouble(double& out) const;
};

struct JsonMember {
    std::string key;
    JsonValue value;
};

// The name the older readers use for the node type.
using JsonNode = JsonValue;

// Documents nested deeper than this (arrays and objects) are refused: no world-generation file
// comes near it, and it keeps the recursive destruction of a tree within the stack.
inline constexpr size_t kMaxJsonDepth = 512;

// Documents holding more values than this (every array, object, member value and element counts)
// are refused. A value takes about 90 bytes of the tree, and up to twice that while its list
// grows: a 16 MiB file of "0," took 1.4 GB, and the largest file the reader takes (256 MiB) would
// have taken over 20. The largest world-generation list, the overworld's biome parameters, holds a
// few hundred thousand.
inline constexpr size_t kMaxJsonValues = size_t{1} << 21;

// While one lives, the documents parsed on its thread draw their values from its count as well,
// and a document that would take more than is left is refused. A budget made while another lives
// on the thread leaves the outer one in charge. World creation reads its files under one, so that
// density functions and rules that refer to one another (each file kept until the ones it names
// are compiled) stay bounded together.
class JsonValueBudget {
public:
    explicit JsonValueBudget(size_t values);
    ~JsonValueBudget();
    JsonValueBudget(const JsonValueBudget&) = delete;
    JsonValueBudget& operator=(const JsonValueBudget&) = delete;

    size_t left() const { return left_; }
    size_t total() const { return total_; }
    // Takes `values` from what is left (never below 0).
    void draw(size_t values) { left_ -= values < left_ ? values : left_; }

    // The budget in charge on the calling thread; null when none lives.
    static JsonValueBudget* current();

private:
    size_t left_;
    size_t total_;
    bool active_;
};

// Turns the parser's events into a tree: each value goes into the innermost open container, or
// into the root when it is the first value.
class JsonTreeBuilder {
public:
    explicit JsonTreeBuilder(JsonValue& root);

    // The node the next value fills.
    JsonValue& placeValue();
    // Stores the parser's message; the parse then stops and fails.
    void recordError(const std::exception& error);

    // At most this many values are taken (kMaxJsonValues unless set): the value past it is refused
    // by admitValue (false, with the reason recorded). `budgetTotal` > 0 names a thread budget of
    // that many values as the limit's reason.
    void limitValues(size_t values, size_t budgetTotal = 0);
    bool admitValue();
    size_t values() const { return values_; }

    // Events. startContainer refuses (false, with the reason recorded) a container that would
    // nest deeper than kMaxJsonDepth.
    void null();
    void boolean(bool value);
    void numberInteger(int64_t value);
    void numberUnsigned(uint64_t value);
    void numberFloat(std::string_view text);
    void string(std::string& value);
    bool startContainer(JsonValue::Kind kind);
    void endContainer();
    void key(std::string& key);

    const std::string& error() const { return error_; }

private:
    std::string error_;
    std::vector<JsonValue*> open_;
    std::string pendingKey_;
    bool rootAssigned_ = false;
    size_t values_ = 0;
    size_t maxValues_ = kMaxJsonValues;
    size_t budgetTotal_ = 0;
};

// Parses the whole text as one strict JSON value (no comments, nothing but white space after it)
// into `out`, which is reset first. A document of more than kMaxJsonValues values, or of more than
// the thread's JsonValueBudget has left, is refused; the values it took are drawn from that budget
// either way. On failure: false, the parser's message in `error` ("invalid
// JSON" when it has none), and `out` holds what was built before the error.
bool parseJson(std::string_view text, JsonValue& out, std::string& error);

// Reads a file's bytes unchanged and parses them. Errors: "cannot open " + path, or path + ": " +
// the parser's message (the path as UTF-8).
bool loadJsonFile(const std::filesystem::path& path, JsonValue& out, std::string& error);
inline bool readJsonFile(const std::filesystem::path& path, JsonValue& out, std::string& error) {
    return loadJsonFile(path, out, error);
}

}  // namespace drovik::worldgen
