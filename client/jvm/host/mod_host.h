#pragma once
// Every mod of one client process: built once from the mods folder, it starts each Fabric and
// Quilt mod that is not an optimisation mod as a ModRuntime and is afterwards the only door
// between the game and the mods. Every event pushes nothing by itself: the caller hands the
// current HostState to updateState first, then the host forwards the event to the mods in load
// order and combines their answers. Main thread only, after construction (which may run on a
// start-up task).
#include "client/jvm/vm/host_state.h"
#include "client/jvm/vm/mod_records.h"
#include "client/jvm/host/mod_runtime.h"

#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace drovik {
class Language;
class ResourceSource;
struct ModItemDef;
struct ModBlockDef;
struct ModBinding;
struct ModCreativeTabEntry;
}  // namespace drovik

namespace drovik::jvm {

// A message of a mod with the mod's name (its id when the name is empty).
struct ModChatLine {
    std::string modLabel;
    std::string text;
};

// A button a mod adds to one of the game's screens, with the runtime that made it (valid as long
// as the host).
struct ModScreenButton {
    ModRuntime* owner = nullptr;
    ModButton button;
};

class ModHost {
public:
    // What one mod's chat lines may cost per tick (those of the tick and those taken after it):
    // lines and bytes of text. The lines past either are dropped and counted, and each mod's
    // drops are logged in one line at most every 20 ticks (a second of the game).
    static constexpr size_t kChatLinesPerTick = 10;
    static constexpr size_t kChatBytesPerTick = 16384;
    static constexpr uint64_t kChatLogTicks = 20;

    // Reads the metadata of every jar of the mods folder and starts the runnable ones. A mod that
    // fails to start is left out silently; it keeps its entry in every machine's loaded-mod list.
    ModHost(std::filesystem::path const& modsDir, std::filesystem::path const& gameDir);
    ~ModHost();
    ModHost(ModHost const&) = delete;
    ModHost& operator=(ModHost const&) = delete;

    // In load order (the metadata list's order: file names without regard to case).
    std::vector<std::unique_ptr<ModRuntime>> mods;
    // Pending presses per key-binding name; an entry once made stays.
    std::map<std::string, int32_t> clickCounts;
    std::set<std::string> heldBindings;

    bool hasOpenScreen() const;
    // Every mod's asset namespaces in load order, each once, never "zuriredev".
    std::vector<std::string> resourceNamespaces() const;
    // A resource source over each mod's jar that has asset namespaces and opens as a ZIP archive.
    std::vector<std::shared_ptr<ResourceSource const>> resourcePacks() const;

    // --- Events ----------------------------------------------------------------------------------
    void updateState(HostState const& state);
    void clientStarted();
    void join();
    void disconnect();
    std::vector<ModChatLine> tick();
    std::vector<ModChatLine> takeMessages();
    // The first mod (in load order) that has the line's first word as a command runs the line.
    bool runCommand(std::string const& line);
    std::vector<DrawCommand> renderHud();
    std::vector<ModShape> levelRender(float partialTick);
    std::vector<ModScreenButton> screenInit(std::string const& screenClass, int32_t width, int32_t height);
    // A mod key binding pressed or released: a press while not held counts one pending click.
    void keyEvent(std::string const& name, bool pressed);
    bool consumeClick(std::string const& name);
    bool isDown(std::string const& name) const;

    // The calls of the mod screen: the first mod with a screen open, except screenClose, which
    // reaches every such mod.
    void screenTick();
    std::vector<DrawCommand> screenRender(int32_t mouseX, int32_t mouseY, float frameTime);
    void screenResize(int32_t width, int32_t height);
    bool screenKeyPressed(int32_t key, int32_t scanCode, int32_t modifiers);
    bool screenKeyReleased(int32_t key, int32_t scanCode, int32_t modifiers);
    bool screenCharTyped(int32_t codePoint, int32_t modifiers);
    bool screenMouseClicked(double x, double y, int32_t button, bool doubleClick);
    bool screenMouseDragged(double x, double y, int32_t button, double dragX, double dragY);
    bool screenMouseReleased(double x, double y, int32_t button);
    bool screenMouseScrolled(double x, double y, double scrollX, double scrollY);
    void screenClose();

private:
    ModRuntime* firstWithScreen() const;

    struct ChatAllowance {
        size_t lines = 0;  // taken this tick
        size_t bytes = 0;
        uint64_t droppedLines = 0;  // since the last log line
        uint64_t droppedBytes = 0;
        uint64_t loggedAt = 0;  // the tick of the last log line
        bool logged = false;
    };
    // The mod's lines that its allowance takes, labelled; the rest counted as dropped.
    void takeChat(std::vector<ModChatLine>& out, size_t modIndex, std::vector<std::string> lines);
    void logChatDrops(size_t modIndex);

    std::vector<ChatAllowance> chatAllowances_;  // beside mods
    uint64_t ticks_ = 0;
};

// Whether DROVIK_NO_MODS is set (to anything): read once per process, thread-safely.
bool modsDisabled();

// The label of a mod's messages: its name, else its id.
std::string modLabel(ModStatus const& status);

// The game's class name of a client screen type ("TitleScreen", "OptionsScreen" ...), for the
// mods' screen-initialisation handlers.
std::string modScreenClassName(std::string const& screenType);

// The content of every loaded mod as the game's tables take it; each empty for a null host.
std::vector<ModItemDef> modItems(ModHost const* host);
std::vector<ModBlockDef> modBlocks(ModHost const* host);
std::vector<ModBinding> modKeyBindings(ModHost const* host);
std::vector<ModCreativeTabEntry> modCreativeTabEntries(ModHost const* host, Language const& language);

}  // namespace drovik::jvm
