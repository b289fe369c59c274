#pragma once
// The singleplayer world list: a search box, the worlds of the saves folder (scanned on a thread
// of its own, a loading row until the first scan ends), and the buttons to open, create and
// delete worlds (Edit and Re-create only say they are not there yet). Opening is a request the
// main loop carries out; a world made by another program is opened only as a generated world
// of the same seed, after a question. A finished scan that finds no world gives way to the world
// creation screen; one that cannot read the saves folder says why in the list instead, and one
// that broke off after some worlds says so below them. A world that cannot be deleted is told
// in a dialog. Main thread, except the scan.
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "client/app/core/rect.h"
#include "client/ui/screen.h"
#include "client/world/world_list.h"

namespace drovik {

struct ScreenServices;

struct SelectWorldLayout {
    Rect title, search, list, select, create, edit, remove, recreate, back;
    bool operator==(const SelectWorldLayout&) const = default;
};
// For a screen of W x H whose translated title is T pixels wide.
SelectWorldLayout selectWorldLayout(int W, int H, int T);

// An empty query matches; else the ASCII-lowered query in the lowered display name or folder
// name.
bool matchesWorldFilter(const LevelSummary& summary, const std::string& query);

class SelectWorldScreen : public Screen {
public:
    using ScanResult = WorldScan;
    // How scans start: startWorldScan unless a test put another in.
    using ScanStarter = std::function<std::future<ScanResult>(std::filesystem::path)>;
    static ScanStarter& scanStarter();

    SelectWorldScreen(ScreenNavigator& navigator, ScreenServices& services);
    // Waits for a pending scan.
    ~SelectWorldScreen() override;

    void init() override;
    void render(GuiGraphics& g, int mouseX, int mouseY, const FrameTime& frame) override;

    void startScan();
    // Takes a finished scan's result (every frame).
    void pollScan();
    // Rebuilds the rows from the summaries that pass the search, keeping the selection.
    void fillEntries();
    void updateButtons();
    void joinSelected();
    void deleteSelected();
    void openCreateWorld();
    std::filesystem::path savesFolder() const;

    bool scanDone() const { return scanDone_; }
    // Why the last scan could not read the saves folder; empty when it could.
    const std::string& scanError() const { return scanError_; }
    // Why the last scan's listing broke off after the worlds it shows; empty when it read the
    // whole folder.
    const std::string& scanBrokeOff() const { return scanBrokeOff_; }
    bool scanPending() const { return scan_.valid(); }
    // Until the frame that took the scan's result: its rows are not there yet.
    bool workingInBackground() const override { return scanPending(); }
    const std::vector<std::shared_ptr<const LevelSummary>>& shown() const { return shown_; }
    const std::string& searchText() const { return searchText_; }

    ScrollList* list = nullptr;
    EditBox* searchBox = nullptr;
    Button* selectButton = nullptr;
    Button* editButton = nullptr;
    Button* deleteButton = nullptr;
    Button* recreateButton = nullptr;

private:
    std::string tr(const std::string& key) const;
    // The selected row's summary, or null.
    const LevelSummary* selectedSummary() const;
    void openWorld(const LevelSummary& summary);
    // The "Could not open the world" dialog over the list.
    void showOpenProblem(std::string reason);
    // A few lines in the problem colour below the rows: the title, then the reason wrapped.
    void addProblemLines(std::string title, std::string reason);

    ScreenServices& services_;
    std::future<ScanResult> scan_;
    std::vector<std::shared_ptr<const LevelSummary>> summaries_;
    bool scanDone_ = false;
    std::string scanError_;
    std::string scanBrokeOff_;
    std::vector<std::shared_ptr<const LevelSummary>> shown_;
    std::string searchText_;
    std::string selectAfterScan_;
};

}  // namespace drovik
