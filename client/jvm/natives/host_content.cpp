// The net/drovik/Host natives that declare a mod's content (key bindings, items, blocks, plain
// registrations, creative tabs) and decode images. A declared record is charged to the mod's heap
// limit before it is kept (java/lang/OutOfMemoryError past it). Decoding counts its work against
// the instruction budget: one instruction per 8 pixels.
#include "client/app/core/image.h"
#include "client/jvm/natives/host_natives.h"

#include <algorithm>
#include <optional>

namespace drovik::jvm {
namespace {

// Builds records from the Java arguments and appends them to the Vm's registration lists, and
// turns encoded image bytes into a size or packed pixels. Each registering native fills a local
// record, charges its size, and only then moves it into its list, so a refused charge leaves the
// list as it was. creativeTab works on item records already kept, so it has to follow the
// registerItem call it refers to. The two image natives share one decoding step, and each call
// decodes the file anew and pays for it.
bool flag(Value v) { return v.asInt() != 0; }

// Gives no image for null, for an object that is not an array, or when decodeImage yields none;
// nothing is added to the instruction count in those cases.
std::optional<Image> decodeArgument(Vm& vm, Object* bytes) {
    if (!bytes || bytes->kind != kArray) return std::nullopt;
    std::vector<uint8_t> file(bytes->arrayLength());
    // Java bytes are signed, so the cast keeps the low eight bits: -1 becomes 255.
    for (size_t i = 0; i < file.size(); ++i) file[i] = static_cast<uint8_t>(bytes->arrayElement(i).bits);
    std::optional<Image> image = decodeImage(file);
    // A 64 by 64 image adds 4096 / 8 = 512 instructions. The factors are widened before the
    // multiplication so that the product is not formed in a narrower type.
    if (image) {
        // The decoder's work, as instructions: the next instruction stops a call past its budget.
        vm.instructionsUsed += static_cast<uint64_t>(image->width) * static_cast<uint64_t>(image->height) / 8;
    }
    return image;
}

}  // namespace

void host::registrationNatives(Vm&, HostNativeRegistrar const& registerHostNative) {
    registerHostNative("registerKey", "(Ljava/lang/String;Ljava/lang/String;II)V", [](Vm& vm, Value* a) {
        KeyDefinition key;
        key.name = stringArg(vm, a[0].asRef());
        key.category = stringArg(vm, a[1].asRef());
        // Only the value 1 marks a mouse button; any other value leaves a keyboard key. The code
        // itself is stored unchanged in both cases.
        key.mouse = a[2].asInt() == 1;
        key.keyCode = a[3].asInt();
        // The charge reads the string sizes, so it has to come before the move that empties them.
        vm.chargeRecord(sizeof(KeyDefinition) + key.name.size() + key.category.size());
        vm.keyRegistrations.push_back(std::move(key));
        return Value{};
    });
    registerHostNative("registerItem", "(Ljava/lang/String;IIZLjava/lang/String;IFLjava/lang/String;)V", [](Vm& vm, Value* a) {
        ItemDefinition item;
        item.id = stringArg(vm, a[0].asRef());
        item.className = "Item";
        item.maxStackSize = a[1].asInt();
        item.durability = a[2].asInt();
        item.fireResistant = flag(a[3]);
        item.rarity = stringArg(vm, a[4].asRef());
        // "common" is stored as empty, the same as a null rarity, so later code has one form of
        // the default to test.
        if (item.rarity == "common") item.rarity.clear();
        item.nutrition = a[5].asInt();
        // Zero or negative nutrition means the item is no food; the saturation is stored either
        // way.
        item.food = item.nutrition > 0;
        item.saturation = a[6].asFloat();
        item.blockId = stringArg(vm, a[7].asRef());
        // The starting tab depends on whether the item places a block. creativeTab can replace it
        // later.
        item.tab = item.blockId.empty() ? "zuriredev:ingredients" : "zuriredev:building_blocks";
        vm.chargeRecord(sizeof(ItemDefinition) + item.id.size() + item.rarity.size() + item.blockId.size());
        vm.itemRegistrations.push_back(std::move(item));
        return Value{};
    });
    registerHostNative("registerBlock", "(Ljava/lang/String;FFIZZLjava/lang/String;)V", [](Vm& vm, Value* a) {
        BlockDefinition block;
        block.id = stringArg(vm, a[0].asRef());
        block.className = "Block";
        block.hardness = a[1].asFloat();
        block.resistance = a[2].asFloat();
        block.lightLevel = a[3].asInt();
        block.requiresTool = flag(a[4]);
        block.noOcclusion = flag(a[5]);
        block.instabreak = false;
        block.sound = stringArg(vm, a[6].asRef());
        vm.chargeRecord(sizeof(BlockDefinition) + block.id.size() + block.sound.size());
        vm.blockRegistrations.push_back(std::move(block));
        return Value{};
    });
    registerHostNative("registered", "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)V", [](Vm& vm, Value* a) {
        Registration r;
        r.kind = stringArg(vm, a[0].asRef());
        r.id = stringArg(vm, a[1].asRef());
        r.className = stringArg(vm, a[2].asRef());
        r.description = r.className;
        // The class name is counted twice because the description holds a second copy of it.
        vm.chargeRecord(sizeof(Registration) + r.kind.size() + r.id.size() + 2 * r.className.size());
        vm.registrations.push_back(std::move(r));
        // Passes the index of the record just added, so it must follow the push with no other
        // registration in between.
        noteRegisteredObject(vm, vm.registrations.size() - 1);
        return Value{};
    });
    registerHostNative("creativeTab", "(Ljava/lang/String;Ljava/lang/String;)V", [](Vm& vm, Value* a) {
        std::string tab = stringArg(vm, a[0].asRef());
        std::string id = stringArg(vm, a[1].asRef());
        // The loop does not stop at the first match, so every kept item with this id gets the tab.
        // An unknown id changes nothing.
        for (auto& item : vm.itemRegistrations) {
            if (item.id != id) continue;
            // Only growth is charged: replacing the 21 bytes of "zuriredev:ingredients" with a
            // 30-byte name charges 9. The test also keeps the unsigned subtraction from wrapping,
            // and a shorter name gives nothing back.
            if (tab.size() > item.tab.size()) vm.chargeRecord(tab.size() - item.tab.size());
            item.tab = tab;
        }
        return Value{};
    });
}

void host::imageNatives(Vm&, HostNativeRegistrar const& registerHostNative) {
    registerHostNative("decodeImageSize", "([B)[I", [](Vm& vm, Value* a) {
        std::optional<Image> image = decodeArgument(vm, a[0].asRef());
        if (!image) return Value{};
        Object* size = vm.newArray('I', 2);
        size->setArrayElement(0, Value::ofInt(image->width));
        size->setArrayElement(1, Value::ofInt(image->height));
        return Value::ofRef(size);
    });
    registerHostNative("decodeImage", "([B[I)V", [](Vm& vm, Value* a) {
        Object* pixels = a[1].asRef();
        // The target is checked before decoding, so an unusable one costs no decoding work.
        if (!pixels || pixels->kind != kArray || pixels->elementType != 'I') return Value{};
        std::optional<Image> image = decodeArgument(vm, a[0].asRef());
        if (!image) return Value{};
        int64_t count = static_cast<int64_t>(image->width) * image->height;
        // (A width times height past 2^31 is no picture the decoder gives.)
        size_t n = count <= 0 ? 0 : std::min(pixels->arrayLength(), static_cast<size_t>(count));
        uint8_t const* p = image->pixels.data();
        // The pointer moves four bytes for each array element. n is bounded by both the array and
        // the image, so a short array gets the first pixels and a long one keeps its tail
        // unchanged.
        for (size_t i = 0; i < n; ++i, p += 4) {
            // The first byte lands in the lowest bits: the bytes 10 20 30 FF in hex give
            // 0xFF302010. Each is widened to unsigned first, so shifting the fourth by 24 cannot
            // overflow a signed int.
            uint32_t rgba = uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
            pixels->setArrayElement(i, Value::ofInt(static_cast<int32_t>(rgba)));
        }
        return Value{};
    });
}

}  // namespace drovik::jvm
