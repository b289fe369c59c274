// The walk of a registered block's or item's builder calls, and the registry shim's note of them.
#include "client/jvm/natives/content_walk.h"

#include <cstdint>
#include <string>

#include "client/jvm/vm/vm.h"

namespace drovik::jvm {

namespace {

// Builders with more recorded calls than this are left to the collection, which walks each once
// however many registrations share it: a note walks its builders for every registration.
constexpr size_t kNotedCalls = 16;

bool isKind(Registration const& r, char const* kind) { return r.kind == kind; }

// The note of a block: false when its calls leave it to the collection (more than one sound
// call, whose names are read at collection and the last non-empty one wins).
bool noteBlock(Vm& vm, ShimData const* properties, RegistrationNote& note) {
    // Without a properties builder there are no calls to settle, so the note keeps its initial
    // values and counts as complete.
    if (!properties) return true;
    BlockDefinition fields;
    size_t sounds = 0;
    // The lights of all notes share one list; a note owns the run of `lightCount` entries from
    // `lightsFrom`. With 5 lights already there and two light calls here, it gets from 5, count 2.
    // The functions are only kept, not run.
    note.lightsFrom = static_cast<uint32_t>(vm.notedLights.size());
    walkBlockCalls(properties->calls, properties->calls.size(), fields, [&](Object* function) { vm.notedLights.push_back(function); },
                   [&](Object* constant) {
                       // A null constant counts as a sound call too, since only its name, read
                       // later, tells whether it replaces an earlier one.
                       note.constant = constant;
                       ++sounds;
                   });
    note.lightCount = static_cast<uint32_t>(vm.notedLights.size() - note.lightsFrom);
    note.hardness = fields.hardness;
    note.resistance = fields.resistance;
    note.requiresTool = fields.requiresTool;
    note.noOcclusion = fields.noOcclusion;
    note.instabreak = fields.instabreak;
    if (sounds > 1) {
        // Takes this block's lights back out, as no note will refer to them.
        vm.notedLights.resize(note.lightsFrom);
        return false;
    }
    return true;
}

// The note of an item: false with more than one food call, or a food object that has no shim
// record yet (it may get one) or too many calls.
bool noteItem(ShimData const* properties, RegistrationNote& note) {
    if (!properties) return true;
    ItemDefinition fields;
    size_t foods = 0;
    bool settled = true;
    walkItemCalls(
        properties->calls, fields,
        [&](Object* constant) {
            note.constant = constant;
            // Kept apart from the constant, which may be null: a rarity call with a null argument
            // still differs from no rarity call.
            note.rarity = true;
        },
        [&](Object* food) {
            ShimData const* shim = food->shim();
            // After the first unsettled food the walk still goes on, but `settled` stays false and
            // the caller drops the note.
            if (++foods > 1 || !shim || shim->calls.size() > kNotedCalls) {
                settled = false;
                return;
            }
            fields.food = true;
            applyItemFood(*shim, fields);
            note.foodBuilder = shim;
            // The number of food calls read into this note; calls recorded on the builder later
            // are not in its fields.
            note.foodCalls = static_cast<uint32_t>(shim->calls.size());
        });
    // The walk has already applied the durability rule: stacksTo(16) with durability(250) arrives
    // here as 1.
    note.maxStackSize = fields.maxStackSize;
    note.durability = fields.durability;
    note.fireResistant = fields.fireResistant;
    note.food = fields.food;
    note.nutrition = fields.nutrition;
    note.saturation = fields.saturation;
    return settled;
}

}  // namespace

std::string shimConstantName(Object const* object) {
    ShimData const* shim = object ? object->shim() : nullptr;
    if (!shim || shim->data.empty()) return {};
    size_t dot = shim->data.rfind('.');
    // "SoundType.WOOD" gives "wood"; a text ending in '.' gives an empty name.
    std::string name = dot == std::string::npos ? shim->data : shim->data.substr(dot + 1);
    for (char& c : name)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return name;
}

// A builder without calls still makes the item food. Calls are applied in order, so a repeated one
// overrides the earlier value.
void applyItemFood(ShimData const& food, ItemDefinition& item) {
    item.food = true;
    for (auto const& f : food.calls) {
        if (f.values.empty()) continue;
        if (f.name == "nutrition") item.nutrition = f.values[0].asInt();
        else if (f.name == "saturationModifier" || f.name == "saturationMod" || f.name == "saturation")
            item.saturation = floatCallArgument(f, 0);
    }
}

void noteRegisteredObject(Vm& vm, size_t index) {
    Registration& registration = vm.registrations[index];
    // Indexes are stored as 32-bit values with kNoRegistration as the "none" marker, so an index
    // from there on cannot be noted.
    if (index >= ShimData::kNoRegistration) return;
    bool const block = isKind(registration, "block"), item = !block && isKind(registration, "item");
    // Pays for the two entries pushed below, before anything changes, so a throw here leaves the
    // lists and counts as they were.
    vm.chargeRecord(registration.object && (block || item) ? 2 * sizeof(uint32_t) : 0);
    ++vm.notedRegistrations;
    // The list and its notes grow together, entry for entry. The note slot starts as kNoNote,
    // which every early return below leaves in place.
    if (registration.object && (block || item)) {
        (block ? vm.notedBlockList : vm.notedItemList).push_back(static_cast<uint32_t>(index));
        (block ? vm.notedBlockNotes : vm.notedItemNotes).push_back(Registration::kNoNote);
    }
    ShimData* shim = registration.object ? registration.object->shim() : nullptr;
    if (!shim) return;
    if (block || item) {
        auto const at = static_cast<uint32_t>(index);
        // The first registration sticks while the last block one is overwritten: an object
        // registered as a block at 3 and 7 keeps 3 and 7.
        if (shim->firstRegistration == ShimData::kNoRegistration) shim->firstRegistration = at;
        ++(block ? vm.notedBlocks : vm.notedItems);
        if (block) {
            shim->lastBlockRegistration = at;
            // An earlier item note looked at this object as a constructor argument, so the block
            // it chose may no longer be the right one.
            if (shim->noteArgument) vm.lateBlockRegistration = true;
        }
    }
    // Only the very first recorded call is accepted as the constructor; otherwise `noted` is not
    // set here.
    if (shim->calls.empty() || shim->calls[0].name != "<init>") return;
    registration.constructor = &shim->calls[0];
    Object* properties = propertiesArgument(registration.constructor);
    ShimData* propertiesShim = properties ? properties->shim() : nullptr;
    registration.properties = propertiesShim;
    registration.noted = true;

    if (!block && !item) return;
    // A builder with exactly 16 calls is still noted, one with 17 is not.
    if (propertiesShim && propertiesShim->calls.size() > kNotedCalls) return;
    RegistrationNote note;
    ShimCall const& init = *registration.constructor;
    if (item)
        for (size_t i = 0; i < init.values.size(); ++i) {
            Object* argument = isCallArgument(init, i, 'A') ? init.values[i].asRef() : nullptr;
            ShimData const* argumentShim = argument ? argument->shim() : nullptr;
            // Block registrations are remembered on the shim record, so an argument without one
            // cannot tell whether it is a registered block.
            if (argument && !argumentShim) note.blockSettled = false;
            // The last argument that is a registered block wins.
            if (argumentShim && argumentShim->lastBlockRegistration != ShimData::kNoRegistration) note.block = argumentShim->lastBlockRegistration;
        }
    // noteBlock appends lights before they are charged for; this size is what a failed charge
    // rolls back to.
    size_t const lights = vm.notedLights.size();
    if (!(block ? noteBlock(vm, propertiesShim, note) : noteItem(propertiesShim, note))) return;
    try {
        vm.chargeRecord(sizeof(RegistrationNote) + (vm.notedLights.size() - lights) * sizeof(Object*));
    } catch (...) {
        vm.notedLights.resize(lights);
        throw;
    }
    note.properties = propertiesShim;
    note.propertiesCalls = propertiesShim ? static_cast<uint32_t>(propertiesShim->calls.size()) : 0;
    // The flags are set only once the charge has gone through, so builders are not marked for a
    // note that was never stored.
    if (propertiesShim) propertiesShim->watched = true;
    if (note.foodBuilder) const_cast<ShimData*>(note.foodBuilder)->watched = true;
    if (item)
        for (size_t i = 0; i < init.values.size(); ++i)
            if (Object* argument = isCallArgument(init, i, 'A') ? init.values[i].asRef() : nullptr)
                if (ShimData* argumentShim = argument->shim()) argumentShim->noteArgument = true;
    // The index is taken before the push, so it is the new note's own; it then replaces the
    // kNoNote slot pushed above.
    registration.note = static_cast<uint32_t>(vm.registrationNotes.size());
    vm.registrationNotes.push_back(note);
    (block ? vm.notedBlockNotes : vm.notedItemNotes).back() = registration.note;
}

}  // namespace drovik::jvm
