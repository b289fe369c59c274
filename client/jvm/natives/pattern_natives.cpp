// The bodies of net/drovik/Regex over the pattern engine: compile files a pattern in the
// interpreter's own list (its index is the handle; the list only grows, each pattern charged to
// the heap limit), find matches with one search's budget, charged to the instruction budget at one
// instruction per 64 steps.
#include "client/jvm/natives/host_natives.h"
#include "client/jvm/natives/pattern.h"

#include <memory>
#include <vector>

namespace drovik::jvm::host {

void patternNatives(Vm& vm) {
    auto patternList = std::make_shared<std::vector<std::unique_ptr<Pattern>>>();
    vm.registerNative("net/drovik/Regex", "compile", "(Ljava/lang/String;I)I", [patternList](Vm& vm, Value* a) {
        std::string source = stringArg(vm, a[0].asRef());
        vm.instructionsUsed += source.size() / 64;
        std::unique_ptr<Pattern> pattern = Pattern::compile(source, a[1].asInt());
        if (!pattern) return Value::ofInt(-1);
        uint64_t bytes = pattern->footprint();
        if (bytes > vm.heapLimit || vm.heapBytes > vm.heapLimit - bytes || patternList->size() >= 0x7fffffff)
            return Value::ofInt(-1);
        vm.chargeRecord(bytes);
        patternList->push_back(std::move(pattern));
        return Value::ofInt(static_cast<int32_t>(patternList->size() - 1));
    });
    vm.registerNative("net/drovik/Regex", "find", "(ILjava/lang/String;IZ)[I", [patternList](Vm& vm, Value* a) {
        int32_t handle = a[0].asInt();
        if (handle < 0 || static_cast<size_t>(handle) >= patternList->size()) return Value{};
        Object* textObject = a[1].asRef();
        std::string_view text = textObject ? std::string_view(textObject->text()) : std::string_view();
        size_t start = static_cast<size_t>(std::max(a[2].asInt(), 0));
        std::vector<int32_t> groups;
        uint64_t steps = 0;
        Pattern::Result result = (*patternList)[static_cast<size_t>(handle)]->find(text, start, a[3].asInt() != 0, groups, steps);
        vm.instructionsUsed += steps / 64;
        if (result != Pattern::Result::Match) return Value{};
        Object* array = vm.newArray('I', static_cast<int32_t>(groups.size()));
        for (size_t i = 0; i < groups.size(); ++i) array->setArrayElement(i, Value::ofInt(groups[i]));
        return Value::ofRef(array);
    });
}

}  // namespace drovik::jvm::host
