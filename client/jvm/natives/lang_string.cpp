// java/lang/String over UTF-8 bytes: every length, index and char counts bytes, and a char that
// becomes text is cut to its low 8 bits. Texts never change once made.
#include "client/jvm/natives/natives.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace drovik::jvm {

std::string formatDouble(double x) { return doubleToJavaString(x); }

// Picks the spelling by descriptor letter; int and any letter without a case of its own are
// printed as an int. A char keeps its low 8 bits: 0x141 becomes the single byte 0x41, "A".
std::string primitiveText(char typeChar, Value v) {
    switch (typeChar) {
    case 'C': return std::string(1, static_cast<char>(v.bits & 0xff));
    case 'D': return formatDouble(v.asDouble());
    case 'F': return formatDouble(static_cast<double>(v.asFloat()));
    case 'J': return std::to_string(v.asLong());
    // Only the low 32 bits decide, since a boolean is an int on the stack; any nonzero value there
    // reads as true.
    case 'Z': return (v.bits & 0xffffffffu) ? "true" : "false";
    default: return std::to_string(v.asInt());
    }
}

namespace natives {

namespace {

// A bound in bytes that repeat tests after each copy is appended, so a result can pass it by at
// most one copy of the text.
constexpr size_t kRepeatLimit = 0xFFFFF;

// Accepts the space and the five control characters from tab to carriage return. Bytes of a
// multi-byte UTF-8 character are 0x80 or more and never match, so trimming cannot cut such a
// character apart.
bool isWhite(char c) {
    auto b = static_cast<unsigned char>(c);
    return b == ' ' || (b >= 0x09 && b <= 0x0d);
}

// Both mappings touch ASCII letters only and turn one byte into one byte: 'A' (65) becomes 'a'
// (97). Bytes of multi-byte characters pass unchanged, so the text stays valid UTF-8 of the same
// length, and an accented letter keeps its case.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

// The receiver's text (any object has one), and a String argument's, null refused.
std::string const& self(Value* a) { return a[0].asRef()->text(); }
// This and self return references into the object's own text, not copies. Natives that build
// several objects from a text, such as split, take a copy first.
std::string const& argument(Vm& vm, Value v) { return vm.stringText(v.asRef()); }

// A new String, charged before it is made.
Value made(Vm& vm, std::string text) { return refValue(vm.newString(std::move(text))); }

// Grows a text under construction, testing the heap limit first (the String made of it is charged
// when it is made): past the limit OutOfMemoryError.
void grow(Vm& vm, std::string& text, std::string_view more) {
    checkRoom(vm, more.size());
    text += more;
}

// The String constructors take the ordinary object javac made with `new` and make it a String.
Object* constructed(Vm& vm, Value* a) {
    Object* object = writableObject(vm, a[0], "String.<init>");
    // The change of kind also closes the object to a second constructor call, because
    // writableObject accepts only kInstance. Callers read and check their arguments before coming
    // here, so a bad argument leaves the object as it was.
    object->kind = kString;
    return object;
}

// The elements of a primitive array argument, read only as what they are.
Object* primitiveArray(Vm& vm, Value v, char elementType) {
    Object* array = v.asRef();
    if (!array) vm.throwNew("java/lang/NullPointerException", "");
    // The element type must match exactly, because callers read packedData() as single bytes; an
    // array with wider elements would be read at the wrong width.
    if (array->kind != kArray || array->elementType != elementType)
        vm.throwNew("java/lang/VerifyError", std::string("not an array of ") + elementType);
    return array;
}

// Bound with and without a Charset. The charset in a[2] is not read: the bytes become the text as
// they are.
Value bytesConstructor(Vm& vm, Value* a) {
    Object* array = primitiveArray(vm, a[1], 'B');
    std::string text;
    checkRoom(vm, array->arrayLength());
    text.assign(reinterpret_cast<char const*>(array->packedData()), array->arrayLength());
    setText(vm, constructed(vm, a), std::move(text));
    return {};
}

// One element per byte of text. The byte 0xE9 becomes -23 in a byte array, where Java's type is
// signed, and 233 in a char array, which is unsigned.
Value newArrayOf(Vm& vm, char type, std::string const& text, bool signedBytes) {
    // The text is copied first: newArray may throw, and nothing here runs bytecode.
    std::string const copy = text;
    // Lengths are int in Java, so a longer text is cut at INT32_MAX. The loop below runs to the
    // array's length, which is never more than the copy's.
    Object* array = vm.newArray(type, static_cast<int32_t>(std::min<size_t>(copy.size(), INT32_MAX)));
    for (size_t i = 0; i < array->arrayLength(); ++i) {
        auto b = static_cast<unsigned char>(copy[i]);
        array->setArrayElement(i, signedBytes ? Value::ofInt(static_cast<int8_t>(b)) : Value::ofInt(b));
    }
    return refValue(array);
}

// Finds the first and last bytes that are not white and copies the range between. For "  ab "
// first is 2 and last goes from 4 to 3, so 2 bytes are taken from index 2.
Value trimmed(Vm& vm, Value* a) {
    std::string const& t = self(a);
    size_t first = 0;
    while (first < t.size() && isWhite(t[first])) ++first;
    // Must come before the backward scan. That scan has no lower bound of its own and stops only
    // because t[first] is known not to be white; for an empty text, size() - 1 would wrap.
    if (first == t.size()) return made(vm, "");
    size_t last = t.size() - 1;
    while (isWhite(t[last])) --last;
    return made(vm, t.substr(first, last - first + 1));
}

// Declared to return a Value so that a native can write "return outOfBounds(...)" and keep one
// return type; throwNew does not come back.
Value outOfBounds(Vm& vm, std::string message) { vm.throwNew("java/lang/StringIndexOutOfBoundsException", message); }

// Replaces from left to right and never looks again at what it has written. With "aaa", "aa" to
// "b" the match at 0 writes "b" and moves at to 2, nothing more is found, and the tail gives "ba".
// The arguments are CharSequences, hence stringValueOf.
Value replaceTexts(Vm& vm, Value* a) {
    std::string const target = vm.stringValueOf(a[1].asRef());
    std::string const replacement = vm.stringValueOf(a[2].asRef());
    std::string const text = self(a);
    // An empty target is found at every position and would leave at where it is, so the loop would
    // not advance.
    if (target.empty()) return made(vm, text);
    std::string out;
    size_t at = 0;
    for (;;) {
        size_t found = text.find(target, at);
        if (found == std::string::npos) break;
        grow(vm, out, std::string_view(text).substr(at, found - at));
        grow(vm, out, replacement);
        at = found + target.size();
    }
    // The tail after the last match. A match ends within the text, so at is at most its size, and
    // substr at exactly the size gives an empty view.
    grow(vm, out, std::string_view(text).substr(at));
    return made(vm, std::move(out));
}

Value repeat(Vm& vm, Value* a) {
    std::string const text = self(a);
    int32_t count = a[1].asInt();
    std::string out;
    // An empty text gives the empty text at once, whatever the count.
    if (count <= 0 || text.empty()) return made(vm, "");
    for (int32_t i = 0; i < count; ++i) {
        grow(vm, out, text);
        // Stops early once the result has passed the limit. A text of 4 bytes with a count of
        // 300000 ends at 1048576 bytes, after 262144 copies.
        if (i + 1 < count && out.size() > kRepeatLimit) break;
    }
    return made(vm, std::move(out));
}

// The separator is plain text, not a regular expression, so "." splits at dots. "a,b,," first
// gives "a", "b", "" and ""; the empty parts at the end are then dropped, leaving two. At least
// one part is kept, so "," gives a single empty string.
Value split(Vm& vm, Value* a) {
    std::string const separator = argument(vm, a[1]);
    std::string const text = self(a);
    std::vector<std::string> parts;
    // An empty separator would match without moving forward, so the text is returned whole as the
    // only part.
    if (separator.empty()) {
        parts.push_back(text);
    } else {
        size_t at = 0;
        for (;;) {
            size_t found = at < text.size() ? text.find(separator, at) : std::string::npos;
            if (found == std::string::npos) {
                parts.push_back(text.substr(at));
                break;
            }
            // Counts the string object as well as its bytes, so a text made up of separators,
            // whose parts are all empty, still weighs on the heap limit.
            checkRoom(vm, found - at + sizeof(std::string));
            parts.push_back(text.substr(at, found - at));
            at = found + separator.size();
        }
        while (parts.size() > 1 && parts.back().empty()) parts.pop_back();
    }
    Object* array = vm.newArray('L', static_cast<int32_t>(std::min<size_t>(parts.size(), INT32_MAX)));
    // The array is kept by the parts it is given one by one: it is the collector's only concern
    // after the call, and nothing here runs bytecode.
    for (size_t i = 0; i < parts.size() && i < array->elements().size(); ++i)
        array->mutableElements()[i] = refValue(vm.newString(std::move(parts[i])));
    return refValue(array);
}

// Orders by unsigned byte value. A difference within the common length gives just -1 or 1;
// otherwise the difference in length decides, so "abc" against "a" gives 2. The lengths are
// subtracted in 64 bits and clamped, so the sign survives for huge texts.
int32_t compareTexts(std::string const& x, std::string const& y) {
    size_t n = std::min(x.size(), y.size());
    int c = n ? std::memcmp(x.data(), y.data(), n) : 0;
    if (c != 0) return c < 0 ? -1 : 1;
    int64_t d = static_cast<int64_t>(x.size()) - static_cast<int64_t>(y.size());
    return static_cast<int32_t>(std::clamp<int64_t>(d, INT32_MIN, INT32_MAX));
}

}  // namespace

// Each native is bound under its exact descriptor, so overloads need a binding each. In instance
// natives a[0] is the receiver and arguments start at a[1]; in static ones such as valueOf the
// first argument is a[0].
void installString(Vm& vm) {
    char const* s = "java/lang/String";
    // Construction and conversion.
    instanceNative(vm, s, "<init>", "()V", [](Vm& vm, Value* a) {
        constructed(vm, a);
        return Value{};
    });
    instanceNative(vm, s, "<init>", "(Ljava/lang/String;)V", [](Vm& vm, Value* a) {
        std::string text = argument(vm, a[1]);
        setText(vm, constructed(vm, a), std::move(text));
        return Value{};
    });
    instanceNative(vm, s, "<init>", "([C)V", [](Vm& vm, Value* a) {
        Object* array = primitiveArray(vm, a[1], 'C');
        std::string text;
        checkRoom(vm, array->arrayLength());
        text.resize(array->arrayLength());
        // Each char gives one byte and loses its high half: 0x20AC is stored as 0xAC.
        for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>(array->arrayElement(i).bits & 0xff);
        setText(vm, constructed(vm, a), std::move(text));
        return Value{};
    });
    instanceNative(vm, s, "<init>", "([B)V", bytesConstructor);
    instanceNative(vm, s, "<init>", "([BLjava/nio/charset/Charset;)V", bytesConstructor);
    instanceNative(vm, s, "<init>", "([BII)V", [](Vm& vm, Value* a) {
        Object* array = primitiveArray(vm, a[1], 'B');
        int64_t offset = a[2].asInt();
        int64_t count = a[3].asInt();
        if (offset < 0) vm.throwNew("java/lang/StringIndexOutOfBoundsException", "offset " + std::to_string(offset));
        std::string text;
        // A negative count is taken as 0 and the end is clipped to the array. With 10 bytes,
        // offset 8 and count 5, end is 10 and 2 bytes are taken; with offset 12 the end lies
        // before the offset and the text stays empty. The sum is done in 64 bits, as two large
        // ints would overflow 32.
        int64_t end = std::min<int64_t>(offset + std::max<int64_t>(count, 0), static_cast<int64_t>(array->arrayLength()));
        if (end > offset) checkRoom(vm, static_cast<uint64_t>(end - offset));
        if (end > offset)
            text.assign(reinterpret_cast<char const*>(array->packedData()) + offset, static_cast<size_t>(end - offset));
        setText(vm, constructed(vm, a), std::move(text));
        return Value{};
    });
    auto bytes = [](Vm& vm, Value* a) { return newArrayOf(vm, 'B', self(a), true); };
    instanceNative(vm, s, "getBytes", "()[B", bytes);
    instanceNative(vm, s, "getBytes", "(Ljava/nio/charset/Charset;)[B", bytes);
    instanceNative(vm, s, "toCharArray", "()[C", [](Vm& vm, Value* a) { return newArrayOf(vm, 'C', self(a), false); });
    instanceNative(vm, s, "toString", "()Ljava/lang/String;", [](Vm&, Value* a) { return a[0]; });
    instanceNative(vm, s, "intern", "()Ljava/lang/String;", [](Vm& vm, Value* a) { return refValue(vm.intern(self(a))); });
    staticNative(vm, s, "valueOf", "(Ljava/lang/Object;)Ljava/lang/String;",
                 [](Vm& vm, Value* a) { return made(vm, vm.stringValueOf(a[0].asRef())); });
    // Each descriptor is paired with the letter primitiveText switches on, and the two must agree.
    // Java has no valueOf for byte or short; such arguments arrive as int.
    for (auto [descriptor, type] : {std::pair{"(I)Ljava/lang/String;", 'I'}, std::pair{"(J)Ljava/lang/String;", 'J'},
                                    std::pair{"(Z)Ljava/lang/String;", 'Z'}, std::pair{"(C)Ljava/lang/String;", 'C'},
                                    std::pair{"(F)Ljava/lang/String;", 'F'}, std::pair{"(D)Ljava/lang/String;", 'D'}}) {
        char t = type;
        staticNative(vm, s, "valueOf", descriptor, [t](Vm& vm, Value* a) { return made(vm, primitiveText(t, a[0])); });
    }

    // Inspection and comparison.
    instanceNative(vm, s, "length", "()I", [](Vm&, Value* a) {
        return Value::ofInt(static_cast<int32_t>(std::min<size_t>(self(a).size(), INT32_MAX)));
    });
    instanceNative(vm, s, "isEmpty", "()Z", [](Vm&, Value* a) { return Value::ofBool(self(a).empty()); });
    instanceNative(vm, s, "isBlank", "()Z", [](Vm&, Value* a) {
        std::string const& t = self(a);
        // True for the empty text too, since all_of over nothing is true.
        return Value::ofBool(std::all_of(t.begin(), t.end(), isWhite));
    });
    instanceNative(vm, s, "charAt", "(I)C", [](Vm& vm, Value* a) {
        std::string const& t = self(a);
        int32_t i = a[1].asInt();
        // The negative test comes first, because casting a negative index to size_t would make it
        // a huge number.
        if (i < 0 || static_cast<size_t>(i) >= t.size())
            return outOfBounds(vm, "Index " + std::to_string(i) + " out of bounds for length " + std::to_string(t.size()));
        // Read as unsigned, so the byte 0xC3 gives 195 and not -61, which would not be a valid
        // char.
        return Value::ofInt(static_cast<unsigned char>(t[static_cast<size_t>(i)]));
    });
    instanceNative(vm, s, "equals", "(Ljava/lang/Object;)Z", [](Vm&, Value* a) {
        Object* other = a[1].asRef();
        // The kind is tested as well as the text, so a builder with the same content is not equal
        // to a String.
        return Value::ofBool(other && other->kind == kString && other->text() == self(a));
    });
    instanceNative(vm, s, "equalsIgnoreCase", "(Ljava/lang/String;)Z", [](Vm&, Value* a) {
        Object* other = a[1].asRef();
        if (!other) return Value::ofBool(false);
        std::string const& x = self(a);
        std::string const& y = other->text();
        // Enough to settle unequal sizes, since lower never changes the number of bytes.
        if (x.size() != y.size()) return Value::ofBool(false);
        for (size_t i = 0; i < x.size(); ++i)
            if (lower(x[i]) != lower(y[i])) return Value::ofBool(false);
        return Value::ofBool(true);
    });
    instanceNative(vm, s, "hashCode", "()I", [](Vm& vm, Value* a) { return Value::ofInt(vm.hashCode(a[0].asRef(), false)); });
    instanceNative(vm, s, "compareTo", "(Ljava/lang/String;)I",
                   [](Vm& vm, Value* a) { return Value::ofInt(compareTexts(self(a), argument(vm, a[1]))); });
    // Comparable's erased method, which generic code calls (javac's bridge casts, then compares).
    instanceNative(vm, s, "compareTo", "(Ljava/lang/Object;)I", [](Vm& vm, Value* a) {
        Object* other = a[1].asRef();
        // Null passes this test on purpose and is refused by argument below, so it does not end in
        // a ClassCastException.
        if (other && other->kind != kString) castFailure(vm, other, "java/lang/String");
        return Value::ofInt(compareTexts(self(a), argument(vm, a[1])));
    });
    // The result is a byte offset: "b" is found at 2 in "éb", as the first letter takes two bytes.
    // An empty needle is found at 0.
    instanceNative(vm, s, "indexOf", "(Ljava/lang/String;)I", [](Vm& vm, Value* a) {
        size_t at = self(a).find(argument(vm, a[1]));
        return Value::ofInt(at == std::string::npos ? -1 : static_cast<int32_t>(std::min<size_t>(at, INT32_MAX)));
    });
    // The char is cut to its low 8 bits before the search, so looking for 0x141 finds "A".
    instanceNative(vm, s, "indexOf", "(I)I", [](Vm&, Value* a) {
        size_t at = self(a).find(static_cast<char>(a[1].bits & 0xff));
        return Value::ofInt(at == std::string::npos ? -1 : static_cast<int32_t>(std::min<size_t>(at, INT32_MAX)));
    });
    instanceNative(vm, s, "lastIndexOf", "(I)I", [](Vm&, Value* a) {
        size_t at = self(a).rfind(static_cast<char>(a[1].bits & 0xff));
        return Value::ofInt(at == std::string::npos ? -1 : static_cast<int32_t>(std::min<size_t>(at, INT32_MAX)));
    });
    instanceNative(vm, s, "contains", "(Ljava/lang/CharSequence;)Z", [](Vm& vm, Value* a) {
        std::string const needle = vm.stringValueOf(a[1].asRef());
        return Value::ofBool(self(a).find(needle) != std::string::npos);
    });
    instanceNative(vm, s, "startsWith", "(Ljava/lang/String;)Z",
                   [](Vm& vm, Value* a) { return Value::ofBool(self(a).starts_with(argument(vm, a[1]))); });
    instanceNative(vm, s, "endsWith", "(Ljava/lang/String;)Z",
                   [](Vm& vm, Value* a) { return Value::ofBool(self(a).ends_with(argument(vm, a[1]))); });

    // Derived texts. trim and strip are bound twice: the second binding is the one in force.
    instanceNative(vm, s, "trim", "()Ljava/lang/String;", trimmed);
    instanceNative(vm, s, "strip", "()Ljava/lang/String;", trimmed);
    instanceNative(vm, s, "substring", "(I)Ljava/lang/String;", [](Vm& vm, Value* a) {
        std::string const& t = self(a);
        int32_t begin = a[1].asInt();
        // A begin equal to the size is allowed and gives the empty text.
        if (begin < 0 || static_cast<size_t>(begin) > t.size()) return outOfBounds(vm, "begin " + std::to_string(begin));
        return made(vm, t.substr(static_cast<size_t>(begin)));
    });
    instanceNative(vm, s, "substring", "(II)Ljava/lang/String;", [](Vm& vm, Value* a) {
        std::string const& t = self(a);
        int32_t begin = a[1].asInt();
        int32_t end = a[2].asInt();
        // Together the three tests cover a negative end as well: begin is then either negative or
        // greater than end. After them end - begin is at least 0, so the casts to size_t keep
        // their values.
        if (begin < 0 || begin > end || static_cast<size_t>(end) > t.size())
            return outOfBounds(vm, "begin " + std::to_string(begin) + ", end " + std::to_string(end));
        return made(vm, t.substr(static_cast<size_t>(begin), static_cast<size_t>(end - begin)));
    });
    instanceNative(vm, s, "concat", "(Ljava/lang/String;)Ljava/lang/String;", [](Vm& vm, Value* a) {
        std::string out = self(a);
        grow(vm, out, argument(vm, a[1]));
        return made(vm, std::move(out));
    });
    // Takes a byte mapping and returns the native that applies it to a copy of the receiver's
    // text. The returned lambda captures the function pointer by value, as map is gone once mapped
    // returns. The Locale overloads use the same natives and do not read the locale.
    auto mapped = [](char (*map)(char)) {
        return [map](Vm& vm, Value* a) {
            std::string out = self(a);
            std::transform(out.begin(), out.end(), out.begin(), map);
            return made(vm, std::move(out));
        };
    };
    instanceNative(vm, s, "toLowerCase", "()Ljava/lang/String;", mapped(lower));
    instanceNative(vm, s, "toUpperCase", "()Ljava/lang/String;", mapped(upper));
    instanceNative(vm, s, "toLowerCase", "(Ljava/util/Locale;)Ljava/lang/String;", mapped(lower));
    instanceNative(vm, s, "toUpperCase", "(Ljava/util/Locale;)Ljava/lang/String;", mapped(upper));
    instanceNative(vm, s, "replace", "(CC)Ljava/lang/String;", [](Vm& vm, Value* a) {
        std::string out = self(a);
        // Both chars are cut to one byte, so the length stays the same and the copy can be changed
        // in place.
        char from = static_cast<char>(a[1].bits & 0xff), to = static_cast<char>(a[2].bits & 0xff);
        std::replace(out.begin(), out.end(), from, to);
        return made(vm, std::move(out));
    });
    instanceNative(vm, s, "replace", "(Ljava/lang/CharSequence;Ljava/lang/CharSequence;)Ljava/lang/String;", replaceTexts);
    instanceNative(vm, s, "repeat", "(I)Ljava/lang/String;", repeat);
    instanceNative(vm, s, "split", "(Ljava/lang/String;)[Ljava/lang/String;", split);
    for (char const* name : {"trim", "strip"}) instanceNative(vm, s, name, "()Ljava/lang/String;", trimmed);
}

}  // namespace natives
}  // namespace drovik::jvm
