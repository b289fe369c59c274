/*
 * Lists the saved worlds and lets the player search, open, create or delete them. A scan started
 * by the constructor runs apart from the drawing; render polls it, and its result becomes
 * summaries_, which fillEntries filters into shown_ and the list rows. Row i of the list stands
 * for shown_[i], and the selection, the buttons and the actions all rest on that match. Creating a
 * world, or closing the delete question, starts a new scan, and the old rows stay until it is
 * done.
 */
#include "client/screens/select_world_screen.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <utility>

#include "client/app/core/log.h"
#include "client/app/core/text.h"
#include "client/app/core/translation_format.h"
#include "client/resources/language.h"
#include "client/screens/confirm_screen.h"
#include "client/screens/create_world_screen.h"
#include "client/screens/world_list_rows.h"
#include "client/ui/edit_box.h"
#include "client/ui/font.h"
#include "client/ui/text_layout.h"
#include "client/ui/screen_services.h"
#include "client/ui/scroll_list.h"
#include "client/ui/widget.h"
#include "client/world/level_info.h"
#include "client/world/new_world.h"

namespace drovik {

namespace {

// The row that tells why the saves folder could not be read.
constexpr uint32_t kProblemColour = 0xFFFF5555;
constexpr size_t kMaxReasonLines = 3;

// Asked both for the state of the buttons and on joining, so the two agree on which normal worlds
// may be opened.
bool openable(const LevelSummary& s) { return !s.locked && !s.oldFormat && s.mainSeries; }

std::string asciiLower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

void logPlaceholder(const char* what) {
    log::logMessage("'%s' pressed (not implemented yet)\n", what);
    std::fflush(stdout);
}

// A folder whose name is not UTF-8 shows a lossy name, which may name another folder.
bool nameIsExact(const LevelSummary& s) { return s.folder.filename().native() == s.folderName; }

}  // namespace

// Both button rows span 308 around the centre: two of 150 with a gap of 8, and four of 71 with
// gaps of 8, 79 a step. With W 427, a is 59, the upper buttons start at 59 and 217, the lower at
// 59, 138, 217 and 296, and both rows end at 367. The list runs from y 49 to H - 60. T is the
// width of the title text.
SelectWorldLayout selectWorldLayout(int W, int H, int T) {
    const int a = (W - 308) / 2;
    SelectWorldLayout l;
    l.title = {(W - 200) / 2 + (200 - T) / 2, 8, T, 9};
    l.search = {(W - 200) / 2, 21, 200, 20};
    l.list = {0, 49, W, H - 109};
    l.select = {a, H - 52, 150, 20};
    l.create = {a + 158, H - 52, 150, 20};
    l.edit = {a, H - 28, 71, 20};
    l.remove = {a + 79, H - 28, 71, 20};
    l.recreate = {a + 158, H - 28, 71, 20};
    l.back = {a + 237, H - 28, 71, 20};
    return l;
}

// Matches a part of either the shown name or the folder name. Only ASCII letters ignore case;
// other bytes must be equal.
bool matchesWorldFilter(const LevelSummary& summary, const std::string& query) {
    if (query.empty()) return true;
    const std::string q = asciiLower(query);
    return asciiLower(summary.displayName()).find(q) != std::string::npos ||
           asciiLower(summary.folderName).find(q) != std::string::npos;
}

// Returned by reference so that a caller can put in another starter; it has to do so before a
// screen is constructed, because the constructor scans at once.
SelectWorldScreen::ScanStarter& SelectWorldScreen::scanStarter() {
    static ScanStarter starter = [](std::filesystem::path saves) { return startWorldScan(std::move(saves)); };
    return starter;
}

// The scan belongs to construction, not to init, so rebuilding the widgets does not read the
// folder again.
SelectWorldScreen::SelectWorldScreen(ScreenNavigator& navigator, ScreenServices& services)
    : Screen(navigator), services_(services) {
    startScan();
}

SelectWorldScreen::~SelectWorldScreen() {
    // Waits for a running scan before the screen goes. Waiting on a future without a state is
    // undefined, and the future has none once pollScan has taken the result.
    if (scan_.valid()) scan_.wait();
}

std::string SelectWorldScreen::tr(const std::string& key) const {
    return services_.language ? services_.language->translate(key) : key;
}

std::filesystem::path SelectWorldScreen::savesFolder() const { return savesFolderFor(services_.gameDir); }

void SelectWorldScreen::init() {
    UiContext& ui = navigator.uiContext();
    const std::string title = ui.translate("selectWorld.title");
    const SelectWorldLayout l = selectWorldLayout(width, height, ui.font().width(title));
    addLabel(title, l.title.x, 8, 0xFFFFFFFF);
    searchBox = addEditBox(l.search, ui.translate("gui.selectWorld.search"), 32);
    // Set before onChange is attached: restoring the text must not call fillEntries while the new
    // list and buttons are not made yet.
    searchBox->setValue(searchText_);
    searchBox->onChange = [this](const std::string& text) {
        searchText_ = text;
        fillEntries();
    };
    list = add(std::make_unique<ScrollList>(l.list.x, l.list.y, l.list.width, l.list.height, 36, 270, 0, false, true));
    list->onSelect = [this](int) { updateButtons(); };
    list->onActivate = [this](int) { joinSelected(); };
    selectButton = addButton(ui.translate("selectWorld.select"), l.select, [this] { joinSelected(); });
    addButton(ui.translate("selectWorld.create"), l.create, [this] { openCreateWorld(); });
    editButton = addButton(ui.translate("selectWorld.edit"), l.edit, [] { logPlaceholder("edit world"); });
    deleteButton = addButton(ui.translate("selectWorld.delete"), l.remove, [this] { deleteSelected(); });
    recreateButton = addButton(ui.translate("selectWorld.recreate"), l.recreate, [] { logPlaceholder("re-create world"); });
    addButton(ui.translate("gui.back"), l.back, [this] { onClose(); });
    // Only after all buttons exist, since it ends in updateButtons, which checks selectButton
    // alone and then writes to the other three as well.
    fillEntries();
    setFocused(searchBox);
}

void SelectWorldScreen::render(GuiGraphics& g, int mouseX, int mouseY, const FrameTime& frame) {
    pollScan();
    navigator.uiContext().renderBackground(g, width, height, frame.deltaTicks);
    Screen::render(g, mouseX, mouseY, frame);
}

void SelectWorldScreen::startScan() { scan_ = scanStarter()(savesFolder()); }

// Takes a finished scan over without holding up the frame: a wait of zero seconds only asks for
// the state. get() empties the future, so later frames return at the first test until another scan
// starts. The starter must supply a future that runs by itself, as a deferred one never reports
// ready.
void SelectWorldScreen::pollScan() {
    if (!scan_.valid() || scan_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return;
    std::optional<ScanResult> result;
    try {
        result = scan_.get();
    } catch (const std::exception& failure) {
        // The folder could not be read (or the scan failed on its thread): the list says why,
        // and no creation screen takes its place as though there were no worlds.
        log::logMessage("could not read the saves folder %s: %s\n", lossyUtf8(savesFolder().native()).c_str(),
                        failure.what());
        // Never left empty, because fillEntries takes an empty scanError_ to mean that the scan
        // succeeded.
        scanError_ = *failure.what() ? failure.what() : "the scan failed";
        result.reset();
    }
    scanDone_ = true;
    summaries_.clear();
    if (result) {
        scanError_.clear();
        scanBrokeOff_ = std::move(result->brokeOff);
        for (LevelSummary& s : result->worlds) summaries_.push_back(std::make_shared<const LevelSummary>(std::move(s)));
        // A listing that broke off before any world is no sign that there are none.
        if (summaries_.empty() && scanBrokeOff_.empty()) {
            navigator.closeScreen();
            ScreenServices& services = services_;
            // The callback holds the services and not this screen, which has just been closed and
            // may be gone when a world is created.
            navigator.setScreen(std::make_unique<CreateWorldScreen>(navigator, services, [&services](const std::string& name) {
                if (services.openWorld) services.openWorld(name);
            }));
            return;
        }
    } else {
        scanBrokeOff_.clear();
    }
    fillEntries();
    // After fillEntries, which reads it; the name then counts for this one scan and does not
    // override later selections.
    selectAfterScan_.clear();
}

// Null when nothing is selected and also for rows beyond shown_, which are the problem and loading
// rows, so callers need only one test.
const LevelSummary* SelectWorldScreen::selectedSummary() const {
    if (!list || list->selected < 0 || size_t(list->selected) >= shown_.size()) return nullptr;
    return shown_[size_t(list->selected)].get();
}

// Rebuilds the rows from summaries_ after a scan or a change of the search text, and carries the
// selection over. World rows must come first and in the order of shown_, so the problem and
// loading rows are added after them. Before init there is no list, and a call does nothing.
void SelectWorldScreen::fillEntries() {
    if (!list) return;
    // The selection by the folder itself: a lossy name may be shared by two folders.
    const LevelSummary* before = selectedSummary();
    // A copy of the path, not the pointer: after a new scan summaries_ has already been replaced,
    // so shown_ may hold the last reference to the old summary, and clearing it would leave the
    // pointer dangling.
    const std::optional<std::filesystem::path> remembered =
        before ? std::optional<std::filesystem::path>(before->folder) : std::nullopt;
    list->clear();
    shown_.clear();
    if (scanDone_) {
        static const Language kNoLanguage;
        const Language& language = services_.language ? *services_.language : kNoLanguage;
        for (const std::shared_ptr<const LevelSummary>& summary : summaries_) {
            if (!matchesWorldFilter(*summary, searchText_)) continue;
            const int index = int(shown_.size());
            shown_.push_back(summary);
            // The row opens itself: selected by its index, not by a name another row may share.
            list->addEntry(std::make_unique<WorldEntry>(summary, language, [this, index](const std::string&) {
                list->select(index, false);
                joinSelected();
            }));
            list->clampScroll();
        }
    }
    if (!shown_.empty()) {
        for (size_t i = 0; remembered && i < shown_.size(); ++i)
            if (shown_[i]->folder == *remembered) list->selected = int(i);
        // Runs second so that a world just created wins over the remembered selection. It goes by
        // folder name, since a name is all that the creation screen hands back.
        for (size_t i = 0; !selectAfterScan_.empty() && i < shown_.size(); ++i)
            if (shown_[i]->folderName == selectAfterScan_) list->selected = int(i);
    }
    if (scanDone_ && !scanError_.empty()) addProblemLines("Could not read the saves folder", scanError_);
    // Below the worlds found before the listing broke off, whatever the search shows.
    if (scanDone_ && scanError_.empty() && !scanBrokeOff_.empty())
        addProblemLines("Not every world could be listed",
                        "The saves folder could not be read to its end: " + scanBrokeOff_);
    // Only before the first result: scanDone_ is not reset by a later scan, so a rescan shows the
    // old worlds instead of this row.
    if (!scanDone_) {
        list->addEntry(std::make_unique<LoadingEntry>(tr("selectWorld.loading_list"), width));
        list->clampScroll();
    }
    updateButtons();
}

// Adds the title and at most three wrapped lines of the reason as one entry; a reason that wraps
// to five lines loses the last two. The wrap width is kept at 1 or more for a very narrow row.
void SelectWorldScreen::addProblemLines(std::string title, std::string reason) {
    if (!reason.empty() && reason[0] >= 'a' && reason[0] <= 'z') reason[0] = char(reason[0] - 'a' + 'A');
    std::vector<std::string> lines{std::move(title)};
    for (std::string& line : wrapText(font(), reason, std::max(list->requestedRowWidth - 10, 1)))
        lines.push_back(std::move(line));
    if (lines.size() > kMaxReasonLines + 1) lines.resize(kMaxReasonLines + 1);
    list->addLines(std::move(lines), kProblemColour);
    list->clampScroll();
}

// Sets the buttons from the selection. Without a world all four are off; with one, Delete is on
// even when the world cannot be opened. A summary of another kind than Normal can be selected and
// deleted but not edited or re-created, and an openable world that needs an upgrade can be played
// but not edited or re-created until then.
void SelectWorldScreen::updateButtons() {
    if (!selectButton) return;
    const LevelSummary* s = selectedSummary();
    if (!s) {
        selectButton->label = tr("selectWorld.select");
        selectButton->active = editButton->active = deleteButton->active = recreateButton->active = false;
        return;
    }
    selectButton->label = tr(s->joinLabel());
    deleteButton->active = true;
    if (s->kind != LevelSummaryKind::Normal) {
        selectButton->active = true;
        editButton->active = recreateButton->active = false;
    } else if (openable(*s)) {
        selectButton->active = true;
        editButton->active = recreateButton->active = !s->needsUpgrade;
    } else {
        selectButton->active = editButton->active = recreateButton->active = false;
    }
}

// Repeats the conditions of the select button, because activating a row comes here without passing
// the button. The checks go from the summary to the disk: level.dat is read only for a world that
// may be opened and whose name is exact.
void SelectWorldScreen::joinSelected() {
    const LevelSummary* s = selectedSummary();
    if (!s) return;
    if (s->kind == LevelSummaryKind::Normal && !openable(*s)) return;
    if (!services_.openWorld) return;
    const std::string folder = s->folderName;
    // openWorld receives only the name, so a lossy one could open a different folder.
    if (!nameIsExact(*s)) {
        log::logMessage("cannot open world '%s': its folder name is not UTF-8\n", folder.c_str());
        showOpenProblem("The folder name of '" + folder + "' is not UTF-8: rename the folder to open the world.");
        return;
    }
    const std::optional<LevelInfo> info = readLevelInfo(s->folder);
    if (!info) {
        log::logMessage("cannot open world '%s': level.dat cannot be read\n", folder.c_str());
        showOpenProblem("The level.dat of '" + folder + "' cannot be read.");
        return;
    }
    // A world with client data opens at once; for any other the player first has to agree to a
    // generated world in its place.
    if (info->hasClientData) {
        services_.openWorld(folder);
        return;
    }
    navigator.setScreen(std::make_unique<ConfirmScreen>(
        navigator, "This world was made by Zuriredev",
        "Drovik cannot read its blocks yet. It can open a generated world with the same seed instead; nothing in the "
        "world's folder is changed, and changes you make are not saved.",
        "Play generated world", tr("gui.cancel"), [this, folder](bool yes) {
            if (yes && services_.openWorld) services_.openWorld(folder);
        }));
}

void SelectWorldScreen::showOpenProblem(std::string reason) {
    navigator.setScreen(problemDialog(navigator, "Could not open the world", std::move(reason), tr("gui.done"), tr("gui.cancel")));
}

// Asks first and deletes in the callback. Name and path are copied into it, because the summary
// may be replaced while the question is open. The path decides what is deleted, and the name
// serves the messages only, as a lossy name might belong to another folder. The callback uses this
// screen, so the screen must still exist when the question is answered.
void SelectWorldScreen::deleteSelected() {
    const LevelSummary* s = selectedSummary();
    if (!s) return;
    const std::string folder = s->folderName;
    const std::filesystem::path path = s->folder;
    navigator.setScreen(std::make_unique<ConfirmScreen>(
        navigator, tr("selectWorld.deleteQuestion"), formatTranslation(tr("selectWorld.deleteWarning"), {s->displayName()}),
        tr("selectWorld.deleteButton"), tr("gui.cancel"), [this, folder, path](bool yes) {
            std::string reason;
            // On failure, reason is filled by the call; the one for a world open elsewhere gets
            // advice instead of the bare text. Answering no skips the deletion but still scans
            // again.
            if (yes && !deleteWorldFolder(path, reason)) {
                log::logMessage("could not delete world '%s': %s\n", folder.c_str(), reason.c_str());
                std::string told = reason == kWorldOpenElsewhere
                                       ? "'" + folder + "' is open in another program: close it there to delete the world."
                                       : "'" + folder + "' could not be deleted: " + reason + ".";
                navigator.setScreen(
                    problemDialog(navigator, "Could not delete the world", std::move(told), tr("gui.done"), tr("gui.cancel")));
            }
            // Whatever was removed of a world that could not go is listed as it is now.
            startScan();
        }));
}

// The name is stored before the scan starts, so that the result finds it and selects the new
// world. The scan is started before the world opens, and its result is taken when this screen is
// next drawn.
void SelectWorldScreen::openCreateWorld() {
    navigator.setScreen(std::make_unique<CreateWorldScreen>(navigator, services_, [this](const std::string& name) {
        selectAfterScan_ = name;
        startScan();
        if (services_.openWorld) services_.openWorld(name);
    }));
}

}  // namespace drovik
