// The heap: making objects, the heap limit, and the mark-and-sweep collector.
#include "client/jvm/vm.h"

#include <sys/mman.h>
#include <unistd.h>

#include <stdexcept>
#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>
#include <new>
#include <utility>

// Under AddressSanitizer objects skip the pools of freed blocks and record lists' blocks come from
// operator new rather than from mappings on huge pages, so that the sanitizer sees every block.
#include "platform/sanitizers.h"
#define DROVIK_JVM_BLOCK_POOLS (!DROVIK_ASAN)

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

constexpr uint64_t kObjectBytes = sizeof(Object);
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

thread_local constinit BlockPool objectPool;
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
    ~Drain() {
        drainPool(objectPool);
        drainPool(shimPool);
    }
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

void* Object::operator new(size_t size) { return takeBlock<sizeof(Object)>(objectPool, size); }
void Object::operator delete(void* block, size_t size) noexcept { giveBlock<sizeof(Object)>(objectPool, block, size); }
void* ShimData::operator new(size_t size) { return takeBlock<sizeof(ShimData)>(shimPool, size); }
void ShimData::operator delete(void* block, size_t size) noexcept { giveBlock<sizeof(ShimData)>(shimPool, block, size); }

void Vm::charge(Object* object, uint64_t bytes) {
    if (bytes > heapLimit || heapBytes > heapLimit - bytes)
        throwNew("java/lang/OutOfMemoryError", "Java heap space");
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
    uint64_t bytes = kObjectBytes + slots * sizeof(Value);
    charge(nullptr, bytes);
    auto object = std::make_unique<Object>();
    object->cls = cls;
    object->fieldValues.resize(slots);
    return registerObject(std::move(object), bytes);
}

Object* Vm::newString(std::string text) {
    Class* cls = stringClass ? stringClass : loadClass("java/lang/String");
    uint64_t bytes = kObjectBytes + text.size();
    charge(nullptr, bytes);
    auto object = std::make_unique<Object>();
    object->cls = cls;
    object->kind = kString;
    object->text = std::move(text);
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
    uint64_t bytes = kObjectBytes + uint64_t(length) * sizeof(Value);
    charge(nullptr, bytes);
    auto object = std::make_unique<Object>();
    object->cls = objectClass;
    object->kind = kArray;
    object->elementType = elementType;
    object->elements.resize(static_cast<size_t>(length));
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
    object->text = name;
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
// address of a live object of this heap. Objects are made close together, so the span of their
// addresses is mostly small: then the set is a bitmap of that span, one bit per 8 bytes (built in
// address order, each test one bit), and an open-addressing table of the addresses only when the
// span would take more than 8 bytes of bitmap an object.
class AddressSet {
public:
    explicit AddressSet(std::vector<std::unique_ptr<Object>> const& heap) {
        uint64_t low = ~uint64_t{0}, high = 0;
        for (auto const& object : heap) {
            auto address = reinterpret_cast<uint64_t>(object.get());
            low = std::min(low, address);
            high = std::max(high, address);
        }
        if (!heap.empty() && (high - low) / 8 / 64 <= heap.size()) {
            low_ = low;
            span_ = high - low;
            bits_.assign(static_cast<size_t>(span_ / 8 / 64 + 1), 0);
            marks_.assign(bits_.size(), 0);
            for (auto const& object : heap) {
                uint64_t at = (reinterpret_cast<uint64_t>(object.get()) - low_) / 8;
                bits_[static_cast<size_t>(at / 64)] |= uint64_t{1} << (at % 64);
            }
            return;
        }
        size_t capacity = 16;
        while (capacity < heap.size() * 2) capacity *= 2;
        mask_ = capacity - 1;
        slots_.assign(capacity, 0);
        for (auto const& object : heap) {
            uint64_t address = reinterpret_cast<uint64_t>(object.get());
            size_t at = hash(address);
            while (slots_[at] != 0) at = (at + 1) & mask_;
            slots_[at] = address;
        }
    }

    Object* find(uint64_t bits) const {
        // Objects come from operator new: never null, never below a page, always aligned.
        if (bits < 4096 || bits % alignof(Object) != 0) return nullptr;
        if (!bits_.empty()) {
            uint64_t offset = bits - low_;  // wraps below low_, so one test covers both ends
            if (offset > span_ || offset % 8 != 0) return nullptr;
            uint64_t at = offset / 8;
            return bits_[static_cast<size_t>(at / 64)] >> (at % 64) & 1 ? reinterpret_cast<Object*>(bits) : nullptr;
        }
        for (size_t at = hash(bits);; at = (at + 1) & mask_) {
            if (slots_[at] == bits) return reinterpret_cast<Object*>(bits);
            if (slots_[at] == 0) return nullptr;
        }
    }

    // Whether the objects' marks are the object's own flags (the table form), which the collector
    // then clears first; the bitmap form keeps them in a bitmap beside its own, so the collector
    // touches only the objects it traces, and for the sweep only the dead.
    bool marksOnObjects() const { return bits_.empty(); }
    // Marks an object of the set: whether it was unmarked.
    bool mark(Object* object) {
        if (bits_.empty()) return !std::exchange(object->marked, true);
        uint64_t at = (reinterpret_cast<uint64_t>(object) - low_) / 8;
        uint64_t& word = marks_[static_cast<size_t>(at / 64)];
        uint64_t bit = uint64_t{1} << (at % 64);
        if (word & bit) return false;
        word |= bit;
        return true;
    }
    bool marked(Object const* object) const {
        if (bits_.empty()) return object->marked;
        uint64_t at = (reinterpret_cast<uint64_t>(object) - low_) / 8;
        return marks_[static_cast<size_t>(at / 64)] >> (at % 64) & 1;
    }

private:
    size_t hash(uint64_t address) const { return static_cast<size_t>((address >> 4) * 0x9E3779B97F4A7C15ull >> 20) & mask_; }

    std::vector<uint64_t> slots_;
    size_t mask_ = 0;
    std::vector<uint64_t> bits_;  // the bitmap form: bit (address - low_) / 8
    std::vector<uint64_t> marks_;
    uint64_t low_ = 0;
    uint64_t span_ = 0;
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

void Vm::collect(Value const* stackFrom, Value const* stackTo) {
    AddressSet known(heap);
    if (known.marksOnObjects())
        for (auto const& object : heap) object->marked = false;
    std::vector<Object*> work;
    auto mark = [&](Value v) {
        Object* object = known.find(v.bits);
        if (!object || !known.mark(object)) return;
        work.push_back(object);
    };
    visitRoots(mark);
    for (Value const* v = stackFrom; v && v < stackTo; ++v) mark(*v);
    while (!work.empty()) {
        Object* object = work.back();
        work.pop_back();
        for (Value v : object->fieldValues) mark(v);
        for (Value v : object->elements) mark(v);
        mark(object->boxedValue);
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
    }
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
    collectWanted = false;
    ++collections;
    collectAtObjects = std::max(leastCollectObjects, 2 * kept);
    bytesAtCollect = heapBytes;
}

}  // namespace drovik::jvm
