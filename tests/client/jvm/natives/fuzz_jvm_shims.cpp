// Calls shim keys the way no compiler would: random keys with random descriptors, call kinds and
// values (null, plain objects, shim objects with the input's texts, Strings, arrays of every
// element type, numbers where references might be read). A call only returns or throws a Java
// exception, and an int-like call site never gets an address for its answer.
//
// Input: per call a key byte, a class byte (for wildcard keys), a descriptor (parameter count,
// kinds, return kind), a static flag, then per slot a value byte; texts come from the input's tail.
#include "client/app/core/log.h"
#include "client/jvm/vm/vm.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

namespace jvm = drovik::jvm;

class Input {
public:
    Input(uint8_t const* data, size_t size) : data_(data), size_(size) {}
    uint8_t u8() { return at_ < size_ ? data_[at_++] : 0; }
    bool done() const { return at_ >= size_; }
    std::string text() {
        size_t n = u8() % 12;
        std::string out;
        for (size_t i = 0; i < n; ++i) out += static_cast<char>(u8());
        return out;
    }

private:
    uint8_t const* data_;
    size_t size_;
    size_t at_ = 0;
};

constexpr std::array<char const*, 5> kWildcardClasses = {"net/zuriredev/Thing", "a/b/Category", "x/HudElementRegistry",
                                                         "net/fabricmc/Entries", "java/io/PrintStream"};
constexpr std::array<char const*, 6> kReturnTypes = {"V", "Ljava/lang/Object;", "I", "J", "D",
                                                     "Lnet/zuriredev/world/item/Item;"};
constexpr char const kKinds[] = {'A', 'I', 'J', 'F', 'D', 'A'};

jvm::Object* makeArray(jvm::Vm& vm, Input& in, std::vector<jvm::Object*> const& pool) {
    static char const kElementTypes[] = "LIJDFBCSZ";
    char type = kElementTypes[in.u8() % 9];
    jvm::Object* array = vm.newArray(type, in.u8() % 4);
    for (size_t i = 0; i < array->arrayLength(); ++i)
        array->setArrayElement(i, type == 'L' ? jvm::Value::ofRef(pool.empty() ? nullptr : pool[in.u8() % pool.size()])
                                              : jvm::Value::ofLong(0x4141414141414141));
    return array;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size) {
    static bool quiet = [] {
        drovik::log::logger().echoToConsole = false;
        return true;
    }();
    (void)quiet;
    Input in(data, size);
    // One Vm for every input (making one takes longer than a run): what the last input left is
    // emptied and collected, and the heap gets 16 MiB beyond what the kept records hold.
    static jvm::Vm& vm = *new jvm::Vm;
    static std::vector<std::string> const keys = [] {
        std::vector<std::string> out;
        for (auto const& [key, handler] : vm.shimHandlers) out.push_back(key);
        std::sort(out.begin(), out.end());
        return out;
    }();
    vm.modName = "fuzz";
    vm.registrations.clear();
    vm.shimCallbacks.clear();
    vm.listeners.clear();
    vm.tabEntries.clear();
    vm.drawCommands.clear();
    vm.chatMessages.clear();
    vm.outputLines.clear();
    vm.unhandledCalls.clear();
    vm.shimNotes.clear();
    vm.listenerTexts.clear();
    vm.overlayMessages.clear();
    vm.worldDrawRecords.clear();
    vm.hostState.drawTransforms = {jvm::PoseEntry{}};
    vm.pinnedObjects.clear();
    vm.collectGarbage();
    vm.heapLimit = vm.heapBytes + (uint64_t{16} << 20);

    // The values the calls take: made from the input, kept alive by the pin list.
    std::vector<jvm::Object*> pool = {vm.allocate(vm.loadClass("java/lang/Object"))};
    for (int i = 0; i < 4; ++i) {
        std::string cls = in.u8() & 1 ? "net/fabricmc/fabric/api/itemgroup/v1/FabricItemGroupEntries"
                                      : "net/zuriredev/resources/Identifier";
        jvm::Object* shim = vm.newShimObject(cls, in.text());
        shim->mutableText() = in.text();
        pool.push_back(shim);
        pool.push_back(vm.newString(in.text()));
    }
    for (int i = 0; i < 4; ++i) pool.push_back(makeArray(vm, in, pool));
    vm.pinnedObjects = pool;

    for (int call = 0; call < 16 && !in.done(); ++call) {
        std::string const& key = keys[in.u8() % keys.size()];
        size_t dot = key.rfind('.');
        std::string cls = key.starts_with("*.") ? kWildcardClasses[in.u8() % kWildcardClasses.size()] : key.substr(0, dot);
        std::string descriptor = "(";
        int count = in.u8() % 5;
        for (int i = 0; i < count; ++i) {
            char kind = kKinds[in.u8() % 6];
            descriptor += kind == 'A' ? (in.u8() & 1 ? "Ljava/lang/Object;" : "[Ljava/lang/Object;") : std::string(1, kind);
        }
        descriptor += std::string(")") + kReturnTypes[in.u8() % kReturnTypes.size()];
        jvm::MethodRef ref;
        ref.owner = vm.loadClass(cls);
        ref.name = key.substr(dot + 1);
        ref.descriptor = descriptor;
        ref.key = ref.name + descriptor;
        jvm::ParsedDescriptor parsed = jvm::parseDescriptor(descriptor);
        ref.parameterTypes = parsed.parameterTypes;
        ref.returnType = parsed.returnType;
        ref.argumentSlots = parsed.argumentSlots;
        bool isStatic = in.u8() & 1;
        std::vector<jvm::Value> slots(16);
        size_t at = 0;
        if (!isStatic) slots[at++] = jvm::Value::ofRef(in.u8() % 4 == 0 ? nullptr : pool[in.u8() % pool.size()]);
        for (char t : ref.parameterTypes) {
            uint8_t choice = in.u8();
            slots[at] = t == 'A' ? jvm::Value::ofRef(choice % 5 == 0 ? nullptr : pool[choice % pool.size()])
                                 : jvm::Value::ofLong(0x4141414141414141 + choice);
            at += static_cast<size_t>(jvm::slotsOf(t));
        }
        try {
            vm.instructionBudget = vm.instructionsUsed + 100000;
            jvm::Value result = vm.callUnhandled(ref, isStatic ? 184 : 182, slots.data());
            if ((ref.returnType == 'I' || ref.returnType == 'F') && result.bits >> 32 != 0) std::abort();
        } catch (jvm::JavaThrow const&) {
        }
    }
    return 0;
}
