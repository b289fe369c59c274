// The mod host: every Fabric and Quilt mod of the mods folder started once, the game's events
// forwarded to them in load order, their answers combined, and the key state behind the mods'
// consumeClick and isDown.
#include "client/jvm/host/mod_host.h"

#include "client/app/core/log.h"
#include "client/resources/resource_source.h"
#include "common/archive/mod_jar.h"
#include "common/archive/optimization_mods.h"
#include "common/archive/zip_archive.h"

#include <algorithm>
#include <cstdlib>
#include <new>

namespace drovik::jvm {

namespace {

// Goes through u8string so that the bytes are UTF-8 whatever the platform's narrow encoding is;
// the copy turns char8_t into plain char.
std::string hostPathText(std::filesystem::path const& path) {
    std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// Each dependency entry up to its first blank.
std::vector<std::string> hostDependencyIds(ModInfo const& info) {
    std::vector<std::string> ids;
    // With no blank, find gives npos and substr keeps the whole entry: "somelib >=1.2" gives
    // "somelib", and "somelib" stays as it is.
    for (std::string const& entry : info.dependencies) ids.push_back(entry.substr(0, entry.find(' ')));
    return ids;
}

}  // namespace

bool modsDisabled() {
    static bool const disabled = std::getenv("DROVIK_NO_MODS") != nullptr;
    return disabled;
}

std::string modLabel(ModStatus const& status) { return status.name.empty() ? status.id : status.name; }

// Drops any C++ qualification and puts the rest in the folder its list names:
// "drovik::VideoSettingsScreen" gives
// "net/zuriredev/client/gui/screens/options/VideoSettingsScreen". A plain name in none of the
// lists, such as "TitleScreen", goes directly under the root.
std::string modScreenClassName(std::string const& screenType) {
    std::string name = screenType;
    if (size_t colon = name.rfind("::"); colon != std::string::npos) name = name.substr(colon + 2);
    static constexpr std::string_view kRoot = "net/zuriredev/client/gui/screens/";
    // Only characters that can stand in a simple class name pass. An empty name, or the "Bar>"
    // left over from "Foo<ns::Bar>", falls back to the base "Screen".
    bool usable = !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$';
    });
    if (!usable) return std::string(kRoot) + "Screen";
    static constexpr std::string_view kOptions[] = {
        "OptionsScreen",       "VideoSettingsScreen",        "SoundOptionsScreen",        "ControlsScreen",
        "KeyBindsScreen",      "LanguageSelectScreen",       "SkinCustomizationScreen",   "AccessibilityOptionsScreen",
        "OnlineOptionsScreen", "ChatOptionsScreen",          "MouseSettingsScreen"};
    static constexpr std::string_view kWorlds[] = {"SelectWorldScreen", "CreateWorldScreen", "EditWorldScreen"};
    static constexpr std::string_view kServers[] = {"JoinMultiplayerScreen", "ConnectScreen"};
    static constexpr std::string_view kInventories[] = {"InventoryScreen", "CreativeModeInventoryScreen", "CraftingScreen",
                                                        "FurnaceScreen"};
    // A generic lambda because the lists are arrays of different lengths, hence different types.
    auto in = [&name](auto const& list) { return std::find(std::begin(list), std::end(list), name) != std::end(list); };
    if (in(kOptions)) return std::string(kRoot) + "options/" + name;
    if (in(kWorlds)) return std::string(kRoot) + "worldselection/" + name;
    if (in(kServers)) return std::string(kRoot) + "multiplayer/" + name;
    if (in(kInventories)) return std::string(kRoot) + "inventory/" + name;
    return std::string(kRoot) + name;
}

ModHost::ModHost(std::filesystem::path const& modsDir, std::filesystem::path const& gameDir) {
    std::vector<ModInfo> infos = scanModFolder(modsDir);
    ModOptions options;
    options.budget = 200000000;
    options.clientEntryPoints = true;
    options.gameDir = hostPathText(gameDir);
    options.modsDir = hostPathText(modsDir);
    options.useModApi = true;
    // The list must be complete before the first runtime is made, since a mod's start-up runs
    // inside the ModRuntime constructor and load copies the list into the machine. It holds all
    // scanned mods, also those the next loop passes over. Each entry is id, version and name,
    // parted by NUL characters.
    for (ModInfo const& info : infos) options.loadedMods.push_back(info.id + '\0' + info.version + '\0' + info.name);
    for (ModInfo const& info : infos) {
        // For metadata that could not be read, the description is logged as the reason.
        if (!info.unreadMetadata.empty())
            log::logMessage("[mod] %s: %s not read: %s\n", logLineText(hostPathText(info.path.filename())).c_str(),
                            logLineText(info.unreadMetadata).c_str(), logLineText(info.description).c_str());
        if (info.loader != "Fabric" && info.loader != "Quilt") continue;
        // Judged by id, name and dependency ids. A flagged mod is not started, though the others
        // still see it in their loaded-mod list.
        if (checkOptimizationMod(info.id, info.name, {}, hostDependencyIds(info)).flagged) continue;
        try {
            auto runtime = std::make_unique<ModRuntime>(info.path, options);
            // runnable means the metadata was read and a machine made, not that the start-up went
            // well: a mod whose entry point threw is kept, with the failure in its status.
            if (runtime->status.runnable) mods.push_back(std::move(runtime));
        } catch (std::bad_alloc const&) {
            // Running out of memory concerns the whole process, not this one mod, so it is passed
            // on and not taken for a broken jar.
            throw;
        } catch (...) {
            // A mod that cannot be made is left out, as one that cannot start.
        }
    }
    // Only now: start-up code asking for a binding gets false.
    for (auto& mod : mods) {
        if (!mod->vm) continue;
        // The callbacks hold this host's address. That works because the host can be neither
        // copied nor moved, and because the destructor ends the runtimes before the key state.
        mod->vm->hostState.consumeClick = [this](std::string const& name) { return consumeClick(name); };
        mod->vm->hostState.isDown = [this](std::string const& name) { return isDown(name); };
    }
}

// Members are destroyed in reverse order of declaration, so without this body the key maps would
// go before the runtimes whose callbacks read them. Resetting the mods here means that a callback
// made during their teardown still finds live, empty maps.
ModHost::~ModHost() {
    heldBindings.clear();
    clickCounts.clear();
    for (auto& mod : mods) mod.reset();
}

bool ModHost::hasOpenScreen() const { return firstWithScreen() != nullptr; }

// Looked up anew at each call: once the first mod's screen closes, the next event goes to the next
// mod in load order that has one open.
ModRuntime* ModHost::firstWithScreen() const {
    for (auto const& mod : mods)
        if (mod->vm && mod->vm->screenOpen) return mod.get();
    return nullptr;
}

std::vector<std::string> ModHost::resourceNamespaces() const {
    // A vector with a linear search, because a set would lose the load order: {"b", "zuriredev"}
    // and then {"a", "b"} give "b", "a".
    std::vector<std::string> out;
    for (auto const& mod : mods)
        for (std::string const& name : mod->assetNamespaces)
            if (name != "zuriredev" && std::find(out.begin(), out.end(), name) == out.end()) out.push_back(name);
    return out;
}

std::vector<std::shared_ptr<ResourceSource const>> ModHost::resourcePacks() const {
    std::vector<std::shared_ptr<ResourceSource const>> out;
    for (auto const& mod : mods) {
        if (mod->assetNamespaces.empty()) continue;
        // Opened again by path, so each pack owns its archive and does not lean on the runtime's.
        // A jar that no longer opens is passed over.
        std::optional<ZipArchive> jar = ZipArchive::open(mod->jarPath);
        if (jar) out.push_back(makeZipPack(std::move(*jar)));
    }
    return out;
}

void ModHost::updateState(HostState const& state) {
    // Each mod has a machine with a host state of its own, hence one copy per mod.
    for (auto& mod : mods)
        if (mod->vm) copyHostState(mod->vm->hostState, state);
}

void ModHost::clientStarted() {
    for (auto& mod : mods) mod->clientStarted();
}

void ModHost::join() {
    for (auto& mod : mods) mod->join();
}

void ModHost::disconnect() {
    for (auto& mod : mods) mod->disconnect();
}

// Takes lines in order up to the first that does not fit. That line and all after it are dropped,
// even shorter ones that would have fitted. modIndex counts in mods and chatAllowances_ alike.
void ModHost::takeChat(std::vector<ModChatLine>& out, size_t modIndex, std::vector<std::string> lines) {
    if (lines.empty()) return;
    // Needed here as well as in tick, since takeMessages may be called before the first tick.
    if (chatAllowances_.size() < mods.size()) chatAllowances_.resize(mods.size());
    ChatAllowance& allowance = chatAllowances_[modIndex];
    std::string label = modLabel(mods[modIndex]->status);
    size_t taken = 0;
    for (; taken < lines.size(); ++taken) {
        size_t bytes = lines[taken].size();
        // The subtraction cannot wrap, as bytes only grows by lines that fitted. With 16000 bytes
        // taken 384 are left, so a line of 385 ends the loop.
        if (allowance.lines >= kChatLinesPerTick || bytes > kChatBytesPerTick - allowance.bytes) break;
        ++allowance.lines;
        allowance.bytes += bytes;
        out.push_back({label, std::move(lines[taken])});
    }
    for (size_t i = taken; i < lines.size(); ++i) {
        ++allowance.droppedLines;
        allowance.droppedBytes += lines[i].size();
    }
    if (taken < lines.size()) logChatDrops(modIndex);
}

void ModHost::logChatDrops(size_t modIndex) {
    ChatAllowance& allowance = chatAllowances_[modIndex];
    // The first drop is logged at once; the logged flag is needed because loggedAt starts at 0 and
    // would hold back drops of the first 20 ticks. After a log line at tick 5, drops gather until
    // tick 25, when 25 - 5 is no longer below 20.
    if (allowance.droppedLines == 0 || (allowance.logged && ticks_ - allowance.loggedAt < kChatLogTicks)) return;
    log::logMessage("[mod:%s] chat: %llu line(s) of %llu byte(s) dropped (a mod's chat takes %zu lines and %zu bytes a tick)\n",
                    logLineText(mods[modIndex]->status.id).c_str(), static_cast<unsigned long long>(allowance.droppedLines),
                    static_cast<unsigned long long>(allowance.droppedBytes), kChatLinesPerTick, kChatBytesPerTick);
    allowance.droppedLines = 0;
    allowance.droppedBytes = 0;
    allowance.loggedAt = ticks_;
    allowance.logged = true;
}

std::vector<ModChatLine> ModHost::tick() {
    ++ticks_;
    if (chatAllowances_.size() < mods.size()) chatAllowances_.resize(mods.size());
    // The only place where the allowance is renewed. The dropped counts stay, as they run from one
    // log line to the next.
    for (ChatAllowance& allowance : chatAllowances_) allowance.lines = allowance.bytes = 0;
    std::vector<ModChatLine> out;
    for (size_t i = 0; i < mods.size(); ++i) {
        takeChat(out, i, mods[i]->tick());
        logChatDrops(i);  // what earlier ticks dropped, once their second is over
    }
    return out;
}

std::vector<ModChatLine> ModHost::takeMessages() {
    std::vector<ModChatLine> out;
    // Draws on what the last tick left: a mod that sent 10 lines in its tick gets none through
    // here until the next one.
    for (size_t i = 0; i < mods.size(); ++i) takeChat(out, i, mods[i]->takeMessages());
    return out;
}

bool ModHost::runCommand(std::string const& line) {
    // The line has to begin with the command's name; without a blank the whole line is the name.
    std::string name = line.substr(0, line.find(' '));
    for (auto& mod : mods) {
        if (!mod->hasCommand(name)) continue;
        mod->runCommand(line);
        return true;
    }
    return false;
}

std::vector<DrawCommand> ModHost::renderHud() {
    std::vector<DrawCommand> out;
    for (auto& mod : mods) {
        std::vector<DrawCommand> commands = mod->renderHud(0.0f);
        // The first non-empty list is taken over whole; later ones are appended, so the commands
        // stay in load order.
        if (out.empty()) out = std::move(commands);
        else out.insert(out.end(), std::make_move_iterator(commands.begin()), std::make_move_iterator(commands.end()));
    }
    return out;
}

std::vector<ModShape> ModHost::levelRender(float partialTick) {
    std::vector<ModShape> out;
    for (auto& mod : mods) {
        std::vector<ModShape> shapes = mod->levelRender(partialTick);
        if (out.empty()) out = std::move(shapes);
        else out.insert(out.end(), std::make_move_iterator(shapes.begin()), std::make_move_iterator(shapes.end()));
    }
    return out;
}

std::vector<ModScreenButton> ModHost::screenInit(std::string const& screenClass, int32_t width, int32_t height) {
    std::vector<ModScreenButton> out;
    for (auto& mod : mods) {
        if (mod->vm) {
            // Set before the handler runs, so that a mod reading the window size from its host
            // state gets that of the screen being set up, not that of the last updateState.
            mod->vm->hostState.guiWidth = width;
            mod->vm->hostState.guiHeight = height;
        }
        for (ModButton const& button : mod->screenInit(screenClass, width, height)) out.push_back({mod.get(), button});
    }
    return out;
}

void ModHost::keyEvent(std::string const& name, bool pressed) {
    log::logMessage("[mod] ModHost::keyEvent: '%s' pressed=%d\n", logLineText(name).c_str(), pressed ? 1 : 0);
    if (!pressed) {
        heldBindings.erase(name);
        return;
    }
    // insert reports false while the key is held, so repeated presses add nothing: press, press,
    // release, press makes two clicks. A release leaves the count alone, so a short tap between
    // two polls is still seen.
    if (heldBindings.insert(name).second) ++clickCounts[name];
}

// The counts are shared by all mods: a click one mod takes is gone for another asking for the same
// name. Using find keeps polls for unknown names from adding entries.
bool ModHost::consumeClick(std::string const& name) {
    auto found = clickCounts.find(name);
    if (found == clickCounts.end() || found->second <= 0) return false;
    --found->second;
    return true;
}

bool ModHost::isDown(std::string const& name) const { return heldBindings.count(name) != 0; }

void ModHost::screenTick() {
    if (ModRuntime* mod = firstWithScreen()) mod->screenTick();
}

std::vector<DrawCommand> ModHost::screenRender(int32_t mouseX, int32_t mouseY, float frameTime) {
    if (ModRuntime* mod = firstWithScreen()) return mod->screenRender(mouseX, mouseY, frameTime);
    return {};
}

void ModHost::screenResize(int32_t width, int32_t height) {
    if (ModRuntime* mod = firstWithScreen()) mod->screenResize(width, height);
}

// False when no mod has a screen open, else the screen's own answer. The key, character and mouse
// calls below follow the same pattern.
bool ModHost::screenKeyPressed(int32_t key, int32_t scanCode, int32_t modifiers) {
    ModRuntime* mod = firstWithScreen();
    return mod && mod->screenKeyPressed(key, scanCode, modifiers);
}

bool ModHost::screenKeyReleased(int32_t key, int32_t scanCode, int32_t modifiers) {
    ModRuntime* mod = firstWithScreen();
    return mod && mod->screenKeyReleased(key, scanCode, modifiers);
}

bool ModHost::screenCharTyped(int32_t codePoint, int32_t modifiers) {
    ModRuntime* mod = firstWithScreen();
    return mod && mod->screenCharTyped(codePoint, modifiers);
}

bool ModHost::screenMouseClicked(double x, double y, int32_t button, bool doubleClick) {
    ModRuntime* mod = firstWithScreen();
    return mod && mod->screenMouseClicked(x, y, button, doubleClick);
}

bool ModHost::screenMouseDragged(double x, double y, int32_t button, double dragX, double dragY) {
    ModRuntime* mod = firstWithScreen();
    return mod && mod->screenMouseDragged(x, y, button, dragX, dragY);
}

bool ModHost::screenMouseReleased(double x, double y, int32_t button) {
    ModRuntime* mod = firstWithScreen();
    return mod && mod->screenMouseReleased(x, y, button);
}

bool ModHost::screenMouseScrolled(double x, double y, double scrollX, double scrollY) {
    ModRuntime* mod = firstWithScreen();
    return mod && mod->screenMouseScrolled(x, y, scrollX, scrollY);
}

// Closing only the first would let the next open screen take its place, and hasOpenScreen would
// stay true.
void ModHost::screenClose() {
    for (auto& mod : mods)
        if (mod->vm && mod->vm->screenOpen) mod->screenClose();
}

}  // namespace drovik::jvm
