/*
 * Builds the widgets from settings and writes what the player enters back into it, so the choices
 * live there and survive each rebuild. init adds a fixed part, the tab bar and the two footer
 * buttons, and buildContent replaces what follows it with the widgets of the current tab. Widget
 * callbacks change settings and, where other widgets depend on the change, refresh brings those
 * back in line. A tab change is only noted in pendingTab_, and render carries it out. create hands
 * the settings to createNewWorld and then either closes the screen or shows the error over it.
 */
#include "client/screens/create_world_screen.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <random>
#include <utility>

#include "client/app/core/log.h"
#include "client/app/core/text.h"
#include "client/app/core/translation_format.h"
#include "client/screens/confirm_screen.h"
#include "client/ui/edit_box.h"
#include "client/ui/gui_renderer.h"
#include "client/ui/gui_graphics.h"
#include "client/ui/screen_services.h"
#include "client/ui/value_widgets.h"
#include "client/ui/widget.h"
#include "client/world/new_world.h"
#include "client/world/world_names.h"

namespace drovik {

namespace {

// In these three arrays the position is the number that settings holds, and the name is the end of
// a translation key. Reordering an array changes what a stored index means.
constexpr const char* kGameModes[] = {"survival", "hardcore", "creative"};
constexpr const char* kDifficulties[] = {"peaceful", "easy", "normal", "hard"};
constexpr const char* kWorldTypes[] = {"normal", "flat", "large_biomes", "amplified", "single_biome_surface"};
constexpr int kTabBarHeight = 24;
// Positions in kWorldTypes, to be kept in step with it: flat is 1, amplified 3 and
// single_biome_surface 4.
constexpr int kWorldTypeFlat = 1, kWorldTypeAmplified = 3, kWorldTypeSingleBiome = 4;

template <size_t N>
const char* nameAt(const char* const (&names)[N], int index) {
    // An index out of range picks the nearest end instead of reading past the array: with four
    // names, 7 gives the last and -1 the first.
    return names[std::clamp(index, 0, int(N) - 1)];
}

int64_t millisecondsSince1970() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace

CreateWorldLayout createWorldLayout(int width, int height) {
    CreateWorldLayout l;
    // The three tabs share the width, taken as at most 400, less 28, and both tab values are
    // rounded up to even numbers. Width 320 gives d = 292, whose third of 97 becomes a tab width
    // of 98, and a first tab at 14.
    const int d = std::min(width, 400) - 28;
    l.tabWidth = ((d / 3 + 1) / 2) * 2;
    l.firstTabX = ((((width - d) / 2) + 1) / 2) * 2;
    // 308 is two buttons of 150 with a gap of 8. Width 427 leaves 119, half of which is 59.5,
    // truncated to 59, so Cancel starts at 217.
    const int c = static_cast<int>(static_cast<float>(width - 308) * 0.5f);
    l.create = {c, height - 26, 150, 20};
    l.cancel = {c + 158, height - 26, 150, 20};
    l.footerY = height - 35;
    l.content = {0, kTabBarHeight, width, height - 57};
    return l;
}

CreateWorldScreen::CreateWorldScreen(ScreenNavigator& navigator, ScreenServices& services,
                                     std::function<void(const std::string&)> onCreated)
    : Screen(navigator), services_(services), onCreated_(std::move(onCreated)) {
    // Without a language the raw key stands as the name.
    settings.name = services_.language ? services_.language->translate("selectWorld.newWorld") : "selectWorld.newWorld";
}

std::string CreateWorldScreen::tr(const std::string& key) const { return navigator.uiContext().translate(key); }

std::string CreateWorldScreen::caption(const std::string& key, const std::string& value) const {
    return formatTranslation(tr("options.generic_value"), {tr(key), value});
}

std::filesystem::path CreateWorldScreen::savesFolder() const { return savesFolderFor(services_.gameDir); }

std::string CreateWorldScreen::worldFolderName() const {
    return uniqueWorldFolder(savesFolder(), settings, tr("selectWorld.newWorld"));
}

void CreateWorldScreen::init() {
    layout_ = createWorldLayout(width, height);
    add(std::make_unique<TabBar>(width,
                                 std::vector<std::string>{tr("createWorld.tab.game.title"), tr("createWorld.tab.world.title"),
                                                          tr("createWorld.tab.more.title")},
                                 currentTab_, layout_.firstTabX, layout_.tabWidth,
                                 [this](int tab) { switchToTab(tab, true); }));
    addButton(tr("selectWorld.create"), layout_.create, [this] { create(); });
    addButton(tr("gui.cancel"), layout_.cancel, [this] { onClose(); });
    // Marks where the tab's own widgets begin. Whatever must stay through buildContent has to be
    // added before this count is taken.
    fixedWidgetCount_ = widgets.size();
    buildContent();
}

void CreateWorldScreen::clearTabWidgets() {
    nameBox = nullptr;
    gameModeCycle = difficultyCycle = commandsToggle = worldTypeCycle = mapFeaturesToggle = bonusChestToggle = nullptr;
    customizeButton = nullptr;
    customizeLockedButton = nullptr;
}

void CreateWorldScreen::buildContent() {
    // Erasing drops the old tab's widgets, so the member pointers to them dangle until
    // clearTabWidgets sets them to null, and refresh relies on null meaning that a widget is not
    // shown. When init has just taken the count, the sizes are equal and nothing is erased.
    if (widgets.size() > fixedWidgetCount_) widgets.erase(widgets.begin() + std::ptrdiff_t(fixedWidgetCount_), widgets.end());
    clearTabWidgets();
    const Rect& area = layout_.content;
    // The box is centred across the content area and sits a sixth of the spare height below its
    // top. On a 427 by 240 screen the game tab has 217 to spare across and 66 down, so the box
    // starts at x 108 and y 24 + 11 = 35.
    const int w = currentTab_ == kWorldTab ? 310 : 210;
    const int h = currentTab_ == kMoreTab ? 76 : 117;
    const Rect box{area.x + static_cast<int>(static_cast<float>(area.width - w) * 0.5f),
                   area.y + static_cast<int>(static_cast<float>(area.height - h) * 0.16666667f), w, h};
    if (currentTab_ == kGameTab) buildGameTab(box);
    else if (currentTab_ == kWorldTab) buildWorldTab(box);
    else buildMoreTab(box);
    refresh();
}

CycleButton* CreateWorldScreen::addCycle(const Rect& rect, int count, int index, std::function<std::string(int)> label,
                                         std::function<void(int)> onChange) {
    auto cycle = std::make_unique<CycleButton>(rect.x, rect.y, rect.width, rect.height, count, index, std::move(label),
                                               [this] { return navigator.isShiftDown(); });
    // The given callback runs first because refresh reads the settings it changes. One choice
    // thereby reaches the other widgets at once.
    cycle->onChange = [this, onChange = std::move(onChange)](int i) {
        if (onChange) onChange(i);
        refresh();
    };
    return add(std::move(cycle));
}

CycleButton* CreateWorldScreen::addToggle(const Rect& rect, bool value, std::function<void(bool)> onChange,
                                          const char* captionKey) {
    // Copied into a string that the label owns, since the label runs long after this call has
    // returned.
    std::string key = captionKey ? captionKey : "";
    auto label = [this, key](int index) {
        const std::string text = tr(index == 0 ? "options.on" : "options.off");
        return key.empty() ? text : caption(key, text);
    };
    // Index 0 is on and 1 is off, here and in the setChoices calls of refresh.
    return addCycle(rect, 2, value ? 0 : 1, std::move(label),
                    [onChange = std::move(onChange)](int index) { if (onChange) onChange(index == 0); });
}

void CreateWorldScreen::buildGameTab(const Rect& b) {
    const int x = b.x, y = b.y;
    addLabel(tr("selectWorld.enterName"), x + 1, y, 0xFFFFFF);
    nameBox = addEditBox(Rect{x + 1, y + 13, 208, 20}, "", 32);
    // Set before onChange is attached, so that filling the box does not call refresh while the tab
    // is half built.
    nameBox->setValue(settings.name);
    nameBox->onChange = [this](const std::string& text) {
        settings.name = text;
        refresh();
    };
    // The flag is true for the first build and after a switch to this tab, and is used up here, so
    // a rebuild for a new window size does not take the focus again.
    if (focusNameBox_) {
        setFocused(nameBox);
        focusNameBox_ = false;
    }
    gameModeCycle = addCycle(
        Rect{x, y + 41, 210, 20}, 3, settings.gameMode,
        [this](int i) { return caption("selectWorld.gameMode", tr(std::string("selectWorld.gameMode.") + nameAt(kGameModes, i))); },
        [this](int i) { settings.gameMode = i; });
    difficultyCycle = addCycle(
        Rect{x, y + 69, 210, 20}, 4, settings.effectiveDifficulty(),
        [this](int i) { return caption("options.difficulty", tr(std::string("options.difficulty.") + nameAt(kDifficulties, i))); },
        [this](int i) { settings.difficulty = i; });
    commandsToggle = addToggle(
        Rect{x, y + 97, 210, 20}, settings.effectiveAllowCommands(),
        [this](bool on) {
            settings.allowCommands = on;
            // Records that the toggle was used, which allowCommands alone cannot tell, since
            // either value may also be an untouched one.
            settings.allowCommandsSet = true;
        },
        "selectWorld.allowCommands");
}

void CreateWorldScreen::buildWorldTab(const Rect& b) {
    const int x = b.x, y = b.y;
    worldTypeCycle = addCycle(
        Rect{x, y, 150, 20}, 5, settings.worldPreset,
        [this](int i) { return caption("selectWorld.mapType", tr(std::string("generator.zuriredev.") + nameAt(kWorldTypes, i))); },
        [this](int i) { settings.worldPreset = i; });
    // Shares its rectangle with the locked button below, and refresh shows one of the two at a
    // time. This one is inactive and its callback is empty.
    customizeButton = addButton(tr("selectWorld.customizeType"), Rect{x + 160, y, 150, 20}, [] {});
    customizeButton->active = false;
    customizeLockedButton = addLockedButton(tr("selectWorld.customizeType"), Rect{x + 160, y, 150, 20});
    addLabel(tr("selectWorld.enterSeed"), x, y + 28, 0xFFFFFF);
    EditBox* seedBox = addEditBox(Rect{x, y + 41, 308, 20}, tr("selectWorld.seedInfo"), 32);
    seedBox->setValue(settings.seedText);
    // The seed stays text until create turns it into a number. No other widget depends on it, so
    // no refresh follows.
    seedBox->onChange = [this](const std::string& text) { settings.seedText = text; };
    addLabel(tr("selectWorld.mapFeatures"), x, y + 79, 0xFFFFFF);
    mapFeaturesToggle = addToggle(Rect{x + 266, y + 73, 44, 20}, settings.generateFeatures,
                                  [this](bool on) { settings.generateFeatures = on; }, nullptr);
    addLabel(tr("selectWorld.bonusItems"), x, y + 103, 0xFFFFFF);
    bonusChestToggle = addToggle(Rect{x + 266, y + 97, 44, 20}, settings.effectiveBonusChest(),
                                 [this](bool on) { settings.bonusChest = on; }, nullptr);
}

void CreateWorldScreen::buildMoreTab(const Rect& b) {
    addLockedButton(tr("selectWorld.gameRules"), Rect{b.x, b.y, 210, 20});
    addLockedButton(tr("selectWorld.experiments"), Rect{b.x, b.y + 28, 210, 20});
    addLockedButton(tr("selectWorld.dataPacks"), Rect{b.x, b.y + 56, 210, 20});
}

// Works for whichever tab is built, since the pointers of the other tabs are null. It sets the
// index of each cycle again from settings, so a callback only has to change settings and need not
// touch other widgets.
void CreateWorldScreen::refresh() {
    const NewWorldSettings& s = settings;
    const bool hardcore = s.hardcore();
    if (nameBox) nameBox->tooltip = formatTranslation(tr("selectWorld.targetFolder"), {worldFolderName()});
    if (gameModeCycle) {
        gameModeCycle->setChoices(3, s.gameMode);
        gameModeCycle->tooltip = tr(std::string("selectWorld.gameMode.") + nameAt(kGameModes, s.gameMode) + ".info");
    }
    if (difficultyCycle) {
        difficultyCycle->active = !hardcore;
        // Hardcore shows index 3, hard, on a locked button but leaves settings.difficulty alone: a
        // player who had picked easy, index 1, sees it again after leaving hardcore.
        if (hardcore) {
            difficultyCycle->setChoices(4, 3);
            difficultyCycle->tooltip = tr("options.difficulty.hard.info");
        } else {
            difficultyCycle->setChoices(4, s.difficulty);
            difficultyCycle->tooltip = tr(std::string("options.difficulty.") + nameAt(kDifficulties, s.difficulty) + ".info");
        }
    }
    if (commandsToggle) {
        commandsToggle->setChoices(2, s.effectiveAllowCommands() ? 0 : 1);
        commandsToggle->active = !hardcore;
        commandsToggle->tooltip = tr("selectWorld.allowCommands.info");
    }
    if (worldTypeCycle) {
        worldTypeCycle->setChoices(5, s.worldPreset);
        worldTypeCycle->tooltip = s.worldPreset == kWorldTypeAmplified ? tr("generator.zuriredev.amplified.info") : "";
    }
    const bool locked = s.worldPreset == kWorldTypeFlat || s.worldPreset == kWorldTypeSingleBiome;
    if (customizeLockedButton) customizeLockedButton->visible = locked;
    if (customizeButton) customizeButton->visible = !locked;
    if (mapFeaturesToggle) {
        mapFeaturesToggle->setChoices(2, s.generateFeatures ? 0 : 1);
        mapFeaturesToggle->tooltip = tr("selectWorld.mapFeatures.info");
    }
    if (bonusChestToggle) {
        bonusChestToggle->setChoices(2, s.effectiveBonusChest() ? 0 : 1);
        bonusChestToggle->active = !hardcore;
    }
}

void CreateWorldScreen::switchToTab(int tab, bool withSound) {
    // Asking for the tab already shown makes no sound and leaves an earlier pending switch
    // standing. A second valid request before the next render replaces the first.
    if (tab < kGameTab || tab > kMoreTab || tab == currentTab_) return;
    if (withSound) navigator.playClickSound();
    pendingTab_ = tab;
}

bool CreateWorldScreen::keyPressed(int key, int mods) {
    constexpr int kTab = 258;
    if (mods & keys::kControl) {
        if (key == kTab) {
            // With Shift the step is 2, which modulo 3 is one back: tab 0 leads to 2, and tab 2 to
            // 1.
            switchToTab((currentTab_ + 1 + ((mods & keys::kShift) ? 1 : 0)) % 3, true);
            return true;
        }
        if (key >= '0' && key <= '9') {
            // The character '1' is 49, so it gives (49 - 39) % 10 = 0, the game tab, and '3' gives
            // 2. The digits 4 to 9, and 0, which comes out as 9, are held to the last tab.
            switchToTab(std::min((key - 39) % 10, 2), true);
            return true;
        }
    }
    // A focused widget that takes Enter for itself keeps the key from creating the world.
    if (Screen::keyPressed(key, mods)) return true;
    if (key == keys::kEnter || key == keys::kKeypadEnter) {
        create();
        return true;
    }
    return false;
}

void CreateWorldScreen::render(GuiGraphics& g, int mouseX, int mouseY, const FrameTime& frame) {
    // Done here and not in switchToTab, because the rebuild replaces the tab bar, whose own
    // callback may be the one asking. The new tab and the focus flag are set before resize, since
    // buildContent and buildGameTab read them.
    if (pendingTab_ >= 0) {
        currentTab_ = pendingTab_;
        pendingTab_ = -1;
        focusNameBox_ = currentTab_ == kGameTab;
        resize(width, height);
    }
    navigator.uiContext().renderBackgroundBelow(g, width, height, frame.deltaTicks, kTabBarHeight);
    const float y = float(layout_.footerY);
    g.renderer.fillRect(0, y, float(width), y + 1, 0xBF000000);
    g.renderer.fillRect(0, y + 1, float(width), y + 2, 0x33FFFFFF);
    Screen::render(g, mouseX, mouseY, frame);
}

void CreateWorldScreen::create() {
    std::mt19937_64 generator(std::random_device("default")());
    const int64_t seed = seedFromText(settings.seedText, generator);
    const std::filesystem::path saves = savesFolder();
    std::string error;
    // Another program may take the probed name meanwhile: the world then gets the next free one.
    const std::optional<std::string> made =
        createNewWorld(saves, settings, tr("selectWorld.newWorld"), seed, millisecondsSince1970(), error);
    if (!made) {
        log::logMessage("could not create the world '%s': %s\n", worldFolderName().c_str(), error.c_str());
        std::fflush(stdout);
        // Told over this screen, which keeps every setting for another try.
        navigator.setScreen(problemDialog(navigator, "Could not create the world", error, tr("gui.done"), tr("gui.cancel")));
        return;
    }
    // The name really made, which can differ from the one the tooltip showed.
    const std::string& folder = *made;
    log::logMessage("created world '%s' in %s (seed %lld)\n", folder.c_str(), lossyUtf8(saves.native()).c_str(),
                    static_cast<long long>(seed));
    std::fflush(stdout);
    navigator.closeScreen();
    if (onCreated_) onCreated_(folder);
}

}  // namespace drovik
