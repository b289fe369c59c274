#pragma once
// One Java interpreter: its classes, heap, value and call stacks, native and shim tables, the
// instruction budget, and the collections through which the mod API hands a mod's registrations,
// drawing and output to the mod host.
//
// The mod host makes one Vm per mod and destroys it with the mod; nothing is shared between Vms.
// A Vm takes no locks and is used by one thread at a time. Everything it made (classes, objects,
// references, call sites, native bodies, shim handlers) is freed with it.
//
// Seams for the pieces built on it: `forEachRoot` is the one list of the collector's roots;
// `charge` is the heap-limit helper every allocation (and every native that grows an object) goes
// through; `natives` and `shimHandlers` are the tables the installers fill; `hostState` is the
// game snapshot the mod host replaces.
#include <locale.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "client/jvm/vm/class.h"
#include "client/jvm/vm/exceptions.h"
#include "client/jvm/vm/host_state.h"
#include "client/jvm/vm/mod_records.h"
#include "client/jvm/vm/object.h"
#include "client/jvm/vm/record_list.h"
#include "client/jvm/vm/value.h"
#include "common/archive/zip_archive.h"

#include <nlohmann/json_fwd.hpp>

namespace drovik::jvm {

// A number no other table change of the process has had: what the caches that trust a table
// (a method reference's shim handlers, its absent method) compare with.
uint64_t nextTableVersion();

// The shim handlers by key ("class.method" or "*.method"). Every change of the table moves its
// version, so a call site keeps the handlers it found while the version holds; the handlers
// themselves stay where they are until the table is cleared.
class ShimTable {
public:
    using Map = std::unordered_map<std::string, ShimHandler>;

    ShimHandler& operator[](std::string const& key) {
        version_ = nextTableVersion();
        return map_[key];
    }
    std::pair<Map::iterator, bool> emplace(std::string const& key, ShimHandler handler) {
        version_ = nextTableVersion();
        return map_.emplace(key, std::move(handler));
    }
    void clear() {
        version_ = nextTableVersion();
        map_.clear();
    }
    Map::const_iterator find(std::string const& key) const { return map_.find(key); }
    // The handler under the key, or null.
    ShimHandler const* lookup(std::string const& key) const {
        auto it = map_.find(key);
        return it == map_.end() ? nullptr : &it->second;
    }
    Map::const_iterator begin() const { return map_.begin(); }
    Map::const_iterator end() const { return map_.end(); }
    size_t size() const { return map_.size(); }
    uint64_t version() const { return version_; }

private:
    Map map_;
    uint64_t version_ = nextTableVersion();
};

// What the dispatcher tells the handler it calls about the call beyond the call site: how many
// slots the call supplied and whether it is static. A handler reads `Vm::shimCall` before it runs
// anything that may make another call; the dispatcher restores it when the handler returns.
struct ShimCallShape {
    uint32_t slots = 0;     // receiver (unless static) and parameter slots
    bool isStatic = false;
};

// One entry a mod put into a creative tab.
struct TabEntry {
    std::string tabName;
    Object* item = nullptr;  // a root
};

// The collections the mod API natives and shims fill and the mod runtime reads and empties.
struct ModExchange {
    std::vector<std::pair<std::string, Object*>> runtimeObjects;  // roots
    std::vector<Object*> listeners;                              // key mappings, roots
    std::vector<std::pair<std::string, Object*>> shimCallbacks;   // (event, handler), roots
    std::vector<DrawCommand> drawCommands;                       // at most 20000 a pass
    std::vector<ModShape> worldDrawRecords;                      // at most 4001 a pass
    std::vector<std::string> overlayMessages;                    // at most 20
    std::string auxText;
    // A mod's content grows with the mod (thousands of records for a large one) and is kept for
    // the Vm's life: in record lists, which append without moving what they hold.
    RecordList<ItemDefinition> itemRegistrations;
    RecordList<BlockDefinition> blockRegistrations;
    RecordList<KeyDefinition> keyRegistrations;
    std::vector<std::string> chatMessages;                       // at most 200
    RecordList<Registration> registrations;                      // their objects are roots
    // The registrations' notes (Registration::note), the light functions they hold (reachable
    // through the registered objects' calls), and the call count of each watched shim record
    // after its latest call.
    RecordList<RegistrationNote> registrationNotes;
    std::vector<Object*> notedLights;
    std::unordered_map<ShimData const*, uint32_t> watchedCalls;
    // The block and item registrations noted on their objects' shim records (ShimData's
    // firstRegistration and lastBlockRegistration), and whether an object an item's note names was
    // registered as a block after the note.
    size_t notedBlocks = 0, notedItems = 0;
    bool lateBlockRegistration = false;
    // The registrations noted (each counted), and the block and item registrations with an
    // object among them in order, each with its note (Registration::note): while every
    // registration is noted, the content collection's list of them.
    size_t notedRegistrations = 0;
    std::vector<uint32_t> notedBlockList, notedBlockNotes, notedItemList, notedItemNotes;
    std::vector<std::string> shimNotes;
    std::vector<std::string> listenerTexts;
    RecordList<TabEntry> tabEntries;                             // their items are roots
    std::vector<std::string> unhandledCalls;                     // at most 400
    std::vector<std::string> outputLines;                        // at most 500
    std::set<std::string> missingFeatures;
    bool screenOpen = false;
    std::string screenTitle;
};

class Vm : public ModExchange {
public:
    static constexpr size_t kValueStackSize = 262144;  // 2 MiB of values
    static constexpr size_t kCallStackSize = 400;
    static constexpr size_t kOutputLineLimit = 500;
    static constexpr size_t kChatLineLimit = 200;
    static constexpr size_t kOverlayLineLimit = 20;
    static constexpr size_t kUnhandledCallLimit = 400;
    static constexpr size_t kRecordedCallLimit = 400;     // different unanswered calls kept per object
    // The longest line a mod queues (chat, overlay, output, unhandled calls), in bytes: longer
    // ones are cut on a UTF-8 boundary.
    static constexpr size_t kQueuedLineBytes = 16384;
    static constexpr size_t kDrawCommandLimit = 20000;
    static constexpr size_t kShapeLimit = 4000;          // shapes taken while at most this many are queued
    // The most text (draw commands) or vertex data (shapes) a queue takes between two takes.
    static constexpr uint64_t kQueueDataBytes = uint64_t{16} << 20;
    static constexpr uint64_t kDefaultHeapLimit = uint64_t{256} << 20;
    static constexpr int32_t kMaxCallDepth = 380;        // active bytecode frames
    static constexpr int32_t kMaxLoadNesting = 100;      // class loads inside class loads
    static constexpr int32_t kMaxHierarchyDepth = 100;   // superclasses above a class
    static constexpr uint64_t kClassEntryLimit = uint64_t{16} << 20;  // bytes of one .class entry
    static constexpr size_t kCallSlots = 256;            // callMethod's slot buffer
    static constexpr size_t kNativeArgs = 47;            // values a native receives at most
    // Text conversions (stringValueOf) that may run inside one another through native toString
    // bodies, which the frame bound does not count: a collection holding itself through another.
    static constexpr int32_t kMaxTextNesting = 64;

    // Defined by the natives library (client/jvm/natives/vm_constructor.cpp), whose installers it
    // runs: a Vm is made with the Java library and the shims.
    Vm();
    ~Vm();
    Vm(Vm const&) = delete;
    Vm& operator=(Vm const&) = delete;

    // --- Fields, in order (after the ModExchange base) -------------------------------------------
    HostState hostState;
    std::string modName;
    uint64_t instructionBudget = 200000000;
    std::vector<std::shared_ptr<ZipArchive>> modJars;
    std::vector<std::shared_ptr<ZipArchive>> apiJars;
    std::unordered_map<std::string, NativeFn> natives;  // by class + "." + name + descriptor
    std::unordered_set<std::string> missingApiClasses;
    std::vector<std::unique_ptr<CallSite>> callSites;
    std::map<std::string, std::unique_ptr<Class>> classes;
    ObjectArena objectArena{&heapLimit};                // the objects' blocks (outlives heap)
    std::vector<std::unique_ptr<Object>> heap;          // in allocation order
    std::unordered_map<std::string, Object*> internedStrings;
    std::unordered_map<std::string, Object*> classObjects;
    std::deque<MethodRef> methodRefs;                   // records never move
    std::deque<FieldRef> fieldRefs;
    ShimTable shimHandlers;
    ShimCallShape shimCall;                                     // of the handler running
    // Bytes of text and vertex data queued in drawCommands and worldDrawRecords; each count
    // starts again when its list is found empty (the mod runtime took it).
    uint64_t drawTextBytes = 0;
    uint64_t shapeDataBytes = 0;
    // Taken zeroed from calloc: the allocator hands out fresh pages that are zero already, so a
    // new Vm touches only the part of its 2 MiB stack that runs use.
    struct FreeValues {
        void operator()(Value* values) const { std::free(values); }
    };
    std::unique_ptr<Value[], FreeValues> valueStack;
    Value* stackTop = nullptr;
    int32_t callDepth = 0;
    uint64_t instructionsUsed = 0;
    uint32_t nextIdentityHash = 1;
    Class* objectClass = nullptr;
    Class* stringClass = nullptr;
    Class* classClass = nullptr;
    // The box classes as `box` found them (by its own order of type chars), so a box is made
    // without a lookup by name; cleared when a class is replaced.
    std::array<Class*, 8> boxClasses{};
    Object* zuriredevObject = nullptr;                  // see zuriredevInstance()
    // The boxes `box` hands out for small values, as Java's valueOf caches them: Integer, Long,
    // Short and Byte of -128..127, Character of 0..127 and Boolean's two, each made on its first
    // use and kept for the Vm's life (roots); Java code compares such boxes with ==.
    static constexpr size_t kBoxCacheSize = 4 * 256 + 128 + 2;
    std::array<Object*, kBoxCacheSize> boxCache{};
    std::vector<Object*> pinnedObjects;                 // roots
    std::vector<Method const*> callStack;               // kCallStackSize entries
    std::string traceFilter;
    bool traceEnabled = false;
    int32_t throwDepth = 0;
    int32_t textNesting = 0;                            // stringValueOf calls of native toStrings running
    // The heap limit: bytes charged for live objects, and the most they may reach.
    uint64_t heapBytes = 0;
    uint64_t heapLimit = kDefaultHeapLimit;
    // Collection inside calls. A call in a CollectingScope collects at the start of a straight
    // run of bytecode once `collectWanted` (set by an allocation past the thresholds below) while
    // no native or shim handler is running (`collectHold`, raised around them and outside every
    // scope), with the value stack as roots besides forEachRoot's: garbage made in one long call
    // is reused instead of growing the heap (fresh pages are the dear part of an allocation).
    size_t leastCollectObjects = 50000;
    size_t collectEvery = 0;  // tests: also wanted after every that many objects made
    bool collectWanted = false;
    bool failureCollectWanted = false;  // the wanted collection is one a failed request asked for
    bool collectedForFailure = false;   // the last collection was
    // Set by the execution loop around an allocating instruction: the top of the running frame's
    // values, below which every live value of every frame lies, and the instruction. A request
    // that does not fit there collects at once with those roots and is tried again (collectForRequest).
    Value* allocationTop = nullptr;
    void const* allocationSite = nullptr;
    // The places whose requests collected since the last collection that made room and did not
    // make it (at most kFailedSiteLimit; see collectForRequest).
    static constexpr size_t kFailedSiteLimit = 16;
    std::vector<void const*> failedSites;
    // While a native body, shim handler or invokedynamic helper runs inside a collecting scope with
    // no other hold around it (NativeHold), a request of its that does not fit collects there too,
    // with these as roots besides the value stack's: the objects made since it started (heap from
    // `heldFrom` on: what it holds half-built in its own variables) and its arguments. It does not
    // once it has called Java or another method (`heldCollects` cleared by callMethod and
    // CollectHold, which every call from C++ made while Java runs goes through): what that code
    // let go of may be all that still holds an object the native keeps.
    bool heldCollects = false;
    size_t heldFrom = 0;
    Value const* heldArgs = nullptr;
    size_t heldArgCount = 0;
    // The execution loop's latest invoke instruction: while a native that may collect runs, the
    // one that called it (no bytecode ran since).
    void const* callSiteInsn = nullptr;
    int32_t collectHold = 1;
    size_t collectAtObjects = 50000;  // heap entries: 2 x those kept, at least the least
    uint64_t bytesAtCollect = 0;                     // heapBytes after the last collection
    uint64_t objectsMade = 0;                        // every object the heap took, for benchmarks
    uint64_t collections = 0;                        // collections run
    struct CollectHold {
        Vm& vm;
        explicit CollectHold(Vm& vm) : vm(vm) {
            ++vm.collectHold;
            vm.heldCollects = false;
        }
        ~CollectHold() { --vm.collectHold; }
        CollectHold(CollectHold const&) = delete;
        CollectHold& operator=(CollectHold const&) = delete;
    };
    // The hold around a native body, shim handler or invokedynamic helper, whose `count` arguments
    // (compact or slot form; none where they lie on the value stack) are at `args`. Taken with no
    // other hold around it, it lets the body's requests collect (heldCollects) until it ends.
    struct NativeHold {
        Vm& vm;
        NativeHold(Vm& vm, Value const* args, size_t count) : vm(vm) {
            if (vm.collectHold++ != 0) return;
            vm.heldCollects = true;
            vm.heldFrom = vm.heap.size();
            vm.heldArgs = args;
            vm.heldArgCount = count;
        }
        ~NativeHold() {
            if (--vm.collectHold == 0) vm.heldCollects = false;
        }
        NativeHold(NativeHold const&) = delete;
        NativeHold& operator=(NativeHold const&) = delete;
    };
    // Lets the calls made inside it collect: the caller holds no object that neither the roots
    // nor the call's arguments reach. Scopes do not nest.
    struct CollectingScope {
        Vm& vm;
        explicit CollectingScope(Vm& vm) : vm(vm) { --vm.collectHold; }
        ~CollectingScope() { ++vm.collectHold; }
        CollectingScope(CollectingScope const&) = delete;
        CollectingScope& operator=(CollectingScope const&) = delete;
    };
    // Classes and methods replaced by makeClass and declareMethod, kept until the Vm ends because
    // caches, the call stack and objects may still point to them.
    std::vector<std::unique_ptr<Class>> retiredClasses;
    std::vector<std::unique_ptr<Method>> retiredMethods;
    // The loader's guards: loads in progress inside other loads, and the version of the class
    // hierarchy the classes' supertype lists were made for (raised when a loaded class gains an
    // interface).
    int32_t loadNesting = 0;
    uint32_t hierarchyVersion = 1;
    // Moved (to a nextTableVersion number) by every change that may let a method lookup find what
    // it did not: a method declared, a class made or linked, supertypes set or grown, an API jar.
    uint64_t methodsVersion = nextTableVersion();
    // Where the execution loop runs the last instructions an allowance leaves (interpreter.cpp).
    struct RunScratch;
    struct RunScratchDeleter { void operator()(RunScratch*) const; };
    std::unique_ptr<RunScratch, RunScratchDeleter> runScratch;

    // --- Natives, output and jars ---------------------------------------------------------------
    void registerNative(std::string const& cls, std::string const& name, std::string const& descriptor, NativeFn body);
    Method* defineNativeMethod(std::string const& cls, std::string const& name, std::string const& descriptor,
                               bool isStatic, NativeFn body);
    // Appends an output line (cut to kQueuedLineBytes) while fewer than 500 are kept.
    void appendOutput(std::string text);
    // Appends a chat or overlay line, cut to kQueuedLineBytes, while the queue holds fewer than
    // its limit; a longer queue drops it.
    void queueChat(std::string_view text);
    void queueOverlay(std::string_view text);
    // Whether the draw list takes one more command with a text of that many bytes: fewer than
    // 20000 commands and 16 MiB of text. addDrawCommand appends a command it takes (else drops it).
    bool drawListTakes(size_t textBytes);
    void addDrawCommand(DrawCommand command);
    // Whether the shape list takes one more shape of that many vertex floats (at most 4000 shapes
    // queued, 16 MiB of vertex data); addShape appends a shape it takes.
    bool shapeListTakes(size_t floats);
    void addShape(ModShape shape);
    // Charges a record the mod leaves outside its heap (a registration, a note, a listener) to the
    // heap limit: java/lang/OutOfMemoryError past it, with nothing recorded.
    void chargeRecord(uint64_t bytes) { charge(nullptr, bytes); }
    void addApiJar(std::shared_ptr<ZipArchive> jar) {
        apiJars.push_back(std::move(jar));
        methodsVersion = nextTableVersion();
    }
    void addModJar(std::shared_ptr<ZipArchive> jar) { modJars.push_back(std::move(jar)); }
    // The bytes of the first entry of that name in the mod jars, then the API jars.
    std::optional<std::vector<uint8_t>> readJarResource(std::string const& name) const;

    // --- Classes --------------------------------------------------------------------------------
    // The class of that name, never null: loaded, linked (not initialised) from the API jars, then
    // (outside the platform packages) the mod jars, on first use; a stub when no jar has it.
    Class* loadClass(std::string const& name);
    // Links a parsed class into `existing` (a stub, which keeps its identity) or a new class.
    Class* linkClass(ClassFilePtr classFile, Class* existing);
    // The field reference of a Fieldref constant of the class, resolved for a static or an instance
    // access (cached per constant index); never null, its `field` null when no field counts.
    FieldRef* fieldRef(Class* cls, uint16_t index, bool isStatic);
    // Runs the class's static initialiser once (its superclasses' first); a class being
    // initialised counts as ready. Its Java exception passes on, the class then counts as ready.
    void initClass(Class* cls);
    // checkcast's test (and the natives'): arrays against array classes and Cloneable, objects
    // against their supertypes; every object passes a test against a stub.
    bool instanceOf(Object* object, Class* target);
    // instanceof's test: shim objects of stub classes also match by their emulated class's name.
    bool instanceOfShim(Object* object, Class* target);
    // Whether `cls` is `ancestor` or has it among its supertypes.
    bool isSubtype(Class* cls, Class* ancestor);
    // The class, its superclasses and every interface they reach, each once.
    std::vector<Class*> const& supertypes(Class* cls);
    Class* makeClass(std::string const& name);
    int32_t defineClass(std::string const& name, std::string const& superclass,
                        std::vector<std::string> const& interfaces, bool isInterface);
    Method* declareMethod(Class* cls, std::string const& name, std::string const& descriptor, uint16_t accessFlags);
    Method* findMethod(Class* cls, std::string const& name, std::string const& descriptor) const;
    Method* findMethodByKey(Class* cls, std::string const& key) const;  // key: name + descriptor

    // --- Objects (none runs a constructor; each is charged against the heap limit) ---------------
    Object* allocate(Class* cls);
    // An instance of the class of that internal name (loaded on first use), of kind 0 with empty
    // elements and entries, as the library's natives make their lists, maps and iterators.
    Object* allocObject(char const* className);
    Object* newString(std::string text);
    Object* intern(std::string const& text);
    Object* newArray(char elementType, int32_t length);
    // A box of the value (of the primitive type char): the Vm's one box of a small value (see
    // boxCache), else a new one.
    Object* box(char typeChar, Value value);
    Object* classObject(std::string const& name);
    Object* newShimObject(std::string const& className, std::string const& data);
    Object* newShimObject(Class* cls, std::string const& data);  // cls from loadClass
    ShimData& shimData(Object* object);
    Object* zuriredevInstance();
    // Charges `bytes` more for `object` (null: an object about to be made); past the heap limit
    // throws java/lang/OutOfMemoryError and charges nothing.
    void charge(Object* object, uint64_t bytes);
    // Throws java/lang/OutOfMemoryError for a request of `bytes` that does not fit, and has the
    // next safepoint collect (`failureCollectWanted`) unless the last collection was one a failure
    // asked for and less than 4 KiB were made since (`collectedForFailure`): so a mod that catches
    // the error, having let go of what filled the heap (the frames that held it left), allocates
    // again, as in Java. Failures with nothing made between them collect once; with a little made
    // between them about as often as the thresholds of a heap full to within a few KiB do.
    [[noreturn]] void throwOutOfMemory(uint64_t bytes);
    // Makes sure `bytes` more fit under the heap limit, collecting first where the request may
    // (collectForRequest), else throws as throwOutOfMemory; charges nothing (the natives' check
    // before they grow what they charge for later).
    void makeRoom(uint64_t bytes) {
        if (bytes > heapLimit || heapBytes > heapLimit - bytes) [[unlikely]]
            makeRoomOrThrow(bytes);
    }
    void makeRoomOrThrow(uint64_t bytes);  // its slow path
    // For a request of `bytes` that does not fit, made by an allocating instruction
    // (allocationTop) or by a native that may collect (heldCollects): collects now with that
    // instruction's frames, or the native's frames, arguments and objects made, as roots and says
    // whether it fits then. It does not collect for a request larger than the limit, nor for one
    // from a place (the instruction, or the invoke instruction that called the native) that
    // already collected since the last collection that made room, while less than 4 KiB were made
    // since: a loop of failing requests, from one place or several in turn, collects once a place,
    // while a handler that let go of what filled the heap (in its own frame, say) allocates again
    // from its own place, as in Java.
    bool collectForRequest(uint64_t bytes);

    // --- Invocation -----------------------------------------------------------------------------
    // Every call into Java goes through invoke: a native body with the arguments in compact form
    // (at most 47, no frame), or a bytecode frame on the value stack run by `run`. Stops: "the
    // stack is too deep" at 380 active frames, "the stack is full" when the frame does not fit.
    // callDepth and stackTop are restored however the call ends. `args` in slot form.
    Value invoke(Method* method, Value* args);
    // The execution loop: runs the method's code in the frame whose locals start at `locals`.
    Value run(Method* method, Value* locals);
    // Calls a method with its arguments in compact form (receiver first unless static), widened
    // into a zeroed buffer of kCallSlots slots; values past its end are not passed.
    Value callMethod(Method* method, Value const* args, size_t count);
    Value callMethod(Method* method, std::vector<Value> const& args) {
        return callMethod(method, args.data(), args.size());
    }
    // Calls a static method by name: nothing for a stub class or a missing method (0, `found`
    // false); else initialises the class first.
    Value callStatic(std::string const& className, std::string const& name, std::string const& descriptor,
                     Value const* args, size_t count, bool* found = nullptr);
    // A new initialised object of the class, its "()V" constructor run when it has one.
    Object* newInstance(Class* cls);
    // The method reference of a Methodref or InterfaceMethodref constant (cached per index).
    MethodRef* resolveMethodRef(Class* cls, uint16_t index);
    // One invoke instruction (182 to 185) with its arguments in slot form, receiver first.
    Value invokeMethodRef(MethodRef* ref, uint8_t opcode, Value* args);
    // A call no loaded method answers: the shim handlers, else recorded and answered by
    // shimReturnValue.
    Value callUnhandled(MethodRef const& ref, uint8_t opcode, Value* args);
    // One invokedynamic: the call site of the constant (made on first use); `top` is the operand
    // stack's top, the arguments the call site's slots below it.
    struct DynamicResult {
        Value value;
        int32_t slots = 0;       // argument slots the call consumed
        char returnType = 'V';   // the result's type char
    };
    DynamicResult invokeDynamic(Class* cls, uint16_t index, Value* top);
    // Calls a lambda object's target for a call of its interface method `ref` (arguments in slot
    // form, the lambda first): captured values first, receivers by the method handle's kind,
    // values boxed and unboxed to what the target takes and the interface returns.
    Value invokeLambda(Object* lambda, MethodRef const& ref, Value* args);
    // Calls a method on an object by name and descriptor (arguments in compact form): a lambda
    // through its target, another object through its class's method (0 when it has none). A null
    // object throws java/lang/NullPointerException.
    Value callVirtual(Object* object, std::string const& name, std::string const& descriptor, Value const* args,
                      size_t count);
    // Calls the one method of a functional object: a lambda under the first name ("run" without
    // names) with a descriptor made of the type chars; another object through the first instance
    // method of its class or superclasses with one of the names and exactly those parameter type
    // chars. 0 for null or when nothing matches. `args` in compact form, one per type char.
    Value invokeFunctional(Object* object, std::vector<std::string> const& names, std::string const& typeChars,
                           Value const* args);
    // The extension method of the API jar ("net/drovik/jdk/" + simple name + "Ext") that supplies
    // a method the interpreter's classes lack: for a static call on `className` one taking the
    // call's parameters, for an instance call on the receiver's class or a supertype one taking the
    // receiver first; its parameter and return type chars equal the call's. Null without one.
    Method* extensionMethod(std::string const& className, Class* receiverClass, MethodRef const& ref, bool isStatic);
    // A class of the API jars (never a stub), or null; absences are remembered.
    Class* findApiClass(std::string const& name);

    // --- Texts and the object protocol ----------------------------------------------------------
    std::string const& stringText(Object* object);
    std::string valueText(Value value, char typeChar, int depth);
    // Java's equality and hash of objects; without `callOverride` a bytecode equals or hashCode
    // of the object's class is not called (Object's own natives: super.hashCode() must end).
    bool objectsEqual(Object* a, Object* b, bool callOverride = true);
    int32_t hashCode(Object* object, bool callOverride = true);
    std::string stringValueOf(Object* object);
    std::string describe(Value value, int depth);
    // describe(object, 0) for a registration's record, left to be made when read where it can be.
    Description describeForRecord(Object* object);

    // --- Emulated values ------------------------------------------------------------------------
    Object* placeholderObject(std::string const& className, std::string const& data);
    Object* emulatedStatic(Class* cls, FieldRef const& field);
    Object* shimReturnValue(char typeChar, std::string_view descriptor, Object* receiver);
    Value shimField(Object* object, std::string const& name, std::string_view descriptor);

    // --- Exceptions and stack traces ------------------------------------------------------------
    [[noreturn]] void throwNew(std::string const& className, std::string const& message);
    std::string stackTrace(int32_t depth, int32_t count) const;

    // --- The collector --------------------------------------------------------------------------
    // Frees every object no root reaches; does nothing while a Java call runs.
    void collectGarbage();
    // The same inside a call, with the value stack below stackTop as roots too (the execution
    // loop's safepoint; see collectWanted).
    void collectAtSafepoint();
    // Calls `visit` with every root value, in the collector's order.
    void forEachRoot(std::function<void(Value)> const& visit) const;

    // Wires a mixin class's accessor and invoker methods to its targets (run by linkClass).
    void applyMixinAccessors(Class* mixin);

private:
    Object* registerObject(std::unique_ptr<Object> object, uint64_t bytes);
    // Records an unanswered call on the receiver's shim data, charged `bytes`, unless an equal call
    // is recorded or kRecordedCallLimit are.
    void recordCall(Object* receiver, ShimCall call, uint64_t bytes);
    // `held`: the running native's arguments and the objects made since it started are roots too.
    void collect(Value const* stackFrom, Value const* stackTo, bool held = false);
    // forEachRoot's walk with the visitor inlined (the collector's).
    template <typename Visit>
    void visitRoots(Visit&& visit) const;
    ClassFilePtr readClassFile(ZipArchive const& jar, std::string const& name);
    Class* makeStub(std::string const& name);
    bool mayExtend(Class* cls, Class* super) const;
    void setSupertypes(Class* cls, Class* super, std::vector<Class*> const& interfaces);
    void trace(Method const* method) const;
    CallSite* callSite(Class* cls, uint16_t index);
    // Whether the bits are the address of an object of this heap (the collector's test).
    bool isHeapObject(uint64_t bits) const;
    // A box's value as the primitive type char (0 for null).
    Value unboxTo(Value boxed, char typeChar);
    std::string concatArgument(Value v, char rawType);
    std::string recordComponentText(Object* record, std::string const& name);
};

// --- Defined by the natives library (client/jvm/natives) ----------------------------------------
// Declared here for the mod host and the tests; the interpreter calls none of them (so are
// formatDouble, primitiveText and findEntry below).

// Binds the bodies of the mod API jar's net/drovik/Host natives (state, text, log, chat, screens,
// keys, content registration, drawing, shapes, images), to be run before the jar's classes load.
void installHostNatives(Vm& vm);
// The second set of net/drovik/Reflect's bodies (methodInfo ... resource); installHostNatives runs it.
void installReflectNatives(Vm& vm);
// The Java type name of a field or return descriptor ("I" int, "Ljava/lang/String;"
// java.lang.String, "[I" itself; empty: void).
std::string typeNameOf(std::string_view descriptor);
// "(" + the descriptor of each Java type name of a String[] ("int", "java.lang.String", "[I") + ")".
std::string buildDescriptor(Vm& vm, Object* typeNames);
// The text of a String argument (any object's text), empty for null.
std::string stringArg(Vm& vm, Object* object);
// A new String array of the texts, in order.
Object* newStringArray(Vm& vm, std::vector<std::string> const& texts);

// Installs the java.lang classes (with the exception table) and their natives, then the java.util
// classes; run by the constructor after java/lang/Object exists.
void installCoreNatives(Vm& vm);
// Fills the shim table: the game's classes (installGameShims) first, then the identifiers,
// registries, text components, loader bridges, chat, loggers, console and loader queries.
void installShims(Vm& vm);
void installGameShims(Vm& vm);

// The shim handlers' texts of objects: objectText gives a String's text, an object's own text, else
// its debug text ("null" for null); constantName the lower-cased part after the last '.' of a shim
// object's data, else its own text, else its debug text ("?" for null).
std::string objectText(Vm& vm, Object* object);
std::string constantName(Vm& vm, Object* object);
// A shim object of the class with empty data and the given own text.
Object* newTextShim(Vm& vm, std::string const& className, std::string text);
Object* newTextShim(Vm& vm, Class* cls, std::string text);  // cls from loadClass
// The text cut to at most `limit` bytes at a character start (utf8Cut: a well-formed sequence is
// never split, a stray byte is a character of its own).
std::string cutUtf8(std::string_view text, size_t limit);
std::string_view cutUtf8View(std::string_view text, size_t limit);  // the same, as a view of the text
// The text for one line of the client's log: bytes below 0x20 written as \n, \t or \xHH, so a
// mod cannot write a line of its own.
std::string logLineText(std::string_view text);
void appendLogLineText(std::string& out, std::string_view text);  // the same, appended

// The text of a text-component object: empty for null; a shim object with data "translatable"
// gives its key translated through the host state's callback when that is set; else its text.
std::string componentText(Vm& vm, Object* object);
// The same without a copy: the object's own text, or the translation kept in `translation`.
std::string const& componentTextRef(Vm& vm, Object* object, std::string& translation);
// The C locale, for the conversions of numbers to and from text whatever the process's locale
// (doubleToJavaString's, and the natives' parsers and printers).
namespace natives {
locale_t cLocale();
}  // namespace natives
// Java's text of a double as this interpreter writes it: "NaN", "Infinity", "-Infinity", else
// "%.15g" with ".0" added when it has no '.', 'e' or 'E'.
std::string doubleToJavaString(double x);
// The Java library's text of a double (the same as doubleToJavaString), and of a primitive value by
// its type char: 'C' one byte (the low 8 bits), 'D' and 'F' (widened) formatDouble, 'J' decimal,
// 'Z' true or false, others the int in decimal.
std::string formatDouble(double x);
std::string primitiveText(char typeChar, Value v);
// Appends one UTF-16 unit as UTF-8 (1, 2 or 3 bytes; surrogates one by one).
void appendUtf8(std::string& text, uint32_t unit);
// The text of a boxed value: 'C' its character as UTF-8, 'D' and 'F' as doubles, 'J' decimal,
// 'Z' true or false, others the int in decimal.
std::string boxText(Object const* boxed);
// Java's String hash: h = 31 * h + u over the UTF-16 units the UTF-8 text decodes to.
int32_t javaStringHash(std::string_view utf8);

Object* buttonList(Vm& vm, Object* object);
std::string dataSuffix(Object const* object);
std::string itemIdOf(Vm& vm, Object* object);
// The same with the registrations' ids looked up in `ids` (each object's first item or block
// registration) instead of a walk over them all.
class RegisteredIds {
public:
    // The id of the object's first item or block registration; null when it has none.
    virtual std::string const* idOf(Object const* object) const = 0;

protected:
    ~RegisteredIds() = default;
};
std::string itemIdOf(Vm& vm, Object* object, RegisteredIds const* ids);
// Called once for each registration, in order, as it is recorded (the registry shim's and
// Host.registered's): notes the registration at `index` on its object's shim record (ShimData), and on
// the registration its object's constructor call and properties (see Registration), when the
// constructor call is the first call recorded on the object; and for a block or item whose
// builders' calls are few and settle its fields, a RegistrationNote of them in the Vm.
void noteRegisteredObject(Vm& vm, size_t index);
// The constructor call's first argument that is an emulated "Properties" object; null without one.
Object* propertiesArgument(ShimCall const* init);
NativeArgs unpackArgs(Value const* slots, std::string_view typeChars, bool isStatic);
// A copy of the elements of an array or collection argument: null throws
// java/lang/NullPointerException, a primitive array java/lang/VerifyError (its numbers are no
// references).
std::vector<Value> arrayElements(Vm& vm, Object* array);
// The position of the map's entry whose key equals `key` (stored key first), or -1: a scan of up to
// 12 entries, above that the hash index, extended or rebuilt first. Equality and hash calls may
// change the map: a position is returned only when it still holds the key that matched.
int findEntry(Vm& vm, Object* map, Value key);
// The class names of one entry-point list of fabric.mod.json or quilt.mod.json: the strings of an
// array, and the string "value" of its objects.
std::vector<std::string> readEntrypoints(nlohmann::json const& list);

}  // namespace drovik::jvm
