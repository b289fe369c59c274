#pragma once
// How a shim handler reads the call it answers. A handler assumes one form: the static form reads
// its parameters from the first slot on, the instance form the receiver from the first slot and
// its parameters after it. `ShimArgs` reads the call by the call site's parameter kinds within the
// slots the dispatcher says the call supplied, so a handler never reads a slot the call lacks and
// never takes a number for a reference; a call of the other form is declined (`fits` false).
#include "client/jvm/vm/vm.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace drovik::jvm {

enum class ShimForm : uint8_t { staticCall, instanceCall };

class ShimArgs {
public:
    ShimArgs(Vm& vm, Value* slots, MethodRef const& ref, ShimForm form)
        : slots_(slots), ref_(ref), instance_(form == ShimForm::instanceCall) {
        ShimCallShape shape = vm.shimCall;
        uint32_t at = instance_ ? 1 : 0;
        fits_ = shape.isStatic != instance_;
        for (char t : ref.parameterTypes) {
            if (offsets_.size() < kMaxParameters) offsets_.push_back(at);
            at += static_cast<uint32_t>(slotsOf(t));
        }
        if (at > shape.slots || ref.parameterTypes.size() > kMaxParameters) fits_ = false;
    }

    // The call is of the handler's form and supplied every slot its parameters take.
    bool fits() const { return fits_; }
    size_t count() const { return ref_.parameterTypes.size(); }
    char kind(size_t i) const { return i < count() ? ref_.parameterTypes[i] : 0; }
    bool isReference(size_t i) const { return kind(i) == 'A'; }
    Value value(size_t i) const { return i < offsets_.size() ? slots_[offsets_[i]] : Value{}; }
    // The reference argument i; null when it is null, absent or not a reference.
    Object* object(size_t i) const { return isReference(i) ? value(i).asRef() : nullptr; }
    // The receiver of an instance call (null for a static one or a null receiver).
    Object* receiver() const { return instance_ && fits_ ? slots_[0].asRef() : nullptr; }
    // Whether the call site returns a reference, so that an object may be its answer.
    bool returnsObject() const { return ref_.returnType == 'A'; }
    // Whether the call site returns a number or a boolean, so that a number may be its answer.
    bool returnsNumber() const { return ref_.returnType != 'A' && ref_.returnType != 'V'; }
    MethodRef const& ref() const { return ref_; }

private:
    // Java methods have at most 255 parameter slots.
    static constexpr size_t kMaxParameters = 255;

    // The slot of each parameter; a small fixed buffer, as shims answer calls in tight loops.
    class Offsets {
    public:
        void push_back(uint32_t at) { items_[size_++] = static_cast<uint16_t>(at); }
        size_t size() const { return size_; }
        uint16_t operator[](size_t i) const { return items_[i]; }

    private:
        std::array<uint16_t, kMaxParameters> items_;  // the first size_ are set
        size_t size_ = 0;
    };

    Value* slots_;
    MethodRef const& ref_;
    bool instance_;
    bool fits_ = false;
    Offsets offsets_;
};

// Whether the text holds `part` anywhere.
inline bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// The part of the text after its last '.', all of it when it has none.
inline std::string_view afterLastDot(std::string_view text) {
    size_t dot = text.rfind('.');
    return dot == std::string_view::npos ? text : text.substr(dot + 1);
}

}  // namespace drovik::jvm
