// Texts of values and the Java object protocol: equality, hash codes, String.valueOf, describe.
#include "client/jvm/vm/vm.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <functional>

namespace drovik::jvm {

namespace {

// Lists, sets and arrays nested deeper than this are described by their class's simple name, so a
// collection that holds itself ends.
constexpr int kDescribeDepth = 8;

// When this gives false, `o->cls` is not null; callers rely on that when they look up methods or
// read the class's name straight after the test.
bool isStubClass(Object const* o) { return !o->cls || o->cls->isStub; }

}  // namespace

std::string const& Vm::stringText(Object* object) {
    if (!object) throwNew("java/lang/NullPointerException", "");
    return object->text();
}

// The reference returned points at the shared empty string, at the caller's `translation`, or at
// the object's own text, so it lasts no longer than whichever of these it names. `translation` is
// written only when a translatable shim is looked up.
std::string const& componentTextRef(Vm& vm, Object* object, std::string& translation) {
    static std::string const empty;
    if (!object) return empty;
    ShimData const* shim = object->shim();
    if (object->kind != kString && shim && shim->data == "translatable" && vm.hostState.translate) {
        translation = vm.hostState.translate(object->text());
        return translation;
    }
    return object->text();
}

std::string componentText(Vm& vm, Object* object) {
    std::string translation;
    return componentTextRef(vm, object, translation);
}

namespace natives {
locale_t cLocale() {
    // Made on the first call and kept for the life of the process, so that formatting a number
    // does not build a locale each time.
    static locale_t const locale = newlocale(LC_ALL_MASK, "C", nullptr);
    return locale;
}
}  // namespace natives

std::string doubleToJavaString(double x) {
    if (std::isnan(x)) return "NaN";
    // The bounds are the largest finite doubles, so only an infinity passes either test.
    if (x > 1.7976931348623157e308) return "Infinity";
    if (x < -1.7976931348623157e308) return "-Infinity";
    char buf[40];
    // printf in the C locale, so that the decimal point is a point whatever the process's locale.
    locale_t previous = uselocale(natives::cLocale());
    // Fifteen significant digits are kept, so 0.1 + 0.2 gives "0.3". uselocale changes the calling
    // thread alone, and the locale it had is put back right after.
    std::snprintf(buf, sizeof buf, "%.15g", x);
    uselocale(previous);
    std::string out(buf);
    // %g drops the fraction of a whole number: 5.0 arrives as "5" and leaves as "5.0". A text with
    // an exponent, such as "1e+21", stays as it is.
    if (out.find_first_of(".eE") == std::string::npos) out += ".0";
    return out;
}

// Encodes one UTF-16 unit, not a code point: 0xe9 becomes the bytes c3 a9, and each half of a
// surrogate pair becomes three bytes of its own. javaStringHash reads such a three-byte half back
// as one unit.
void appendUtf8(std::string& text, uint32_t unit) {
    if (unit < 0x80) {
        text += static_cast<char>(unit);
    } else if (unit < 0x800) {
        text += static_cast<char>(0xc0 | unit >> 6);
        text += static_cast<char>(0x80 | (unit & 0x3f));
    } else {
        text += static_cast<char>(0xe0 | (unit >> 12 & 0x0f));
        text += static_cast<char>(0x80 | (unit >> 6 & 0x3f));
        text += static_cast<char>(0x80 | (unit & 0x3f));
    }
}

std::string boxText(Object const* boxed) {
    Value v = boxed->boxedValue;
    switch (boxed->boxedType) {
    case 'C': {
        std::string out;
        appendUtf8(out, static_cast<uint16_t>(v.bits));
        return out;
    }
    case 'D': return doubleToJavaString(v.asDouble());
    case 'F': return doubleToJavaString(v.asFloat());
    case 'J': return std::to_string(v.asLong());
    case 'Z': return (v.bits & 0xffffffffu) ? "true" : "false";
    default: return std::to_string(v.asInt());
    }
}

// Computes Java's 31 * h + unit over the UTF-16 units that the UTF-8 bytes stand for, without
// building them. "Ab" gives 65 * 31 + 98 = 2113. The sum is unsigned so that it wraps as Java's
// int does.
int32_t javaStringHash(std::string_view s) {
    uint32_t h = 0;
    auto unit = [&](uint32_t u) { h = 31 * h + u; };
    auto continuation = [&](size_t i) { return i < s.size() && (static_cast<uint8_t>(s[i]) & 0xc0) == 0x80; };
    for (size_t i = 0; i < s.size();) {
        uint8_t b = static_cast<uint8_t>(s[i]);
        if (b < 0x80) {
            unit(b);
            i += 1;
        } else if ((b & 0xe0) == 0xc0 && continuation(i + 1)) {
            unit((b & 0x1fu) << 6 | (static_cast<uint8_t>(s[i + 1]) & 0x3fu));
            i += 2;
        } else if ((b & 0xf0) == 0xe0 && continuation(i + 1) && continuation(i + 2)) {
            // Three bytes make one unit, a surrogate encoded on its own included.
            unit((b & 0x0fu) << 12 | (static_cast<uint8_t>(s[i + 1]) & 0x3fu) << 6 | (static_cast<uint8_t>(s[i + 2]) & 0x3fu));
            i += 3;
        } else if ((b & 0xf8) == 0xf0 && continuation(i + 1) && continuation(i + 2) && continuation(i + 3)) {
            uint32_t cp = (b & 0x07u) << 18 | (static_cast<uint8_t>(s[i + 1]) & 0x3fu) << 12 |
                          (static_cast<uint8_t>(s[i + 2]) & 0x3fu) << 6 | (static_cast<uint8_t>(s[i + 3]) & 0x3fu);
            // A four-byte sequence counts as two units, as in a Java string: U+1F600 leaves 0xf600
            // here, which gives the surrogates 0xd83d and 0xde00.
            cp -= 0x10000;
            unit(0xd800 + (cp >> 10));
            unit(0xdc00 + (cp & 0x3ff));
            i += 4;
        } else {
            unit(b);  // a stray byte stands for itself
            i += 1;
        }
    }
    return static_cast<int32_t>(h);
}

// A type char other than these four is taken as a reference and goes to describe, so the finer
// 'Z', 'B', 'C' and 'S' must be mapped to 'I' before the call.
std::string Vm::valueText(Value value, char typeChar, int depth) {
    switch (typeChar) {
    case 'D': return doubleToJavaString(value.asDouble());
    case 'F': return doubleToJavaString(value.asFloat());
    case 'I': return std::to_string(value.asInt());
    case 'J': return std::to_string(value.asLong());
    default: return describe(value, depth);
    }
}

// The cases run from identity to the kinds with a value of their own, and bytecode runs last. With
// `callOverride` false no Java code is called, and two distinct plain objects are unequal.
bool Vm::objectsEqual(Object* a, Object* b, bool callOverride) {
    if (a == b) return true;
    if (!a || !b) return false;
    if (a->kind == kString && b->kind == kString) return a->text() == b->text();
    if (a->kind == kBoxed && b->kind == kBoxed) {
        if (a->boxedType != b->boxedType) return false;
        // Only a long or a double fills all 64 bits. Comparing bits makes a NaN equal to the same
        // NaN and keeps 0.0 apart from -0.0.
        bool wide = a->boxedType == 'J' || a->boxedType == 'D';
        uint64_t mask = wide ? ~uint64_t{0} : 0xffffffffull;
        return (a->boxedValue.bits & mask) == (b->boxedValue.bits & mask);
    }
    if (a->kind == kClassObject && b->kind == kClassObject) return a->text() == b->text();
    // Shims compare by text only when there is one; two with empty texts go on to the override or
    // count as different.
    if (a->shim() && b->shim() && !a->text().empty()) return a->text() == b->text() && a->cls == b->cls;
    if (callOverride && !isStubClass(a)) {
        Method* equals = findMethod(a->cls, "equals", "(Ljava/lang/Object;)Z");
        if (equals && equals->code) return callMethod(equals, {Value::ofRef(a), Value::ofRef(b)}).asInt() != 0;
    }
    return false;
}

// Takes its cases in much the same order as objectsEqual: equal strings, equal boxes and shims
// with equal texts get equal hashes. As there, `callOverride` decides whether bytecode may run.
int32_t Vm::hashCode(Object* object, bool callOverride) {
    if (!object) return 0;
    if (object->kind == kString) return javaStringHash(object->text());
    if (object->kind == kBoxed) {
        uint64_t v = object->boxedValue.bits;
        if (object->boxedType == 'J') return static_cast<int32_t>(static_cast<uint32_t>(v ^ (v >> 32)));
        return static_cast<int32_t>(static_cast<uint32_t>(v));
    }
    if (object->shim() && !object->text().empty())
        return static_cast<int32_t>(static_cast<uint32_t>(std::hash<std::string>{}(object->text())));
    if (callOverride && !isStubClass(object)) {
        Method* hash = findMethod(object->cls, "hashCode", "()I");
        if (hash && hash->code) return callMethod(hash, {Value::ofRef(object)}).asInt();
    }
    // Zero means that no identity hash has been given yet. It is assigned at the first request and
    // kept, so later calls return the same number.
    if (object->identityHash == 0) object->identityHash = nextIdentityHash++ * 0x9E3779B1u;
    return static_cast<int32_t>(object->identityHash);
}

std::string Vm::stringValueOf(Object* object) {
    if (!object) return "null";
    if (object->kind == kString) return object->text();
    if (object->kind == kBoxed) return boxText(object);
    // A builder's text is what it has built.
    if (object->kind == kInstance && object->cls &&
        (object->cls->name == "java/lang/StringBuilder" || object->cls->name == "java/lang/StringBuffer"))
        return object->text();
    if (!isStubClass(object)) {
        if (Method* toString = findMethod(object->cls, "toString", "()Ljava/lang/String;")) {
            // A native toString (a collection's) may come back here for its elements without a
            // frame that the depth bound counts: such conversions nest only so deep.
            struct Nesting {
                int32_t* count = nullptr;
                ~Nesting() {
                    if (count) --*count;
                }
            } nesting;
            // A toString with bytecode is left uncounted. For one without, the limit is tested
            // before the count goes up, and the destructor takes the count down again even when
            // callMethod throws.
            if (!toString->code) {
                if (textNesting >= kMaxTextNesting) throwNew("java/lang/StackOverflowError", "");
                nesting.count = &++textNesting;
            }
            Object* text = callMethod(toString, {Value::ofRef(object)}).asRef();
            // A toString that returns null reads as "null", as String.valueOf would give it.
            return text ? text->text() : std::string("null");
        }
    }
    if (object->shim() && !object->text().empty()) return object->text();
    return describe(Value::ofRef(object), 0);
}

// Builds the text from the object's state and runs no Java method, unlike stringValueOf. `depth`
// counts the containers around the value; each nested call passes one more.
std::string Vm::describe(Value value, int depth) {
    Object* o = value.asRef();
    if (!o) return "null";
    if (o->kind == kString) return "\"" + o->text() + "\"";
    if (o->kind == kBoxed) return boxText(o);
    if (o->kind == kClassObject) return o->text() + ".class";
    if (o->kind == kLambda) {
        MethodRef const* target = o->lambdaTarget();
        if (!target) return "lambda(?)";
        return "lambda(" + (target->owner ? target->owner->simpleName() : std::string("?")) + "::" + target->name + ")";
    }
    // Joins the first `shown` values through `text`. With `markMore` a longer list ends in ",
    // ...]"; without it the list is cut with no sign.
    auto list = [&](std::vector<Value> const& values, size_t shown, bool markMore, auto&& text) {
        std::string out = "[";
        for (size_t i = 0; i < values.size() && i < shown; ++i) {
            if (i) out += ", ";
            out += text(values[i]);
        }
        out += markMore && values.size() > shown ? ", ...]" : "]";
        return out;
    };
    std::string const simple = o->cls ? o->cls->simpleName() : std::string("?");
    if (o->kind == kArray || o->kind == kIterator) {
        if (depth >= kDescribeDepth) return simple;
        char t = o->elementType;
        // Booleans, bytes, chars and shorts are shown as ints, so a boolean array reads like [1,
        // 0]. An element type of 0 is treated as a reference.
        char typeChar = t == 'L' || t == 0 ? 'A' : (t == 'D' || t == 'F' || t == 'J') ? t : 'I';
        auto text = [&](Value v) { return valueText(v, typeChar, depth + 1); };
        if (!o->packedArray()) return list(o->elements(), 8, true, text);
        // The first nine elements tell whether more than eight are to be marked.
        std::vector<Value> first(std::min<size_t>(o->arrayLength(), 9));
        for (size_t i = 0; i < first.size(); ++i) first[i] = o->arrayElement(i);
        return list(first, 8, true, text);
    }
    ShimData const* shim = o->shim();
    if (!isStubClass(o) && !shim) {
        std::string const& name = o->cls->name;
        if (name == "java/util/ArrayList" || name == "java/util/HashSet" || name == "java/util/LinkedHashSet") {
            if (depth >= kDescribeDepth) return simple;
            return list(o->elements(), 8, false, [&](Value v) { return describe(v, depth + 1); });
        }
        if (name == "java/lang/StringBuilder") return "\"" + o->text() + "\"";
        // Reads the identity hash without assigning one, so an object that has not been given a
        // hash shows @0.
        return simple + "@" + std::to_string(static_cast<int32_t>(o->identityHash));
    }
    std::string const& n = simple;
    if (!o->text().empty()) {
        if (n == "Identifier" || n == "ResourceLocation") return "id(" + o->text() + ")";
        return n + "(\"" + o->text() + "\")";
    }
    if (shim && depth < 4) {
        std::string out;
        appendShimCallsText(out, n, shim->calls, shim->calls.size());
        return out;
    }
    return n;
}

// For a shim without text, only the number of calls so far is noted and the text is built on
// demand. The test must match the path through describe that ends in appendShimCallsText, or the
// two texts would differ.
Description Vm::describeForRecord(Object* o) {
    // The branches of describe that reach an emulated object's calls, for the depth-0 text.
    ShimData const* shim = o ? o->shim() : nullptr;
    bool callsText = shim && o->text().empty() && o->kind != kString && o->kind != kBoxed && o->kind != kClassObject &&
                     o->kind != kLambda && o->kind != kArray && o->kind != kIterator;
    if (!callsText) return Description(describe(Value::ofRef(o), 0));
    return Description::ofShimCalls(o, shim->calls.size());
}

// Writes the first `count` calls, at most ten. Any change to the format must be made in
// shimCallsTextSize too, which predicts this length for the reserve and for a Description's size.
void appendShimCallsText(std::string& out, std::string_view simpleName, ShimCalls const& calls, size_t count) {
    out.reserve(out.size() + shimCallsTextSize(simpleName, calls, count));
    out += simpleName;
    out += '[';
    for (size_t i = 0; i < count && i < 10; ++i) {
        if (i) out += ", ";
        auto const& call = calls[i];
        out += call.name;
        out += '(';
        for (size_t a = 0; a < call.texts.size(); ++a) {
            if (a) out += ", ";
            out += call.texts[a];
        }
        out += ')';
    }
    out += count > 10 ? ", ...]" : "]";
}

// For Foo[a(), b(1, 2)] the sum is 4 for "Foo[", 3 for "a()", 2 for the separator, 7 for "b(1, 2)"
// and 1 for the bracket: 17. The ending ", ...]" takes 6.
size_t shimCallsTextSize(std::string_view simpleName, ShimCalls const& calls, size_t count) {
    size_t size = simpleName.size() + 1;
    for (size_t i = 0; i < count && i < 10; ++i) {
        if (i) size += 2;
        auto const& call = calls[i];
        size += call.name.size() + 2;
        for (size_t a = 0; a < call.texts.size(); ++a) size += (a ? 2 : 0) + call.texts[a].size();
    }
    return size + (count > 10 ? 6 : 1);
}

namespace {

// The simple name of the object's class as a view of the class's own name ("?" for none).
std::string_view simpleNameView(Object const* object) {
    // The result must equal what simpleName() gives in describe, as both name the same object.
    // "a/Outer$Inner" gives "Inner".
    if (!object->cls) return "?";
    std::string_view name = object->cls->name;
    size_t cut = name.find_last_of("/$");
    return cut == std::string_view::npos ? name : name.substr(cut + 1);
}

}  // namespace

// The object must have a shim, and it must stay alive until text() is first called. The count
// fixes which calls belong to the text, so calls appended later do not show.
Description Description::ofShimCalls(Object const* object, size_t calls) {
    Description d;
    ShimData const* shim = object->shim();
    std::string_view simple = simpleNameView(object);
    d.size_ = shimCallsTextSize(simple, shim->calls, calls);
    d.calls_ = calls;
    d.object_ = object;
    return d;
}

// The first call builds the text and clears `object_`, which marks it as built; from then on the
// object is no longer read.
std::string const& Description::text() const {
    if (object_) {
        text_.clear();
        appendShimCallsText(text_, simpleNameView(object_), object_->shim()->calls, calls_);
        object_ = nullptr;
    }
    return text_;
}

}  // namespace drovik::jvm
