// java/lang/StringBuilder (and StringBuffer, its subclass here) over the text of an ordinary
// object, edited in place; and CharSequence.toString. Lengths and offsets count bytes, a char
// appended is one byte (its low 8 bits). An index or offset out of range throws
// java/lang/StringIndexOutOfBoundsException with java's message before anything changes.
#include "client/jvm/natives/natives.h"

#include <algorithm>
#include <functional>

namespace drovik::jvm::natives {

namespace {

constexpr char const* kBuilder = "java/lang/StringBuilder";
constexpr char const* kBuffer = "java/lang/StringBuffer";

// The receiver's text to read (any object has one).
std::string const& self(Value* a) { return a[0].asRef()->text(); }

// The builder about to be edited. It is looked up only once the argument's text is known: that
// text may come from a toString that edits this very builder.
Object* edited(Vm& vm, Value* a, char const* what) { return writableObject(vm, a[0], what); }

// Appends to the builder, charging the growth first.
void appendText(Vm& vm, Object* builder, std::string_view more) {
    vm.charge(builder, more.size());
    builder->mutableText() += more;
}

// java's StringIndexOutOfBoundsException of an index ("index") or an insertion offset ("offset").
[[noreturn]] void outOfRange(Vm& vm, char const* what, int32_t at, size_t length) {
    vm.throwNew("java/lang/StringIndexOutOfBoundsException",
                std::string(what) + " " + std::to_string(at) + ", length " + std::to_string(length));
}

// Whether `at` is an index of a text of that many bytes.
bool isIndex(int32_t at, size_t length) { return at >= 0 && static_cast<size_t>(at) < length; }

using TextFn = std::function<std::string(Vm&, Value)>;

// Binds a native that returns the builder on both classes, each under its own return type: javac
// names a StringBuffer's methods with descriptors returning StringBuffer.
void bindEditing(Vm& vm, char const* name, std::string const& parameters, NativeFn const& body) {
    for (char const* cls : {kBuilder, kBuffer})
        instanceNative(vm, cls, name, ("(" + parameters + ")L" + cls + ";").c_str(), body);
}

}  // namespace

void installBuilder(Vm& vm) {
    auto nothing = [](Vm&, Value*) { return Value{}; };
    for (char const* cls : {kBuilder, kBuffer}) {
        instanceNative(vm, cls, "<init>", "()V", nothing);
        instanceNative(vm, cls, "<init>", "(I)V", nothing);
        instanceNative(vm, cls, "<init>", "(Ljava/lang/String;)V", [](Vm& vm, Value* a) {
            std::string text = vm.stringText(a[1].asRef());
            setText(vm, edited(vm, a, "StringBuilder.<init>"), std::move(text));
            return Value{};
        });
    }

    // The append forms: each takes its one argument's text and appends it.
    auto appendForm = [&vm](std::string const& parameter, TextFn text) {
        bindEditing(vm, "append", parameter, [text = std::move(text)](Vm& vm, Value* a) {
            std::string const more = text(vm, a[1]);
            appendText(vm, edited(vm, a, "StringBuilder.append"), more);
            return a[0];
        });
    };
    auto valueOf = [](Vm& vm, Value v) { return vm.stringValueOf(v.asRef()); };
    auto primitive = [](char type) { return [type](Vm&, Value v) { return primitiveText(type, v); }; };
    appendForm("Ljava/lang/String;", valueOf);
    appendForm("Ljava/lang/Object;", valueOf);
    appendForm("Ljava/lang/CharSequence;", valueOf);
    appendForm("I", primitive('I'));
    appendForm("J", primitive('J'));
    appendForm("C", primitive('C'));
    appendForm("Z", primitive('Z'));
    appendForm("F", primitive('F'));
    appendForm("D", primitive('D'));
    // javac picks this one for a StringBuffer argument, on either class.
    appendForm("Ljava/lang/StringBuffer;", valueOf);

    instanceNative(vm, kBuilder, "toString", "()Ljava/lang/String;",
                   [](Vm& vm, Value* a) { return refValue(vm.newString(self(a))); });
    instanceNative(vm, kBuilder, "length", "()I", [](Vm&, Value* a) {
        return Value::ofInt(static_cast<int32_t>(std::min<size_t>(self(a).size(), INT32_MAX)));
    });
    instanceNative(vm, kBuilder, "isEmpty", "()Z", [](Vm&, Value* a) { return Value::ofBool(self(a).empty()); });
    instanceNative(vm, kBuilder, "charAt", "(I)C", [](Vm& vm, Value* a) {
        std::string const& t = self(a);
        int32_t i = a[1].asInt();
        if (!isIndex(i, t.size())) outOfRange(vm, "index", i, t.size());
        return Value::ofInt(static_cast<unsigned char>(t[static_cast<size_t>(i)]));
    });
    instanceNative(vm, kBuilder, "setCharAt", "(IC)V", [](Vm& vm, Value* a) {
        Object* builder = edited(vm, a, "StringBuilder.setCharAt");
        int32_t i = a[1].asInt();
        if (!isIndex(i, builder->text().size())) outOfRange(vm, "index", i, builder->text().size());
        builder->mutableText()[static_cast<size_t>(i)] = static_cast<char>(a[2].asInt() & 0xFF);
        return Value{};
    });
    bindEditing(vm, "reverse", "", [](Vm& vm, Value* a) {
        std::string& t = edited(vm, a, "StringBuilder.reverse")->mutableText();
        std::reverse(t.begin(), t.end());
        return a[0];
    });
    instanceNative(vm, kBuilder, "setLength", "(I)V", [](Vm& vm, Value* a) {
        Object* builder = edited(vm, a, "StringBuilder.setLength");
        auto length = static_cast<size_t>(std::max(a[1].asInt(), 0));
        if (length > builder->text().size()) vm.charge(builder, length - builder->text().size());
        builder->mutableText().resize(length, '\0');
        return Value{};
    });
    bindEditing(vm, "insert", "ILjava/lang/String;", [](Vm& vm, Value* a) {
        std::string const more = vm.stringValueOf(a[2].asRef());
        Object* builder = edited(vm, a, "StringBuilder.insert");
        int32_t at = a[1].asInt();
        if (at < 0 || static_cast<size_t>(at) > builder->text().size()) outOfRange(vm, "offset", at, builder->text().size());
        vm.charge(builder, more.size());
        builder->mutableText().insert(static_cast<size_t>(at), more);
        return a[0];
    });
    bindEditing(vm, "deleteCharAt", "I", [](Vm& vm, Value* a) {
        Object* builder = edited(vm, a, "StringBuilder.deleteCharAt");
        int32_t at = a[1].asInt();
        if (!isIndex(at, builder->text().size())) outOfRange(vm, "index", at, builder->text().size());
        builder->mutableText().erase(static_cast<size_t>(at), 1);
        return a[0];
    });

    instanceNative(vm, "java/lang/CharSequence", "toString", "()Ljava/lang/String;",
                   [](Vm& vm, Value* a) { return refValue(vm.newString(vm.stringValueOf(a[0].asRef()))); });
}

}  // namespace drovik::jvm::natives
