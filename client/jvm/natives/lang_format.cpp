// String.format and String.join. The formatter is a small one of its own: flags, width,
// precision and a conversion byte after each '%', widths counting bytes; it never throws a format
// error, and what it does not understand becomes the argument's text. Numbers are printed in the
// C locale.
#include "client/jvm/natives/natives.h"

#include <algorithm>
#include <cstdio>

namespace drovik::jvm::natives {

namespace {

// The most a printf precision of 'f' needs: a double's exact expansion is shorter, and only the
// first 63 bytes of the text are kept anyway.
constexpr int32_t kPrecisionCap = 1100;

// A text under construction that tests the heap limit before it grows: the String made of it is
// charged when it is made.
struct Output {
    Vm& vm;
    std::string text;
    void put(std::string_view more) {
        checkRoom(vm, text.size() + more.size());
        text += more;
    }
    void fill(size_t count, char c) {
        checkRoom(vm, text.size() + count);
        text.append(count, c);
    }
};

bool isFlag(char c) { return std::string_view("-+ 0,#(").find(c) != std::string_view::npos; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Decimal digits at `at`, saturating at 2^31 - 1.
int32_t readNumber(std::string_view f, size_t& at) {
    int64_t n = 0;
    for (; at < f.size() && isDigit(f[at]); ++at) n = std::min<int64_t>(n * 10 + (f[at] - '0'), INT32_MAX);
    return static_cast<int32_t>(n);
}

int64_t integerValue(Object* o) {
    if (!o || o->kind != kBoxed) return 0;
    return o->boxedType == 'J' ? o->boxedValue.asLong() : static_cast<int64_t>(o->boxedValue.asInt());
}

double floatingValue(Object* o) {
    if (!o || o->kind != kBoxed) return 0.0;
    return o->boxedType == 'F' ? static_cast<double>(o->boxedValue.asFloat()) : o->boxedValue.asDouble();
}

template <typename... Args>
std::string printed(char const* format, Args... args) {
    char buf[64];
    locale_t previous = uselocale(cLocale());
    std::snprintf(buf, sizeof buf, format, args...);
    uselocale(previous);
    return buf;
}

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

Value format(Vm& vm, Value* a) {
    std::string const f = vm.stringText(a[0].asRef());
    Object* args = referenceArray(vm, a[1], "String.format's arguments");
    Output out{vm, {}};
    size_t next = 0;  // the argument index
    size_t at = 0;
    while (at < f.size()) {
        size_t percent = f.find('%', at);
        out.put(std::string_view(f).substr(at, percent == std::string::npos ? std::string::npos : percent - at));
        if (percent == std::string::npos) break;
        at = percent + 1;
        size_t flagsAt = at;
        while (at < f.size() && isFlag(f[at])) ++at;
        std::string_view flags = std::string_view(f).substr(flagsAt, at - flagsAt);
        int32_t width = readNumber(f, at);
        int32_t precision = -1;
        if (at < f.size() && f[at] == '.') precision = readNumber(f, ++at);
        if (at >= f.size()) break;  // an unfinished specifier adds nothing
        char conversion = f[at++];
        if (conversion == 'n') {
            out.put("\n");
            continue;
        }
        if (conversion == '%') {
            out.put("%");
            continue;
        }
        // The argument is read only now: an earlier toString may have changed the array.
        size_t index = next++;
        Object* arg = args && index < args->elements().size() ? args->elements()[index].asRef() : nullptr;
        std::string text;
        switch (conversion) {
        case 'd': text = printed("%lld", static_cast<long long>(integerValue(arg))); break;
        case 'x': text = printed("%llx", static_cast<unsigned long long>(integerValue(arg))); break;
        case 'X': text = printed("%llX", static_cast<unsigned long long>(integerValue(arg))); break;
        case 'f':
            text = printed("%.*f", precision < 0 ? 6 : std::min(precision, kPrecisionCap), floatingValue(arg));
            break;
        default:
            text = vm.stringValueOf(arg);
            if (conversion == 'S') std::transform(text.begin(), text.end(), text.begin(), upper);
            if (precision >= 0 && static_cast<size_t>(precision) < text.size()) text.resize(static_cast<size_t>(precision));
        }
        size_t fill = text.size() < static_cast<size_t>(width) ? static_cast<size_t>(width) - text.size() : 0;
        char fillByte = flags.find('0') != std::string_view::npos && conversion != 's' ? '0' : ' ';
        bool after = flags.find('-') != std::string_view::npos;
        if (!after) out.fill(fill, fillByte);
        out.put(text);
        if (after) out.fill(fill, fillByte);
    }
    return refValue(vm.newString(std::move(out.text)));
}

// The elements' texts between the delimiter's. The elements are read one by one: a toString may
// change what holds them.
Value joined(Vm& vm, Value delimiterValue, Object* holder) {
    std::string const delimiter = vm.stringValueOf(delimiterValue.asRef());
    Output out{vm, {}};
    for (size_t i = 0; i < holder->elements().size(); ++i) {
        std::string const element = vm.stringValueOf(holder->elements()[i].asRef());
        if (i) out.put(delimiter);
        out.put(element);
    }
    return refValue(vm.newString(std::move(out.text)));
}

}  // namespace

void installFormat(Vm& vm) {
    char const* s = "java/lang/String";
    staticNative(vm, s, "format", "(Ljava/lang/String;[Ljava/lang/Object;)Ljava/lang/String;", format);
    staticNative(vm, s, "join", "(Ljava/lang/CharSequence;[Ljava/lang/CharSequence;)Ljava/lang/String;",
                 [](Vm& vm, Value* a) {
                     Object* array = referenceArray(vm, a[1], "String.join's elements");
                     if (!array) vm.throwNew("java/lang/NullPointerException", "");
                     return joined(vm, a[0], array);
                 });
    staticNative(vm, s, "join", "(Ljava/lang/CharSequence;Ljava/lang/Iterable;)Ljava/lang/String;", [](Vm& vm, Value* a) {
        Object* elements = a[1].asRef();
        if (!elements) vm.throwNew("java/lang/NullPointerException", "");
        // An array stands for its elements only when they are references (a collection's are).
        if (elements->kind == kArray) referenceArray(vm, a[1], "String.join's elements");
        return joined(vm, a[0], elements);
    });
}

}  // namespace drovik::jvm::natives
