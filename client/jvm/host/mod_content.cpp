// Collecting a mod's content once its start-up is done: the blocks and items its registry calls
// recorded (with the properties their builders recorded), the creative tabs its tab entries chose
// and the key mappings it registered. Only the light functions run Java code, each under 20000
// instructions (a host error in one is logged); nothing else can fail.
//
// The collection is linear in what the mod recorded, with a small constant. The registry shim
// notes each registration as it is made (noteRegisteredObject, in the natives): it lists the
// blocks and items, marks each object's first and latest block registration on its shim record,
// and for most blocks and items keeps a RegistrationNote of what their builders' calls give, taken
// while that memory is in the caches. A note holds while the builders it read get no further call
// (the Vm counts the calls of the watched ones) and no argument of an item is registered as a
// block after it; then the collection reads the note and not the objects, which the start-up
// wrote long before and apart in memory (on this virtual machine a read that misses the caches
// and the TLB waits about 350 ns). A registration without a holding note is walked: one pass
// lists the blocks and items and makes a table of the block objects (each one's last block
// registration) when an item first needs it; its constructor call and properties come from the
// record's own notes or a search, and a properties object with many recorded calls is walked
// once. Each pass asks for (prefetches) the memory of the registrations ahead, so that the waits
// overlap instead of following one another. The records collected go to vectors made present at
// once (platform::prepareForWriting), since a fresh page's first write is the other dear part.
#include "client/app/core/log.h"
#include "client/jvm/host/mod_runtime.h"
#include "client/jvm/natives/content_walk.h"
#include "platform/heap.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace drovik::jvm {

namespace {

ShimCall const* constructorCall(ShimData const* shim) {
    if (!shim) return nullptr;
    for (auto const& call : shim->calls)
        if (call.name == "<init>") return &call;
    return nullptr;
}

ShimCall const* firstConstructorCall(Object const* object) { return constructorCall(object ? object->shim() : nullptr); }

// Calls `visit` with each non-null reference argument of a recorded call.
template <class Visit>
void forEachReference(ShimCall const* call, Visit&& visit) {
    if (!call) return;
    for (size_t i = 0; i < call->values.size(); ++i)
        if (Object* argument = isCallArgument(*call, i, 'A') ? call->values[i].asRef() : nullptr) visit(argument);
}


// The light level a block's light function gives a block state, limited to 0..15; `previous`
// when it throws or spends its 20000 instructions.
int32_t lightLevelOf(Vm& vm, Object* function, int32_t previous) {
    vm.instructionBudget = vm.instructionsUsed + 20000;
    try {
        Value state = Value::ofRef(vm.newShimObject("net/zuriredev/world/level/block/state/BlockState", ""));
        Value result = vm.invokeFunctional(function, {"applyAsInt", "apply"}, "A", &state);
        return std::clamp(result.asInt(), 0, 15);
    } catch (JavaThrow const&) {
    } catch (BudgetExceeded const&) {
    } catch (std::exception const& error) {
        log::logMessage("[mod:%s] a block's light function failed: %s\n", logLineText(vm.modName).c_str(),
                        logLineText(hostErrorText(error)).c_str());
    }
    return previous;
}

// The block's fields from the first `count` calls recorded on its properties, `light` called
// with each light function.
template <class Light>
void walkBlockProperties(ShimCalls const& calls, size_t count, BlockDefinition& block, Light&& light) {
    walkBlockCalls(calls, count, block, light, [&](Object const* constant) { applyBlockSound(constant, block); });
}

// --- Prefetching -----------------------------------------------------------------------------------

// Asks for the cache lines holding [at, at + bytes), to be read soon.
void prefetch(void const* at, size_t bytes = 1) {
    auto const* from = static_cast<char const*>(at);
    for (size_t offset = 0; offset < bytes; offset += 64) __builtin_prefetch(from + offset);
    __builtin_prefetch(from + bytes - 1);
}
// What a walk reads of a shim record: its list of calls.
void prefetchCalls(ShimData const* shim) {
    if (shim) prefetch(&shim->calls, sizeof shim->calls);
}
// The name of the first call recorded on an object (its list present).
void prefetchFirstName(ShimData const* shim) {
    if (shim && !shim->calls.empty()) prefetch(&shim->calls[0].name, sizeof(std::string));
}
// A recorded call's arguments and their types.
void prefetchArguments(ShimCall const* call) {
    if (!call) return;
    prefetch(&call->values, sizeof call->values);
    prefetch(&call->typeChars, sizeof call->typeChars);
}
// The arguments of the first call recorded on an object (its name present) when the walk of a
// properties object reads them.
void prefetchFirstArguments(ShimData const* shim) {
    if (!shim || shim->calls.empty()) return;
    ShimCall const& call = shim->calls[0];
    if (call.name != "<init>") prefetchArguments(&call);
}

// --- The block objects ---------------------------------------------------------------------------------

// Registrations are counted in 32 bits: each takes a record of more than 100 bytes, charged to
// the mod's heap limit.
constexpr size_t kMostRegistrations = UINT32_MAX;

// An open-addressed table from objects to a registration each, sized once: a probe reads one
// array, not a node per entry.
class RegistrationIndex {
public:
    explicit RegistrationIndex(size_t count) {
        size_t capacity = std::bit_ceil(std::max<size_t>(16, count + count / 2 + 1));
        slots_.reserve(capacity);
        platform::prepareForWriting(slots_.data(), capacity * sizeof(Slot));
        slots_.assign(capacity, Slot{});
        shift_ = 64 - static_cast<unsigned>(std::countr_zero(capacity));
    }

    // Sets the object's registration (at most `count` objects).
    void set(Object const* object, uint32_t registration) {
        for (size_t at = slotOf(object);; at = (at + 1) & (slots_.size() - 1)) {
            Slot& slot = slots_[at];
            if (slot.object == object) {
                slot.registration = registration;
                return;
            }
            if (!slot.object) {
                slot = {object, registration};
                return;
            }
        }
    }
    // The object's registration, or kNone.
    static constexpr uint32_t kNone = UINT32_MAX;
    uint32_t find(Object const* object) const {
        if (!object) return kNone;
        for (size_t at = slotOf(object);; at = (at + 1) & (slots_.size() - 1)) {
            Slot const& slot = slots_[at];
            if (slot.object == object) return slot.registration;
            if (!slot.object) return kNone;
        }
    }
    void prefetchSlot(Object const* object) const { prefetch(&slots_[slotOf(object)]); }

private:
    struct Slot {
        Object const* object = nullptr;
        uint32_t registration = 0;
    };
    // Objects are 16-byte aligned: the product's top bits mix all the others.
    size_t slotOf(Object const* object) const {
        return static_cast<size_t>((reinterpret_cast<uintptr_t>(object) >> 4) * 0x9E3779B97F4A7C15ull >> shift_);
    }

    std::vector<Slot> slots_;
    unsigned shift_ = 64;
};

// The constructor call and properties of a registration made without them noted (records a
// test makes, say), each object searched once however often it is registered: a call recorded
// later is appended after the found one, and a search that found none goes on where it ended.
class ConstructorSearch {
public:
    std::pair<ShimCall const*, ShimData const*> partsOf(Registration const& r) {
        if (r.noted) return {r.constructor, r.properties};
        ShimData const* shim = r.object ? r.object->shim() : nullptr;
        if (!shim) return {};
        Search& search = searched_[r.object];
        if (!search.found) {
            for (size_t const calls = shim->calls.size(); search.from < calls; ++search.from)
                if (shim->calls[search.from].name == "<init>") {
                    search.found = true;
                    break;
                }
        }
        if (!search.found) return {};
        ShimCall const* init = &shim->calls[search.from];
        Object* properties = propertiesArgument(init);
        return {init, properties ? properties->shim() : nullptr};
    }

private:
    struct Search {
        size_t from = 0;
        bool found = false;
    };
    // Only records made without notes come here: few.
    std::unordered_map<Object const*, Search> searched_;
};

// --- Properties --------------------------------------------------------------------------------------

// Properties objects with more recorded calls than this are walked once and their result kept
// (one builder may serve every registration); fewer are walked for each registration.
constexpr size_t kWalkedCalls = 16;

// The fields walked from one properties object's first `calls` calls; a block's light functions
// are kept to be run for each block.
template <class Definition>
struct WalkedProperties {
    size_t calls = 0;
    Definition fields;
    std::vector<Object*> lightFunctions;
};

template <class Definition>
class PropertiesCache {
public:
    // The fields walked from `properties`' first `calls` calls by `walk`, walked now unless they
    // were walked before from as many.
    template <class Walk>
    WalkedProperties<Definition> const& get(ShimData const* properties, size_t calls, Walk&& walk) {
        auto [at, made] = index_.try_emplace(properties, walked_.size());
        if (made) walked_.emplace_back();
        WalkedProperties<Definition>& entry = walked_[at->second];
        if (made || entry.calls != calls) {
            entry = {};
            entry.calls = calls;
            walk(entry);
        }
        return entry;
    }

private:
    // Few objects have so many calls: a node each is cheap.
    std::unordered_map<ShimData const*, size_t> index_;
    std::vector<WalkedProperties<Definition>> walked_;
};

void walkItemProperties(ShimData const& shim, ItemDefinition& item) {
    walkItemCalls(
        shim.calls, item, [&](Object const* constant) { item.rarity = shimConstantName(constant); },
        [&](Object const* food) {
            if (ShimData const* foodShim = food->shim()) applyItemFood(*foodShim, item);
        });
}

void walkBlockPropertiesWithLights(Vm& vm, ShimData const& shim, BlockDefinition& block) {
    walkBlockProperties(shim.calls, shim.calls.size(), block,
                        [&](Object* function) { block.lightLevel = lightLevelOf(vm, function, block.lightLevel); });
}

// --- The passes --------------------------------------------------------------------------------------

// The note at `at` (a registration's), when it holds: its builders got no call since it was taken. A copy,
// since a light function's Java code may add notes.
std::optional<RegistrationNote> currentNote(Vm const& vm, uint32_t at) {
    if (at >= vm.registrationNotes.size()) return std::nullopt;
    RegistrationNote const& note = vm.registrationNotes[at];
    auto holds = [&](ShimData const* shim, uint32_t calls) {
        if (!shim || vm.watchedCalls.empty()) return true;
        auto found = vm.watchedCalls.find(shim);
        return found == vm.watchedCalls.end() || found->second == calls;
    };
    if (!holds(note.properties, note.propertiesCalls) || !holds(note.foodBuilder, note.foodCalls)) return std::nullopt;
    return note;
}

// A pass's registrations, each with the memory of its walk asked for ahead: the registration
// k * kStep places on (its place in the list given) gets step (kSteps - k) of it while one is
// collected.
template <class Step>
void prefetchAhead(std::vector<uint32_t> const& list, size_t j, Step&& step) {
    constexpr size_t kStep = 3, kSteps = 3;
    for (size_t k = 1; k <= kSteps && j + k * kStep < list.size(); ++k) step(j + k * kStep, kSteps - k);
}

// How far ahead a pass asks for the registration records it reads: the start-up wrote them long
// before, and a pass's steps ahead read them.
constexpr size_t kRecordsAhead = 16;
// The registration at place j of a pass's list, and its note.
void prefetchRecord(Vm const& vm, std::vector<uint32_t> const& list, std::vector<uint32_t> const& notes, size_t j) {
    if (j >= list.size()) return;
    prefetch(&vm.registrations[list[j]], sizeof(Registration));
    if (notes[j] < vm.registrationNotes.size()) prefetch(&vm.registrationNotes[notes[j]], sizeof(RegistrationNote));
}

// A vector reserved for `count` records, its memory made present at once.
template <class T>
void reserveForWriting(std::vector<T>& records, size_t count) {
    records.reserve(count);
    platform::prepareForWriting(records.data(), count * sizeof(T));
}

bool isBlock(Registration const& r) { return r.kind == "block"; }
bool isItem(Registration const& r) { return r.kind == "item"; }

// The block and item registrations (with an object) among the first `count`, in order; and
// whether each of them was noted on its object's shim record (noteRegisteredObject), so that an
// object's first registration and latest block registration are known from it.
struct Listed {
    std::vector<uint32_t> blocks, items;
    std::vector<uint32_t> blockNotes, itemNotes;  // each one's Registration::note
    size_t count = 0;
    bool onShims = false;
};

// The blocks in registration order, each walked as the start-up left it (a light function runs
// Java code, which may record more calls: a later block reads them as before).
void collectBlocks(Vm& vm, Listed const& listed, ConstructorSearch& search, ModContent& content) {
    std::vector<uint32_t> const& blocks = listed.blocks;
    reserveForWriting(content.blocks, blocks.size());
    PropertiesCache<BlockDefinition> cache;
    auto const& registrations = vm.registrations;
    for (size_t j = 0; j < blocks.size(); ++j) {
        prefetchRecord(vm, blocks, listed.blockNotes, j + kRecordsAhead);
        prefetchAhead(blocks, j, [&](size_t place, size_t step) {
            // A note is read in order.
            if (listed.blockNotes[place] != Registration::kNoNote) return;
            Registration const& ahead = registrations[blocks[place]];
            if (!ahead.noted) return;
            if (step == 0) prefetchCalls(ahead.properties);
            else if (step == 1) prefetchFirstName(ahead.properties);
            else prefetchFirstArguments(ahead.properties);
        });
        Registration const& r = registrations[blocks[j]];
        BlockDefinition& block = content.blocks.emplace_back();
        if (std::optional<RegistrationNote> const note = currentNote(vm, listed.blockNotes[j])) {
            block.hardness = note->hardness;
            block.resistance = note->resistance;
            block.requiresTool = note->requiresTool;
            block.noOcclusion = note->noOcclusion;
            block.instabreak = note->instabreak;
            if (note->constant) applyBlockSound(note->constant, block);
            // By place: a light function's Java code may note more.
            for (uint32_t k = 0; k < note->lightCount; ++k)
                block.lightLevel = lightLevelOf(vm, vm.notedLights[note->lightsFrom + k], block.lightLevel);
        } else if (ShimData const* shim = search.partsOf(r).second) {
            size_t const calls = shim->calls.size();
            if (calls <= kWalkedCalls) {
                walkBlockPropertiesWithLights(vm, *shim, block);
            } else {
                auto const& walked = cache.get(shim, calls, [&](WalkedProperties<BlockDefinition>& entry) {
                    walkBlockProperties(shim->calls, calls, entry.fields, [&](Object* function) { entry.lightFunctions.push_back(function); });
                });
                block = walked.fields;
                for (Object* function : walked.lightFunctions) block.lightLevel = lightLevelOf(vm, function, block.lightLevel);
            }
        }
        block.id = r.id;
        block.className = r.className;
    }
}

// The ids the tab entries name. itemIdOf asks for the first item or block registration of the
// objects it reaches: known from their shim records when every registration was noted there;
// else a first round with no answers gathers those objects, one walk over the registrations
// finds theirs, then a second round names the ids.
class TabEntryIds final : public RegisteredIds {
public:
    // `objects`: each entry's item once.
    TabEntryIds(Vm& vm, std::vector<Object*> const& objects, Listed const& listed) : listed_(listed), registrations_(vm.registrations) {
        if (listed.onShims) return;
        std::vector<uint32_t> const& blocks = listed.blocks;
        std::vector<uint32_t> const& items = listed.items;
        for (Object* object : objects) itemIdOf(vm, object, this);
        answering_ = true;
        if (!first_.empty()) {
            // The first registration of each asked object among the blocks and the items.
            for (auto const* list : {&blocks, &items})
                for (uint32_t at : *list)
                    if (auto found = first_.find(vm.registrations[at].object); found != first_.end())
                        found->second = std::min(found->second, at);
        }
    }
    std::string const* idOf(Object const* object) const override {
        if (listed_.onShims) {
            ShimData const* shim = object ? object->shim() : nullptr;
            return shim && shim->firstRegistration < listed_.count ? &registrations_[shim->firstRegistration].id : nullptr;
        }
        if (!answering_) {
            first_.try_emplace(object, RegistrationIndex::kNone);
            return nullptr;
        }
        auto found = first_.find(object);
        return found == first_.end() || found->second == RegistrationIndex::kNone ? nullptr : &registrations_[found->second].id;
    }

private:
    Listed const& listed_;
    RecordList<Registration> const& registrations_;
    mutable std::unordered_map<Object const*, uint32_t> first_;
    bool answering_ = false;
};

// Each tab entry moves the items of its id, or standing for the block of its id; a later entry
// wins. Entries of one object name the same id, found once. An item's id is looked up only when
// a filter of the entries' ids' hashes (a bit each, in a few kilobytes) has its bit.
class TabChoices {
public:
    TabChoices(Vm& vm, Listed const& listed) : entries_(vm.tabEntries) {
        if (vm.tabEntries.empty()) return;
        std::unordered_map<Object const*, std::string> ids;
        std::vector<Object*> objects;
        for (auto const& entry : vm.tabEntries)
            if (ids.try_emplace(entry.item).second) objects.push_back(entry.item);
        TabEntryIds registered(vm, objects, listed);
        for (Object* object : objects) ids[object] = itemIdOf(vm, object, &registered);
        size_t e = 0;
        for (auto const& entry : vm.tabEntries) latest_.insert_or_assign(ids[entry.item], e++);
        filter_.assign(std::bit_ceil(std::max<size_t>(64, latest_.size() * 16)) / 64, 0);
        for (auto const& [id, entry] : latest_) mark(id);
    }
    // The tab of the latest entry naming `id` or `blockId` (unless empty or the same); null for
    // none.
    std::string const* tabFor(std::string const& id, std::string const& blockId) {
        if (latest_.empty()) return nullptr;
        size_t found = SIZE_MAX;
        if (marked(id))
            if (auto at = latest_.find(id); at != latest_.end()) found = at->second;
        if (!blockId.empty() && blockId != id && marked(blockId))
            if (auto at = latest_.find(blockId); at != latest_.end() && (found == SIZE_MAX || at->second > found))
                found = at->second;
        if (found == SIZE_MAX) return nullptr;
        auto [tab, made] = tabs_.try_emplace(found);
        if (made) tab->second = creativeTabId(entries_[found].tabName);
        return &tab->second;
    }

private:
    size_t bitOf(std::string const& id) const { return std::hash<std::string>{}(id) & (filter_.size() * 64 - 1); }
    void mark(std::string const& id) {
        size_t const bit = bitOf(id);
        filter_[bit / 64] |= uint64_t{1} << (bit % 64);
    }
    bool marked(std::string const& id) const {
        size_t const bit = bitOf(id);
        return filter_[bit / 64] >> (bit % 64) & 1;
    }

    RecordList<TabEntry> const& entries_;
    std::unordered_map<std::string, size_t> latest_;
    std::unordered_map<size_t, std::string> tabs_;
    std::vector<uint64_t> filter_;
};

// The table of the block objects (each one's last block registration), made when an item first
// needs it.
class BlockObjects {
public:
    explicit BlockObjects(Vm const& vm, std::vector<uint32_t> const& blocks) : vm_(vm), blocks_(blocks) {}
    RegistrationIndex const& index() {
        if (!index_) {
            index_.emplace(blocks_.size());
            for (uint32_t at : blocks_) index_->set(vm_.registrations[at].object, at);
        }
        return *index_;
    }

private:
    Vm const& vm_;
    std::vector<uint32_t> const& blocks_;
    std::optional<RegistrationIndex> index_;
};

void collectItems(Vm& vm, Listed const& listed, ConstructorSearch& search, ModContent& content) {
    std::vector<uint32_t> const& items = listed.items;
    reserveForWriting(content.items, items.size());
    BlockObjects blockObjects(vm, listed.blocks);
    // Whether an item's note settles the block it stands for (its arguments' block registrations
    // as they were noted, none since).
    auto settlesBlock = [&](std::optional<RegistrationNote> const& note) {
        return note && note->blockSettled && listed.onShims && !vm.lateBlockRegistration;
    };
    TabChoices tabs(vm, listed);
    PropertiesCache<ItemDefinition> cache;
    auto const& registrations = vm.registrations;
    std::string const buildingBlocks = "zuriredev:building_blocks", ingredients = "zuriredev:ingredients";
    for (size_t j = 0; j < items.size(); ++j) {
        prefetchRecord(vm, items, listed.itemNotes, j + kRecordsAhead);
        // The record of the block a noted item stands for.
        if (size_t const k = j + kRecordsAhead / 2; k < items.size() && listed.itemNotes[k] < vm.registrationNotes.size())
            if (uint32_t const block = vm.registrationNotes[listed.itemNotes[k]].block; block != ShimData::kNoRegistration)
                prefetch(&registrations[block].id, sizeof(std::string));
        prefetchAhead(items, j, [&](size_t place, size_t step) {
            if (listed.itemNotes[place] != Registration::kNoNote) return;
            Registration const& ahead = registrations[items[place]];
            if (!ahead.noted) return;
            if (step == 0) {
                prefetchArguments(ahead.constructor);
                prefetchCalls(ahead.properties);
            } else if (step == 1) {
                forEachReference(ahead.constructor, [&](Object const* argument) { blockObjects.index().prefetchSlot(argument); });
                prefetchFirstName(ahead.properties);
            } else {
                prefetchFirstArguments(ahead.properties);
            }
        });
        Registration const& r = registrations[items[j]];
        ItemDefinition& item = content.items.emplace_back();
        std::optional<RegistrationNote> const note = currentNote(vm, listed.itemNotes[j]);
        // The constructor call and properties, which a note that settles all leaves unread.
        auto const [init, properties] = note && settlesBlock(note) ? std::pair<ShimCall const*, ShimData const*>{} : search.partsOf(r);
        if (note) {
            item.maxStackSize = note->maxStackSize;
            item.durability = note->durability;
            item.fireResistant = note->fireResistant;
            item.food = note->food;
            item.nutrition = note->nutrition;
            item.saturation = note->saturation;
            if (note->rarity) item.rarity = shimConstantName(note->constant);
        } else if (ShimData const* shim = properties) {
            if (size_t const calls = shim->calls.size(); calls <= kWalkedCalls) {
                walkItemProperties(*shim, item);
            } else {
                item = cache.get(shim, calls, [&](WalkedProperties<ItemDefinition>& entry) { walkItemProperties(*shim, entry.fields); }).fields;
            }
        }
        item.id = r.id;
        item.className = r.className;
        // The item stands for the last of its constructor's arguments registered as a block (that
        // block's last registration).
        bool standsForBlock = false;
        if (settlesBlock(note)) {
            if (note->block != ShimData::kNoRegistration) {
                item.blockId = registrations[note->block].id;
                standsForBlock = true;
            }
        } else {
            forEachReference(init, [&](Object const* argument) {
                if (uint32_t block = blockObjects.index().find(argument); block != RegistrationIndex::kNone) {
                    item.blockId = registrations[block].id;
                    standsForBlock = true;
                }
            });
        }
        std::string const* tab = tabs.tabFor(item.id, item.blockId);
        item.tab = tab ? *tab : standsForBlock ? buildingBlocks : ingredients;
    }
}

// The block and item registrations among the first `count`: as the registry shim listed them
// when it noted every one, else from a pass over them.
Listed listRegistrations(Vm const& vm, size_t count) {
    Listed listed;
    listed.count = count;
    if (vm.notedRegistrations == count) {
        listed.blocks = vm.notedBlockList;
        listed.blockNotes = vm.notedBlockNotes;
        listed.items = vm.notedItemList;
        listed.itemNotes = vm.notedItemNotes;
        return listed;
    }
    for (size_t i = 0; i < count; ++i) {
        if (i + kRecordsAhead < count) prefetch(&vm.registrations[i + kRecordsAhead], sizeof(Registration));
        Registration const& r = vm.registrations[i];
        if (!r.object) continue;
        if (isBlock(r)) {
            listed.blocks.push_back(static_cast<uint32_t>(i));
            listed.blockNotes.push_back(r.note);
        } else if (isItem(r)) {
            listed.items.push_back(static_cast<uint32_t>(i));
            listed.itemNotes.push_back(r.note);
        }
    }
    return listed;
}

}  // namespace

Object* findPropertiesArg(Object* object) { return propertiesArgument(firstConstructorCall(object)); }

void applyBlockProperties(Vm& vm, Object* properties, BlockDefinition& block) {
    if (ShimData const* shim = properties ? properties->shim() : nullptr) walkBlockPropertiesWithLights(vm, *shim, block);
}

void applyItemProperties(Object* properties, ItemDefinition& item) {
    if (ShimData const* shim = properties ? properties->shim() : nullptr) walkItemProperties(*shim, item);
}

std::string creativeTabId(std::string const& tabName) {
    std::string name = tabName;
    for (char& c : name)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    if (name == "tools" || name == "tools_and_utilities") return "zuriredev:tools_and_utilities";
    if (name == "functional" || name == "functional_blocks") return "zuriredev:functional_blocks";
    if (name == "natural" || name == "natural_blocks") return "zuriredev:natural_blocks";
    if (name == "redstone" || name == "redstone_blocks") return "zuriredev:redstone_blocks";
    if (name == "food_and_drink" || name == "food_and_drinks") return "zuriredev:food_and_drinks";
    return "zuriredev:" + name;
}

ModContent collectContent(Vm& vm, std::string const& modId) {
    ModContent content;
    content.modId = modId;
    // The registrations as the start-up left them, read in place (a copy would make each one's
    // description text): records never move, and those a light function adds are not read.
    size_t const count = std::min(vm.registrations.size(), kMostRegistrations);
    Listed listed = listRegistrations(vm, count);
    // Before any light function runs Java code that may register more.
    listed.onShims = vm.notedBlocks == listed.blocks.size() && vm.notedItems == listed.items.size();
    ConstructorSearch search;
    collectBlocks(vm, listed, search, content);
    collectItems(vm, listed, search, content);
    for (Object* mapping : vm.listeners) {
        KeyDefinition key;
        if (ShimCall const* init = firstConstructorCall(mapping)) {
            bool haveCode = false;
            for (size_t i = 0; i < init->values.size() && i < init->typeChars.size(); ++i) {
                char type = init->typeChars[i];
                if (type == 'I') {
                    if (!haveCode) key.keyCode = init->values[i].asInt();
                    haveCode = true;
                    continue;
                }
                Object* argument = type == 'A' ? init->values[i].asRef() : nullptr;
                if (!argument) continue;
                if (argument->kind == kString) {
                    (key.name.empty() ? key.name : key.category) = argument->text();
                } else if (ShimData const* shim = argument->shim()) {
                    if (!argument->text().empty() && shim->className.find("Category") != std::string::npos)
                        key.category = argument->text();
                    else if (shim->data.find("MOUSE") != std::string::npos)
                        key.mouse = true;
                }
            }
        }
        if (!key.name.empty()) content.keys.push_back(std::move(key));
    }
    return content;
}

}  // namespace drovik::jvm
