#pragma once
// The world creation screen: name, game mode, difficulty and commands on the game tab; world
// type, seed, structures and bonus chest on the world tab; the locked game rules, experiments and
// data packs on the more tab. Every init rebuilds the widgets from the settings, so a resize or
// a tab switch loses nothing. Create writes the world to the saves folder, closes the screen
// and hands the new folder's name to the opener. Main thread.
#include <functional>
#include <filesystem>
#include <string>

#include "client/app/core/rect.h"
#include "client/ui/screen.h"
#include "client/world/new_world.h"

namespace drovik {

class CycleButton;
struct ScreenServices;

// The fixed rectangles of the screen for a size.
struct CreateWorldLayout {
    int firstTabX = 0;
    int tabWidth = 0;
    Rect create;
    Rect cancel;
    int footerY = 0;
    Rect content;
    bool operator==(const CreateWorldLayout&) const = default;
};
CreateWorldLayout createWorldLayout(int width, int height);

class CreateWorldScreen : public Screen {
public:
    static constexpr int kGameTab = 0, kWorldTab = 1, kMoreTab = 2;

    CreateWorldScreen(ScreenNavigator& navigator, ScreenServices& services,
                      std::function<void(const std::string&)> onCreated);

    void init() override;
    void render(GuiGraphics& g, int mouseX, int mouseY, const FrameTime& frame) override;
    // Control+Tab (with Shift backwards) and Control+digit switch tabs; then the widgets; then
    // Enter creates the world.
    bool keyPressed(int key, int mods) override;

    // A cycle button whose reverse is Shift; its change tells onChange and then refreshes.
    CycleButton* addCycle(const Rect& rect, int count, int index, std::function<std::string(int)> label,
                          std::function<void(int)> onChange);
    // An on/off cycle (index 0 on), captioned when captionKey is not null.
    CycleButton* addToggle(const Rect& rect, bool value, std::function<void(bool)> onChange, const char* captionKey);
    void buildGameTab(const Rect& box);
    void buildWorldTab(const Rect& box);
    void buildMoreTab(const Rect& box);
    // Deletes the tab's widgets and builds the current tab's.
    void buildContent();
    // Labels, choices, tooltips and activity of the tab's widgets from the settings.
    void refresh();
    // The switch happens at the next render; outside 0..2 or the current tab nothing happens.
    void switchToTab(int tab, bool withSound);
    // Writes the world; on success logs it, closes the screen and tells the opener.
    void create();
    // "<translated key>: <value>".
    std::string caption(const std::string& key, const std::string& value) const;
    // The folder Create would make now.
    std::string worldFolderName() const;
    std::filesystem::path savesFolder() const;

    NewWorldSettings settings;
    int currentTab() const { return currentTab_; }
    int pendingTab() const { return pendingTab_; }
    const CreateWorldLayout& layout() const { return layout_; }

    // The current tab's widgets (null while their tab is not shown).
    EditBox* nameBox = nullptr;
    CycleButton* gameModeCycle = nullptr;
    CycleButton* difficultyCycle = nullptr;
    CycleButton* commandsToggle = nullptr;
    CycleButton* worldTypeCycle = nullptr;
    Button* customizeButton = nullptr;
    LockedButton* customizeLockedButton = nullptr;
    CycleButton* mapFeaturesToggle = nullptr;
    CycleButton* bonusChestToggle = nullptr;

private:
    std::string tr(const std::string& key) const;
    void clearTabWidgets();

    ScreenServices& services_;
    std::function<void(const std::string&)> onCreated_;
    CreateWorldLayout layout_;
    int currentTab_ = kGameTab;
    int pendingTab_ = -1;
    size_t fixedWidgetCount_ = 0;
    bool focusNameBox_ = true;
};

}  // namespace drovik
