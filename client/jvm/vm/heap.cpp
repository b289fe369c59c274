// The heap: making objects, the heap limit, and the mark-and-sweep collector.
#include "client/jvm/vm/vm.h"

#include <sys/mman.h>
#include <unistd.h>

#include <stdexcept>
#include <algorithm>
#include <bit>
#include <cassert>
#include <cstring>
#include <cstdint>
#include <limits>
#include <utility>
#include <new>
#include <utility>

// Under AddressSanitizer shim records skip the pool of freed blocks and record lists' blocks come
// from operator new rather than from mappings on huge pages, so that the sanitizer sees every
// block; the object arena stays, its free memory poisoned by hand.
#include "platform/heap.h"
#include "platform/sanitizers.h"
#define DROVIK_JVM_BLOCK_POOLS (!DROVIK_ASAN)
#if DROVIK_ASAN
#include <sanitizer/asan_interface.h>
#include <sanitizer/lsan_interface.h>
#endif

namespace drovik::jvm {

void prefaultForWriting(void* data, size_t bytes) {
#ifdef MADV_POPULATE_WRITE
    static uintptr_t const page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
    uintptr_t from = (reinterpret_cast<uintptr_t>(data) + page - 1) & ~(page - 1);
    uintptr_t to = (reinterpret_cast<uintptr_t>(data) + bytes) & ~(page - 1);
    // Older kernels refuse the advice (EINVAL): the pages then fault in one by one as before.
    if (to > from) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
#else
    (void)data;
    (void)bytes;
#endif
}

void* takeRecordBlock(size_t bytes, size_t alignment) {
#if DROVIK_JVM_BLOCK_POOLS
    if (bytes >= kHugeRecordBlockBytes && alignment <= platform::kHugePageBytes) {
        if (void* block = platform::mapHugePages(bytes)) return block;
        throw std::bad_alloc();
    }
#endif
    // Plain operator new where it will do, so that a count of allocations sees the block.
    void* block = alignment > __STDCPP_DEFAULT_NEW_ALIGNMENT__ ? ::operator new(bytes, std::align_val_t(alignment))
                                                                : ::operator new(bytes);
    if (bytes >= kPrefaultRecordBytes) prefaultForWriting(block, bytes);
    return block;
}

void giveBackRecordBlock(void* block, size_t bytes, size_t alignment) noexcept {
#if DROVIK_JVM_BLOCK_POOLS
    if (bytes >= kHugeRecordBlockBytes && alignment <= platform::kHugePageBytes) {
        platform::unmapHugePages(block, bytes);
        return;
    }
#endif
    if (alignment > __STDCPP_DEFAULT_NEW_ALIGNMENT__)
        ::operator delete(block, std::align_val_t(alignment));
    else
        ::operator delete(block);
}

namespace {

// A String's or an array's block: the object with its body.
constexpr uint64_t kBodiedBytes = Object::blockBytes(0, true);
constexpr size_t kChunkBytes = platform::kHugePageBytes;
constexpr uint64_t kShimBytes = sizeof(ShimData);

// Freed blocks of one size, kept on the thread that freed them for its next object of that size,
// last freed first. A pool keeps at most kPoolBytes; past that, and for other sizes, blocks go to
// the general allocator. Under AddressSanitizer there is no pool, so that a use after free is
// still caught. The pool itself is trivially destructible (usable until the thread's end); the
// thread's Drain returns its blocks when the thread ends, after which every block goes straight
// back.
constexpr size_t kPoolBytes = size_t{8} << 20;

struct BlockPool {
    struct Free {
        Free* next;
    };
    Free* head = nullptr;
    size_t count = 0;
    bool draining = false;  // a Drain was made for it
    bool closed = false;    // the thread is ending
};

thread_local constinit BlockPool shimPool;

void drainPool(BlockPool& pool) {
    pool.closed = true;
    while (pool.head) {
        BlockPool::Free* next = pool.head->next;
        ::operator delete(pool.head);
        pool.head = next;
    }
    pool.count = 0;
}

struct Drain {
    ~Drain() { drainPool(shimPool); }
};
thread_local Drain poolDrain;

template <size_t Size>
void* takeBlock(BlockPool& pool, size_t size) {
    static_assert(Size >= sizeof(BlockPool::Free));
    if (!DROVIK_JVM_BLOCK_POOLS || size != Size || !pool.head) return ::operator new(size);
    BlockPool::Free* block = pool.head;
    pool.head = block->next;
    --pool.count;
    return block;
}

template <size_t Size>
void giveBlock(BlockPool& pool, void* block, size_t size) noexcept {
    if (!DROVIK_JVM_BLOCK_POOLS || size != Size || pool.closed || pool.count >= kPoolBytes / Size) {
        ::operator delete(block);
        return;
    }
    if (!pool.draining) {
        pool.draining = true;
        static_cast<void>(&poolDrain);  // made on first use: its end returns the blocks
    }
    auto* free = static_cast<BlockPool::Free*>(block);
    free->next = pool.head;
    pool.head = free;
    ++pool.count;
}

}  // namespace

// --- Object blocks ---------------------------------------------------------------------------------

// A chunk's first bytes: the arena it belongs to, found from any block by the chunk's alignment.
struct ObjectArena::ChunkHead {
    ObjectArena* owner;
    uint64_t spare;  // the blocks after it stay 16-byte aligned
};

namespace {

// Under AddressSanitizer: memory of the chunks no object holds is poisoned, so that reading it
// (through a reference to a freed object, or past an object's end) is reported.
void poison(void const* at, size_t bytes) {
#if DROVIK_ASAN
    ASAN_POISON_MEMORY_REGION(at, bytes);
#else
    (void)at;
    (void)bytes;
#endif
}
void unpoison(void const* at, size_t bytes) {
#if DROVIK_ASAN
    ASAN_UNPOISON_MEMORY_REGION(at, bytes);
#else
    (void)at;
    (void)bytes;
#endif
}

}  // namespace

ObjectArena::~ObjectArena() {
    for (void* chunk : chunks_) {
#if DROVIK_ASAN
        unpoison(chunk, kChunkBytes);
        __lsan_unregister_root_region(chunk, kChunkBytes);
#endif
        platform::unmapHugePages(chunk, kChunkBytes);
    }
}

void* ObjectArena::take(size_t bytes) {
    if (bytes > kLargestBlock || bytes % 8 != 0) return nullptr;
    if (Free* block = free_[bytes / 8]) {
        unpoison(block, bytes);
        free_[bytes / 8] = block->next;
        return block;
    }
    if (static_cast<size_t>(end_ - next_) >= bytes) {
        void* block = next_;
        next_ += bytes;
        unpoison(block, bytes);
        return block;
    }
    return fromNewChunk(bytes);
}

void* ObjectArena::fromNewChunk(size_t bytes) {
    // The rest of the last chunk is left: at most kLargestBlock bytes of 2 MiB.
    if ((chunks_.size() + 1) * kChunkBytes > *limit_) return nullptr;
    void* chunk = platform::mapHugePages(kChunkBytes);
    if (!chunk) return nullptr;
    try {
        chunks_.push_back(chunk);
    } catch (...) {
        platform::unmapHugePages(chunk, kChunkBytes);
        throw;
    }
#if DROVIK_ASAN
    // The leak checker does not look into mappings: the objects' own blocks (texts, elements, side
    // records) are reachable through the chunks' live objects. Freed blocks are cleared, so that
    // what they held is not.
    __lsan_register_root_region(chunk, kChunkBytes);
#endif
    auto* head = static_cast<ChunkHead*>(chunk);
    head->owner = this;
    auto at = reinterpret_cast<uintptr_t>(chunk);
    low_ = low_ == 0 ? at : std::min(low_, at);
    high_ = std::max(high_, at + kChunkBytes);
    next_ = static_cast<char*>(chunk) + sizeof(ChunkHead);
    end_ = static_cast<char*>(chunk) + kChunkBytes;
    poison(next_, static_cast<size_t>(end_ - next_));
    void* block = next_;
    next_ += bytes;
    unpoison(block, bytes);
    return block;
}

// A block for the free list of its size, poisoned (its link is written through an unpoisoned
// moment).
void ObjectArena::keep(Free* block, size_t bytes) noexcept {
    unpoison(block, sizeof(Free));
    block->next = free_[bytes / 8];
    poison(block, bytes);
    free_[bytes / 8] = block;
}

void ObjectArena::give(void* block, size_t bytes) noexcept {
    auto* head = reinterpret_cast<ChunkHead*>(reinterpret_cast<uintptr_t>(block) & ~uintptr_t(kChunkBytes - 1));
    ObjectArena& arena = *head->owner;
#if DROVIK_ASAN
    // To the quarantine's end, cleared; its oldest blocks to their free lists once it holds more
    // than kQuarantineBytes.
    std::memset(block, 0, bytes);
    auto* free = static_cast<Free*>(block);
    free->bytes = bytes;
    poison(block, bytes);
    if (Free* tail = arena.quarantineTail_) {
        unpoison(tail, sizeof(Free));
        tail->next = free;
        poison(tail, sizeof(Free));
    } else {
        arena.quarantineHead_ = free;
    }
    arena.quarantineTail_ = free;
    arena.quarantineBytes_ += bytes;
    while (arena.quarantineBytes_ > kQuarantineBytes) {
        Free* oldest = arena.quarantineHead_;
        unpoison(oldest, sizeof(Free));
        Free* next = oldest->next;
        size_t size = oldest->bytes;
        poison(oldest, sizeof(Free));
        arena.quarantineHead_ = next;
        if (!next) arena.quarantineTail_ = nullptr;
        arena.quarantineBytes_ -= size;
        arena.keep(oldest, size);
    }
#else
    arena.keep(static_cast<Free*>(block), bytes);
#endif
}

namespace {

// A block of `bytes` for an object, from the arena when it serves that size: its bytes there, or 0.
void* takeObjectBlock(ObjectArena* arena, size_t bytes, uint16_t& arenaBytes) {
    void* block = arena ? arena->take(bytes) : nullptr;
    arenaBytes = block ? static_cast<uint16_t>(bytes) : 0;
    return block ? block : ::operator new(bytes);
}

}  // namespace

static_assert(ObjectArena::kLargestBlock <= UINT16_MAX);
// The header the collector reads of every object it traces, and what every object costs.
static_assert(sizeof(Object) == 56);

std::unique_ptr<Object> Object::make(ObjectArena* arena, uint32_t slots, bool withBody) {
    uint16_t arenaBytes = 0;
    void* block = takeObjectBlock(arena, blockBytes(slots, withBody), arenaBytes);
    auto* object = new (block) Object(slots);
    object->fieldValues.arenaBytes_ = arenaBytes;
    std::uninitialized_fill_n(object->fieldValues.begin(), slots, Value{});
    if (withBody) {
        object->body_ = new (object->fieldValues.end()) ObjectBody();
        object->fieldValues.bodyInBlock_ = true;
    }
    return std::unique_ptr<Object>(object);
}

std::unique_ptr<Object> Object::makePacked(ObjectArena* arena, char elementType, uint32_t length) {
    uint64_t bytes = packedBlockBytes(elementType, length);
    uint16_t arenaBytes = 0;
    void* block = takeObjectBlock(arena, static_cast<size_t>(bytes), arenaBytes);
    auto* object = new (block) Object(0);
    object->fieldValues.arenaBytes_ = arenaBytes;
    object->kind = kArray;
    object->elementType = elementType;
    object->boxedValue = Value{length};
    std::memset(object->packedData(), 0, static_cast<size_t>(bytes - sizeof(Object)));
    return std::unique_ptr<Object>(object);
}

Object::~Object() {
    if (fieldValues.bodyInBlock_)
        body_->~ObjectBody();
    else
        delete body_;
    if (side_ & kShimAlone)
        delete reinterpret_cast<ShimData*>(side_ & ~kShimAlone);
    else
        delete reinterpret_cast<ObjectExtras*>(side_);
}

ObjectExtras& Object::makeExtras() {
    auto extras = std::make_unique<ObjectExtras>();
    if (side_ & kShimAlone) extras->shim.reset(reinterpret_cast<ShimData*>(side_ & ~kShimAlone));
    side_ = reinterpret_cast<uintptr_t>(extras.release());
    return *reinterpret_cast<ObjectExtras*>(side_);
}

void Object::setShim(std::unique_ptr<ShimData> shim) {
    if (hasExtras()) {
        reinterpret_cast<ObjectExtras*>(side_)->shim = std::move(shim);
        return;
    }
    if (side_ & kShimAlone) delete reinterpret_cast<ShimData*>(side_ & ~kShimAlone);
    static_assert(alignof(ShimData) > kShimAlone);
    side_ = shim ? reinterpret_cast<uintptr_t>(shim.release()) | kShimAlone : 0;
}

ObjectBody& Object::makeBody() {
    // A packed array has no elements of this form: every use of its elements goes through
    // arrayElement and setArrayElement.
    assert(!packedArray());
    body_ = new ObjectBody();
    // Instances of a class that has one are made with a body in their block from now on (arrays
    // are made with theirs).
    if (cls && kind != kArray) cls->instancesBodied = true;
    return *body_;
}

ObjectBody const Object::kEmptyBody;

void Object::operator delete(Object* object, std::destroying_delete_t) noexcept {
    size_t arenaBytes = object->fieldValues.arenaBytes_;
    object->~Object();
    if (arenaBytes != 0)
        ObjectArena::give(object, arenaBytes);
    else
        ::operator delete(static_cast<void*>(object));
}

void* ShimData::operator new(size_t size) { return takeBlock<sizeof(ShimData)>(shimPool, size); }
void ShimData::operator delete(void* block, size_t size) noexcept { giveBlock<sizeof(ShimData)>(shimPool, block, size); }

void Vm::throwOutOfMemory(uint64_t bytes) {
    uint64_t made = heapBytes > bytesAtCollect ? heapBytes - bytesAtCollect : 0;
    // After a collection a failure asked for, 4 KiB: more than the error objects of a few dozen
    // failures with nothing made in between.
    if (bytes <= heapLimit && (!collectedForFailure || made >= 4096)) collectWanted = failureCollectWanted = true;
    uint64_t before = heapBytes;
    try {
        throwNew("java/lang/OutOfMemoryError", "Java heap space");
    } catch (JavaThrow const&) {
        // The error is not what was made since: failures with nothing made between them stay
        // failures after the same collection, however many there are.
        if (collectedForFailure) bytesAtCollect += heapBytes - before;
        throw;
    }
}

bool Vm::collectForRequest(uint64_t bytes) {
    Value* top = std::exchange(allocationTop, nullptr);
    void const* site = std::exchange(allocationSite, nullptr);
    bool held = false;
    if (top) {
        if (collectHold != 0 || top < valueStack.get() || top > stackTop) return false;
    } else if (heldCollects && collectHold > 0) {
        held = true;
        top = stackTop;
        site = callSiteInsn;
    } else {
        return false;
    }
    if (bytes > heapLimit) return false;
    uint64_t made = heapBytes > bytesAtCollect ? heapBytes - bytesAtCollect : 0;
    if (!collectedForFailure || made >= 4096) {
        failedSites.clear();
    } else if (failedSites.size() >= kFailedSiteLimit ||
               std::find(failedSites.begin(), failedSites.end(), site) != failedSites.end()) {
        return false;
    }
    failureCollectWanted = true;
    collect(valueStack.get(), top, held);
    // Only a collection that did not make room holds its place back: one that did is a heap near
    // its limit, whose collections the allowance pays for.
    bool fits = heapBytes <= heapLimit - bytes;
    if (fits) failedSites.clear();
    else failedSites.push_back(site);
    return fits;
}

void Vm::makeRoomOrThrow(uint64_t bytes) {
    if (!collectForRequest(bytes)) throwOutOfMemory(bytes);
}

void Vm::charge(Object* object, uint64_t bytes) {
    makeRoom(bytes);
    heapBytes += bytes;
    if (object) object->chargedBytes += bytes;
}

Object* Vm::registerObject(std::unique_ptr<Object> object, uint64_t bytes) {
    object->chargedBytes = bytes;
    Object* raw = object.get();
    heap.push_back(std::move(object));
    ++objectsMade;
    // Past 2 x the objects kept or half the room the last collection left.
    if (heap.size() >= collectAtObjects || (collectEvery != 0 && objectsMade % collectEvery == 0) ||
        (heapBytes > bytesAtCollect && heapLimit > bytesAtCollect &&
         heapBytes - bytesAtCollect > (heapLimit - bytesAtCollect) / 2))
        collectWanted = true;
    return raw;
}

Object* Vm::allocate(Class* cls) {
    size_t slots = cls ? static_cast<size_t>(std::max(cls->instanceSlots, 0)) : 0;
    bool bodied = cls && cls->instancesBodied;
    uint64_t bytes = Object::blockBytes(slots, bodied);
    charge(nullptr, bytes);
    auto object = Object::make(&objectArena, static_cast<uint32_t>(slots), bodied);
    object->cls = cls;
    return registerObject(std::move(object), bytes);
}

Object* Vm::newString(std::string text) {
    Class* cls = stringClass ? stringClass : loadClass("java/lang/String");
    uint64_t bytes = kBodiedBytes + text.size();
    charge(nullptr, bytes);
    auto object = Object::make(&objectArena, 0, true);
    object->cls = cls;
    object->kind = kString;
    object->mutableText() = std::move(text);
    text.clear();
    return registerObject(std::move(object), bytes);
}

Object* Vm::intern(std::string const& text) {
    if (auto it = internedStrings.find(text); it != internedStrings.end()) return it->second;
    Object* s = newString(text);
    internedStrings.emplace(text, s);
    return s;
}

Object* Vm::newArray(char elementType, int32_t length) {
    if (length < 0) throwNew("java/lang/NegativeArraySizeException", std::to_string(length));
    if (packedElementBytes(elementType) != 0) {
        uint64_t bytes = Object::packedBlockBytes(elementType, static_cast<uint64_t>(length));
        charge(nullptr, bytes);
        auto object = Object::makePacked(&objectArena, elementType, static_cast<uint32_t>(length));
        object->cls = objectClass;
        return registerObject(std::move(object), bytes);
    }
    uint64_t bytes = kBodiedBytes + uint64_t(length) * sizeof(Value);
    charge(nullptr, bytes);
    auto object = Object::make(&objectArena, 0, true);
    object->cls = objectClass;
    object->kind = kArray;
    object->elementType = elementType;
    object->mutableElements().resize(static_cast<size_t>(length));
    return registerObject(std::move(object), bytes);
}

namespace {

// The slot of boxCache that holds the box of that value, with the value as such a box keeps it
// (its bits canonical for the type); -1 when Java makes a new box of it.
int boxCacheSlot(char typeChar, Value& value) {
    int64_t v = 0;
    int base = 0;
    switch (typeChar) {
    case 'I': v = value.asInt(); break;
    case 'S': v = static_cast<int16_t>(value.asInt()); base = 256; break;
    case 'B': v = static_cast<int8_t>(value.asInt()); base = 512; break;
    case 'J': v = value.asLong(); base = 768; break;
    case 'C': {
        int32_t c = value.asInt() & 0xffff;
        if (c > 127) return -1;
        value = Value::ofInt(c);
        return 1024 + c;
    }
    case 'Z': value = Value::ofBool(value.asInt() != 0); return 1152 + static_cast<int>(value.bits);
    default: return -1;
    }
    if (v < -128 || v > 127) return -1;
    value = typeChar == 'J' ? Value::ofLong(v) : Value::ofInt(static_cast<int32_t>(v));
    return base + static_cast<int>(v + 128);
}

}  // namespace

Object* Vm::box(char typeChar, Value value) {
    int slot = boxCacheSlot(typeChar, value);
    if (slot >= 0 && boxCache[slot]) return boxCache[slot];
    char const* name = nullptr;
    size_t index = 0;
    switch (typeChar) {
    case 'I': name = "java/lang/Integer"; index = 0; break;
    case 'J': name = "java/lang/Long"; index = 1; break;
    case 'F': name = "java/lang/Float"; index = 2; break;
    case 'D': name = "java/lang/Double"; index = 3; break;
    case 'Z': name = "java/lang/Boolean"; index = 4; break;
    case 'C': name = "java/lang/Character"; index = 5; break;
    case 'B': name = "java/lang/Byte"; index = 6; break;
    case 'S': name = "java/lang/Short"; index = 7; break;
    default: throw std::invalid_argument(std::string("box of the type char ") + typeChar);
    }
    Class*& cls = boxClasses[index];
    if (!cls) cls = loadClass(name);
    Object* object = allocate(cls);
    object->kind = kBoxed;
    object->boxedType = typeChar;
    object->boxedValue = value;
    if (slot >= 0) boxCache[slot] = object;
    return object;
}

Object* Vm::classObject(std::string const& name) {
    if (auto it = classObjects.find(name); it != classObjects.end()) return it->second;
    Object* object = allocate(classClass ? classClass : loadClass("java/lang/Class"));
    object->kind = kClassObject;
    charge(object, name.size());
    object->mutableText() = name;
    classObjects.emplace(name, object);
    return object;
}

Object* Vm::newShimObject(std::string const& className, std::string const& data) {
    return newShimObject(loadClass(className), data);
}

Object* Vm::newShimObject(Class* cls, std::string const& data) {
    Object* object = allocate(cls);
    std::string_view name = cls ? std::string_view(cls->name) : std::string_view();
    charge(object, kShimBytes + name.size() + data.size());
    auto shim = std::make_unique<ShimData>();
    shim->className = name;
    if (!data.empty()) shim->data = data;
    object->setShim(std::move(shim));
    return object;
}

ShimData& Vm::shimData(Object* object) {
    if (ShimData* existing = object->shim()) return *existing;
    std::string_view name = object->cls ? std::string_view(object->cls->name) : std::string_view();
    charge(object, kShimBytes + name.size());
    auto shim = std::make_unique<ShimData>();
    shim->className = name;
    ShimData& out = *shim;
    object->setShim(std::move(shim));
    return out;
}

Object* Vm::zuriredevInstance() {
    if (!zuriredevObject) zuriredevObject = newShimObject("net/zuriredev/client/Zuriredev", "");
    return zuriredevObject;
}

// --- The collector ---------------------------------------------------------------------------------

void Vm::forEachRoot(std::function<void(Value)> const& visit) const { visitRoots(visit); }

template <typename Visit>
void Vm::visitRoots(Visit&& visit) const {
    for (auto const& [name, cls] : classes) {
        for (Value v : cls->staticValues) visit(v);
        for (auto const& [field, object] : cls->emulatedStatics) visit(Value::ofRef(object));
    }
    for (auto const& [text, object] : internedStrings) visit(Value::ofRef(object));
    for (auto const& [name, object] : classObjects) visit(Value::ofRef(object));
    for (auto const& site : callSites)
        for (Object* constant : site->constants) visit(Value::ofRef(constant));
    visit(Value::ofRef(zuriredevObject));
    for (Object* object : boxCache) visit(Value::ofRef(object));
    for (Object* object : pinnedObjects) visit(Value::ofRef(object));
    for (auto const& r : registrations) {
        visit(Value::ofRef(r.object));
        // The same object while the record is as the handler made it; kept either way.
        if (Object const* pending = r.description.pendingObject()) visit(Value::ofRef(const_cast<Object*>(pending)));
    }
    for (auto const& [kind, object] : shimCallbacks) visit(Value::ofRef(object));
    for (auto const& [name, object] : runtimeObjects) visit(Value::ofRef(object));
    for (Object* object : listeners) visit(Value::ofRef(object));
    for (auto const& entry : tabEntries) visit(Value::ofRef(entry.item));
}

namespace {

// The set of the heap's object addresses: a value is a reference only when its 64 bits equal the
// address of a live object of this heap. Most objects lie in the arena's chunks, which span
// little: for them the set is a bitmap of that span, one bit per 8 bytes, with their marks in a
// bitmap beside it (so the collector touches only the objects it traces, and for the sweep only
// the dead). The others (objects too large for the arena, every object under AddressSanitizer)
// are in an open-addressing table of their addresses with their marks on the objects; where no
// object is in the arena, a compact span of them takes the bitmap instead.
class AddressSet {
public:
    AddressSet(std::vector<std::unique_ptr<Object>> const& heap, ObjectArena const& arena) {
        // Told apart by their addresses alone, so that building the set reads no object.
        uint64_t low = arena.low(), high = arena.high();
        // Chunks the kernel placed far apart would make the bitmaps large: then as with none.
        if ((high - low) / kChunkBytes > 2 * arena.chunks().size() + 16) low = high = 0;
        size_t outside = 0;
        for (auto const& object : heap) outside += reinterpret_cast<uint64_t>(object.get()) - low < high - low ? 0 : 1;
        if (outside == heap.size()) {
            // Nothing in the arena: a bitmap of the objects' span where it is compact.
            low = ~uint64_t{0};
            high = 0;
            for (auto const& object : heap) {
                auto address = reinterpret_cast<uint64_t>(object.get());
                low = std::min(low, address);
                high = std::max(high, address);
            }
            if (!heap.empty() && (high - low) / 8 / 64 <= heap.size()) outside = 0;
            else low = high = 0;
        } else {
            // Each chunk's place in the order the arena made them.
            chunkOrder_.assign(static_cast<size_t>((high - low) / kChunkBytes), -1);
            chunkStarts_.reserve(arena.chunks().size());
            for (void* chunk : arena.chunks()) {
                auto at = reinterpret_cast<uint64_t>(chunk);
                chunkOrder_[static_cast<size_t>((at - low) / kChunkBytes)] = static_cast<int32_t>(chunkStarts_.size());
                chunkStarts_.push_back(at);
            }
        }
        if (high > low) {
            low_ = low;
            span_ = high - low;
            bits_.assign(static_cast<size_t>(span_ / 8 / 64 + 1), 0);
            marks_.assign(bits_.size(), 0);
        }
        for (auto const& object : heap) {
            uint64_t address = reinterpret_cast<uint64_t>(object.get());
            if (!inSpan(address)) continue;
            uint64_t at = (address - low_) / 8;
            bits_[static_cast<size_t>(at / 64)] |= uint64_t{1} << (at % 64);
        }
        if (outside == 0) return;
        size_t capacity = 16;
        while (capacity < outside * 2) capacity *= 2;
        mask_ = capacity - 1;
        slots_.assign(capacity, 0);
        for (auto const& object : heap) {
            uint64_t address = reinterpret_cast<uint64_t>(object.get());
            if (inSpan(address)) continue;
            object->marked = false;
            size_t at = hash(address);
            while (slots_[at] != 0) at = (at + 1) & mask_;
            slots_[at] = address;
        }
    }

    Object* find(uint64_t bits) const {
        // Objects are never null, never below a page, always aligned.
        if (bits < 4096 || bits % alignof(Object) != 0) return nullptr;
        if (inSpan(bits)) {
            uint64_t at = (bits - low_) / 8;
            return bits_[static_cast<size_t>(at / 64)] >> (at % 64) & 1 ? reinterpret_cast<Object*>(bits) : nullptr;
        }
        if (slots_.empty()) return nullptr;
        for (size_t at = hash(bits);; at = (at + 1) & mask_) {
            if (slots_[at] == bits) return reinterpret_cast<Object*>(bits);
            if (slots_[at] == 0) return nullptr;
        }
    }

    // Marks an object of the set: whether it was unmarked.
    bool mark(Object* object) {
        auto address = reinterpret_cast<uint64_t>(object);
        if (!inSpan(address)) return !std::exchange(object->marked, true);
        uint64_t at = (address - low_) / 8;
        uint64_t& word = marks_[static_cast<size_t>(at / 64)];
        uint64_t bit = uint64_t{1} << (at % 64);
        if (word & bit) return false;
        word |= bit;
        return true;
    }
    bool marked(Object const* object) const {
        auto address = reinterpret_cast<uint64_t>(object);
        if (!inSpan(address)) return object->marked;
        uint64_t at = (address - low_) / 8;
        return marks_[static_cast<size_t>(at / 64)] >> (at % 64) & 1;
    }

    // Where the scan of the chunks' marks is: chunks are scanned from the last made to the first,
    // each from its top down (objects mostly point to objects made before them). An object of a
    // chunk marked ahead of the scan is traced when the scan reaches it.
    struct Place {
        int32_t chunk = INT32_MAX;  // before the scan: every chunk's objects are ahead
        uint64_t address = 0;
    };
    bool ahead(uint64_t address, Place const& place) const {
        if (chunkOrder_.empty() || !inSpan(address)) return false;
        size_t at = static_cast<size_t>((address - low_) / kChunkBytes);
        int32_t chunk = at < chunkOrder_.size() ? chunkOrder_[at] : -1;
        return chunk >= 0 && (chunk < place.chunk || (chunk == place.chunk && address < place.address));
    }

    // Calls visit with each marked object of the chunks in the scan's order, objects marked
    // ahead of the one visited while it is visited included, with the scan's place set to it.
    template <typename Visit>
    void scanMarks(Place& place, Visit&& visit) {
        constexpr uint64_t kAhead = 4096;  // bytes fetched ahead of the scan
        for (size_t c = chunkStarts_.size(); c-- > 0;) {
            uint64_t start = chunkStarts_[c];
            size_t first = static_cast<size_t>((start - low_) / 512);
            uint64_t fetched = start + kChunkBytes;  // every line from here up is fetched
            for (size_t w = first + kChunkBytes / 512; w-- > first;) {
                uint64_t below = ~uint64_t{0};
                while (uint64_t pending = marks_[w] & below) {
                    int bit = 63 - std::countl_zero(pending);
                    below = (uint64_t{1} << bit) - 1;
                    uint64_t address = low_ + (uint64_t(w) * 64 + uint64_t(bit)) * 8;
                    // The lines the scan meets next are read while this object is traced.
                    uint64_t to = address - start > kAhead ? address - kAhead : start;
                    to &= ~uint64_t{63};
                    if (fetched > address + 64) fetched = (address + 64) & ~uint64_t{63};
                    for (; fetched > to; fetched -= 64) __builtin_prefetch(reinterpret_cast<char const*>(fetched - 64));
                    place = {static_cast<int32_t>(c), address};
                    visit(reinterpret_cast<Object*>(address));
                }
            }
        }
    }

private:
    // Wraps below low_, so one test covers both ends.
    bool inSpan(uint64_t address) const { return !bits_.empty() && address - low_ <= span_; }
    size_t hash(uint64_t address) const { return static_cast<size_t>((address >> 4) * 0x9E3779B97F4A7C15ull >> 20) & mask_; }

    std::vector<uint64_t> slots_;
    size_t mask_ = 0;
    std::vector<uint64_t> bits_;  // the bitmap form: bit (address - low_) / 8
    std::vector<uint64_t> marks_;
    uint64_t low_ = 0;
    uint64_t span_ = 0;
    std::vector<int32_t> chunkOrder_;     // by (address - low_) / kChunkBytes: the chunk's place, -1 none
    std::vector<uint64_t> chunkStarts_;   // in the order made
};

}  // namespace

void Vm::collectGarbage() {
    if (callDepth != 0) return;
    collect(nullptr, nullptr);
}

void Vm::collectAtSafepoint() {
    if (collectHold != 0) return;
    collect(valueStack.get(), stackTop);
}

// Marking reads the objects mostly in address order, which the memory fetches ahead of it, rather
// than one chain of loads each waiting for the last (a list of 25,000 nodes took 120 ns a node
// so): the objects of the arena's chunks marked ahead of the scan (see AddressSet::Place) are
// traced when the scan reaches them, and only the rest (behind it, or outside the chunks) go on
// the work stack and are traced at once.
void Vm::collect(Value const* stackFrom, Value const* stackTo, bool held) {
    AddressSet known(heap, objectArena);
    std::vector<Object*> work;
    work.reserve(1024);
    AddressSet::Place place;
    auto mark = [&](Value v) {
        Object* object = known.find(v.bits);
        if (!object || !known.mark(object) || known.ahead(v.bits, place)) return;
        work.push_back(object);
    };
    auto trace = [&](Object* object) {
        for (Value v : object->fieldValues) mark(v);
        // (Arrays of 32-bit and narrower primitives keep no Values: their elements are packed.)
        if (object->hasBody())
            for (Value v : object->elements()) mark(v);
        if (!object->packedArray()) mark(object->boxedValue);
        if (ObjectExtras const* extras = object->extrasIfAny()) {
            for (auto const& [key, value] : extras->entries) {
                mark(key);
                mark(value);
            }
            for (Value v : extras->captured) mark(v);
            for (Object* cause : extras->causes) mark(Value::ofRef(cause));
        }
        if (ShimData const* shim = object->shim()) {
            for (auto const& [name, o] : shim->objects) mark(Value::ofRef(o));
            for (auto const& [name, v] : shim->numbers) mark(v);
            for (auto const& call : shim->calls)
                for (Value v : call.values) mark(v);
        }
    };
    auto drain = [&] {
        while (!work.empty()) {
            Object* object = work.back();
            work.pop_back();
            if (!work.empty()) __builtin_prefetch(work.back());
            trace(object);
        }
    };
    visitRoots(mark);
    for (Value const* v = stackFrom; v && v < stackTo; ++v) mark(*v);
    size_t heldCount = held ? heap.size() - std::min(heldFrom, heap.size()) : 0;
    if (held) {
        for (size_t i = 0; i < heldArgCount; ++i) mark(heldArgs[i]);
        for (size_t i = heap.size() - heldCount; i < heap.size(); ++i) mark(Value::ofRef(heap[i].get()));
    }
    drain();
    known.scanMarks(place, [&](Object* object) {
        trace(object);
        drain();
    });
    size_t kept = 0;
    for (auto& object : heap) {
        if (known.marked(object.get())) {
            heap[kept++] = std::move(object);
        } else {
            heapBytes -= std::min(heapBytes, object->chargedBytes);
            object.reset();
        }
    }
    heap.resize(kept);
    // The native's objects, all kept, keep their order at the end.
    if (held) heldFrom = kept - heldCount;
    // A collection inside a call is the call's work: it costs an instruction an object marked, so
    // a heap held near its limit, collecting every few requests, uses up the allowance instead of
    // stalling the thread without bound.
    if (stackFrom) instructionsUsed += kept;
    collectWanted = false;
    ++collections;
    collectAtObjects = std::max(leastCollectObjects, 2 * kept);
    bytesAtCollect = heapBytes;
    collectedForFailure = failureCollectWanted;
    failureCollectWanted = false;
}

}  // namespace drovik::jvm
