#pragma once
// One loaded mod: its jar, what its metadata says, its own interpreter, what its start-up
// registered, and the operations through which the game calls into it afterwards (events,
// commands, its screen, the handlers of the loaders' events, buttons on the game's screens), each
// under an instruction budget of its own. No failure of the mod ever leaves a call (a Java
// exception, a budget stop, or a host error that left the interpreter): it becomes a problem text,
// a log line or a switched-off handler, and the call gives its neutral result.
#include "client/jvm/vm/class_file.h"
#include "client/jvm/vm/vm.h"
#include "common/archive/mod_json.h"

#include <exception>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace drovik::jvm {

struct ModOptions {
    uint64_t budget = 200000000;     // instructions for the whole start-up
    bool clientEntryPoints = true;   // also run Fabric "client" / Quilt "client_init"
    std::string gameDir;
    std::string modsDir;
    std::vector<std::string> loadedMods;
    bool useModApi = true;
    uint64_t heapLimit = Vm::kDefaultHeapLimit;  // the mod's heap limit
};

// A mixin class found through a mod's mixin configurations (recorded, never applied).
struct MixinClass {
    std::string className;
    std::vector<std::string> targets;
    std::vector<MixinInjection> injections;
};

struct EntryPoint {
    std::string kind;       // "main" or "client"
    std::string className;  // as written in the metadata
};

// What a load found and did; a value the mods screen copies.
struct ModStatus {
    std::string id;
    std::string name;
    std::string loader;                     // "Fabric", "Quilt" or empty
    bool runnable = false;
    std::string notRunReason;
    std::vector<std::string> entryPointsRun;
    std::vector<Registration> registrations;  // their objects cleared
    std::vector<std::string> eventHandlers;
    std::vector<std::string> keyBindings;
    std::vector<std::string> stubCalls;
    std::vector<std::string> output;
    std::vector<std::string> missingCalls;    // sorted
    std::vector<MixinClass> mixins;
    std::string problems;                     // joined by "; "
    uint64_t instructionsUsed = 0;
    double loadMillis = 0;
};

// What a mod registered: blocks, items (with their tab) and key bindings.
struct ModContent {
    std::string modId;
    std::vector<ItemDefinition> items;
    std::vector<BlockDefinition> blocks;
    std::vector<KeyDefinition> keys;
};

// A button a mod adds to one of the game's screens.
struct ModButton {
    std::string label;
    int32_t x = 0, y = 0, width = 0, height = 0;
    int32_t id = 0;
};

struct ButtonBinding {
    Object* button = nullptr;
    Object* handler = nullptr;
};

class ModRuntime {
public:
    // The most a load reads of one entry: metadata and mixin configurations (the mod metadata
    // readers' one bound), a class, a nested jar, and all nested jars of the mod together. Past
    // them the entry counts as absent; metadata or a class past them is named in a problem.
    static constexpr uint64_t kMetadataBytes = kMaxModMetadataBytes;
    static constexpr uint64_t kClassBytes = uint64_t{16} << 20;
    static constexpr uint64_t kNestedJarBytes = uint64_t{64} << 20;
    static constexpr uint64_t kNestedJarsTotal = uint64_t{256} << 20;
    static constexpr size_t kMaxButtons = 256;

    ModRuntime(std::filesystem::path const& jar, ModOptions const& options);
    ~ModRuntime();
    ModRuntime(ModRuntime const&) = delete;
    ModRuntime& operator=(ModRuntime const&) = delete;

    std::filesystem::path jarPath;
    std::vector<std::string> assetNamespaces;
    ModStatus status;
    ModContent content;
    std::unique_ptr<Vm> vm;
    std::vector<bool> handlerOff;
    Object* hudGraphics = nullptr;
    Object* hudDeltaTracker = nullptr;
    bool hasModApi = false;
    std::map<std::string, int32_t> eventFailures;
    std::map<int32_t, ButtonBinding> buttons;
    int32_t nextButtonId = 1;

    // --- Calls into the mod ----------------------------------------------------------------------
    bool hasCommand(std::string const& name);
    int32_t runCommand(std::string const& line);
    void clientStarted();
    void join();
    void disconnect();
    std::vector<std::string> tick();
    std::vector<DrawCommand> renderHud(float partialTick);
    std::vector<ModShape> levelRender(float partialTick);
    std::vector<std::string> takeMessages();
    void screenTick();
    std::vector<DrawCommand> screenRender(int32_t mouseX, int32_t mouseY, float partialTick);
    void screenClose();
    void screenResize(int32_t width, int32_t height);
    bool screenKeyPressed(int32_t key, int32_t scanCode, int32_t modifiers);
    bool screenKeyReleased(int32_t key, int32_t scanCode, int32_t modifiers);
    bool screenCharTyped(int32_t codePoint, int32_t modifiers);
    bool screenMouseClicked(double x, double y, int32_t button, bool doubleClick);
    bool screenMouseReleased(double x, double y, int32_t button);
    bool screenMouseDragged(double x, double y, int32_t button, double dragX, double dragY);
    bool screenMouseScrolled(double x, double y, double scrollX, double scrollY);
    std::vector<ModButton> screenInit(std::string const& screenClass, int32_t width, int32_t height);
    void pressButton(int32_t id);

    // An Events method under its failure count: false without a call once it failed 5 times in a
    // row; else whether the method exists.
    bool callEvent(std::string const& name, std::string const& descriptor, std::vector<Value> const& args, uint64_t budget);
    void switchOffHandler(size_t index, std::string const& text);
    void maybeCollectGarbage();
    void addProblem(std::string const& text);

private:
    void load(ModOptions const& options);
    bool apiCall() const { return vm && hasModApi; }
    // What ended a call into the mod early: a Java exception, a budget stop, or a host error (a
    // std::exception that left the interpreter, which counts as the mod's own failure).
    enum class Stop : uint8_t { none, thrown, budget, hostError };
    // Runs `call` under counter + budget; the Java exception's text (with its 6-frame trace when
    // `withTrace`), the budget message or "host error: " and the error's text lands in `failure`.
    template <class F>
    Stop guarded(uint64_t budget, F&& call, std::string* failure, bool withTrace = true);
    // The log line of a host error in an operation whose Java exceptions leave no log line.
    void logHostError(char const* operation, std::string const& failure);
    // screenTick and screenResize: failures only logged.
    void screenCall(char const* operation, char const* method, char const* descriptor, std::vector<Value> const& args);
    // A Screens method's bool answer (input operations).
    bool screenInput(char const* operation, char const* method, char const* descriptor, std::vector<Value> const& args);
    // Whether a handler whose name matches is registered and not switched off.
    template <class Match>
    bool hasHandler(Match&& match) const;
    // The handlers whose name matches, not switched off, each called in turn.
    template <class Match>
    void dispatch(Match&& match, std::vector<std::string> const& methods, std::string const& types,
                  std::vector<Value> const& args, uint64_t budget, bool resetTransforms);
};

// The mod API jar, searched once per process: DROVIK_MODAPI_JAR, then the per-user folder's
// drovik-modapi.jar and modapi/drovik-modapi.jar, then the same two names in the working folder.
std::shared_ptr<ZipArchive> modApiJar();
// The search's candidates in order, and the first of them that is a regular file holding a ZIP
// archive (null when none is).
std::vector<std::filesystem::path> modApiJarCandidates();
std::shared_ptr<ZipArchive> firstModApiJar(std::vector<std::filesystem::path> const& candidates);

// The text of a Java exception for a problem or a log line: its stringValueOf, run under a small
// budget of its own (a mod's toString may throw or loop too), else its class name.
std::string thrownText(Vm& vm, Object* exception);
// The failure text of a std::exception that left the interpreter: "host error: " and its what().
std::string hostErrorText(std::exception const& error);

// The content a mod's start-up left in its Vm's registrations, tab entries and key mappings.
ModContent collectContent(Vm& vm, std::string const& modId);
// The properties object the registered object was built with: the first "Properties" argument
// of its first recorded constructor call; null without one.
Object* findPropertiesArg(Object* object);
// A block's and an item's fields from the calls recorded on its properties object (a block's
// light functions run, each under 20000 instructions).
void applyBlockProperties(Vm& vm, Object* properties, BlockDefinition& block);
void applyItemProperties(Object* properties, ItemDefinition& item);
// "zuriredev:" and the tab's lower-cased name, with the game's long names for the short ones.
std::string creativeTabId(std::string const& tabName);

}  // namespace drovik::jvm
