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

// Turns the parser's events into a tree: each value goes into the innermost open container, or
// into the root when it is the first value.
class JsonTreeBuilder {
public:
    explicit JsonTreeBuilder(JsonValue& root);

    // The node the next value fills.
    JsonValue& placeValue();
    // Stores the parser's message; the parse then stops and fails.
    void recordError(const std::exception& error);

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
};

// Parses the whole text as one strict JSON value (no comments, nothing but white space after it)
// into `out`, which is reset first. On failure: false, the parser's message in `error` ("invalid
// JSON" when it has none), and `out` holds what was built before the error.
bool parseJson(std::string_view text, JsonValue& out, std::string& error);

// Reads a file's bytes unchanged and parses them. Errors: "cannot open " + path, or path + ": " +
// the parser's message (the path as UTF-8).
bool loadJsonFile(const std::filesystem::path& path, JsonValue& out, std::string& error);
inline bool readJsonFile(const std::filesystem::path& path, JsonValue& out, std::string& error) {
    return loadJsonFile(path, out, error);
}

}  // namespace drovik::worldgen
