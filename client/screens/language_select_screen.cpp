/*
 * Lists the languages, narrows them by a search text and applies the picked one. The state that
 * outlives the widgets is the search text and the chosen code: init builds new widgets from both,
 * and each change of the search refills the list through applyFilter. The filtered languages and
 * the list rows are filled together in one order, so a row index is also an index into the
 * filtered languages. A click only changes the chosen code. A double click, the list's activation
 * and Done all end in applySelection, which looks the code up among the shown rows and closes the
 * screen.
 */
#include "client/screens/language_select_screen.h"

#include <chrono>
#include <memory>
#include <utility>

#include "client/app/core/game_options.h"
#include "client/app/core/text.h"
#include "client/app/core/translation_format.h"
#include "client/screens/font_settings_screen.h"
#include "client/ui/edit_box.h"
#include "client/ui/font.h"
#include "client/ui/gui_graphics.h"
#include "client/ui/screen_services.h"
#include "client/ui/widget.h"

namespace drovik {

namespace {

constexpr int kLanguageRowHeight = 18;
// Two clicks on one row at most this far apart are a double click.
constexpr int64_t kDoubleClickNs = 249999999;

int64_t steadyNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

// The two bottom buttons span 308 pixels (150 + 8 + 150), and the warning is centred over them. At
// 320 by 240 the left edge is 6, the search starts at x 60, the list covers y 36 to 187, the
// warning sits at 195 and the buttons at 212. A warning wider than 308 gets a negative offset and
// so stays centred.
LanguageScreenLayout languageScreenLayout(int width, int height, int titleWidth, int warningWidth) {
    const int l = (width - 308) / 2;
    LanguageScreenLayout layout;
    layout.titleX = (width - 200) / 2 + (200 - titleWidth) / 2;
    layout.titleY = 4;
    layout.titleWidth = titleWidth;
    layout.search = {(width - 200) / 2, 17, 200, 15};
    layout.list = {0, 36, width, height - 89};
    layout.font = {l, height - 28, 150, 20};
    layout.done = {l + 158, height - 28, 150, 20};
    layout.warningX = l + (308 - warningWidth) / 2;
    layout.warningY = height - 45;
    return layout;
}

bool languageMatchesSearch(const LanguageInfo& info, const std::string& search) {
    if (search.empty()) return true;
    const std::string lowered = toLower(search);
    return toLower(info.name).find(lowered) != std::string::npos || toLower(info.region).find(lowered) != std::string::npos;
}

std::string languageDisplayName(const LanguageInfo& info) { return info.name + " (" + info.region + ")"; }

// The clock is kept by reference and read at each click, so a clock set on the screen after the
// rows were made still takes effect; the function object has to outlive the row.
LanguageEntry::LanguageEntry(std::string code, std::string text, int screenWidth,
                             std::function<void(const std::string&)> choose, const std::function<int64_t()>& clock)
    : Entry(kLanguageRowHeight),
      code(std::move(code)),
      text(std::move(text)),
      screenWidth(screenWidth),
      choose_(std::move(choose)),
      clock_(clock) {}

void LanguageEntry::render(GuiGraphics& g, const Rect& rowRect, int, int, const EntryState&) {
    g.drawString(text, float(screenWidth / 2 - g.font.width(text) / 2), float(rowRect.y + 5), 0xFFFFFFFF, true);
}

// Neither the position nor the mouse button is looked at, so two clicks with different buttons
// also pair up.
int LanguageEntry::mouseClicked(const Rect&, double, double, int) {
    const int64_t now = clock_ ? clock_() : steadyNanoseconds();
    // The limit is inclusive: a gap of 249999999 ns is a double click, one of 250000000 ns starts
    // a new pair.
    if (clickedOnce_ && now - lastClick_ <= kDoubleClickNs) {
        // Cleared first, so that a third quick click counts as a first one again. The choice
        // closes the screen, so no member of the row is used after it.
        clickedOnce_ = false;
        choose_(code);
        return kTaken;
    }
    lastClick_ = now;
    clickedOnce_ = true;
    return 0;
}

LanguageSelectScreen::LanguageSelectScreen(ScreenNavigator& navigator, ScreenServices& services)
    : Screen(navigator), services_(services), chosen_(services.options ? services.options->lang : std::string()) {}

void LanguageSelectScreen::init() {
    UiContext& ui = navigator.uiContext();
    const std::string title = ui.translate("options.language.title");
    const std::string warning = formatTranslation(ui.translate("options.languageAccuracyWarning"), {});
    const LanguageScreenLayout l = languageScreenLayout(width, height, ui.font().width(title), ui.font().width(warning));
    addLabel(title, l.titleX, l.titleY, 0xFFFFFF);
    EditBox* search = addEditBox(l.search, ui.translate("gui.language.search"), 32);
    // The saved text goes in before the handler is attached, so restoring it in a new init cannot
    // clear the chosen code.
    search->setValue(search_);
    search->onChange = [this](const std::string& text) {
        search_ = text;
        // Typing drops the choice, so Done straight after a search closes the screen without
        // changing the language.
        chosen_.clear();
        applyFilter(false);
    };
    list_ = addScrollList(l.list.x, l.list.y, l.list.width, l.list.height, kLanguageRowHeight, 270, 0, false, true);
    // An index outside the filtered languages, such as -1, leaves no language chosen.
    list_->onSelect = [this](int index) {
        chosen_ = index >= 0 && size_t(index) < filtered_.size() ? filtered_[size_t(index)]->code : std::string();
    };
    list_->onActivate = [this](int) { applySelection(); };
    addLabel(warning, l.warningX, l.warningY, 0xBABABA);
    addButton(ui.translate("options.font"), l.font, [this] {
        navigator.closeScreen();
        navigator.setScreen(std::make_unique<FontSettingsScreen>(navigator, services_));
    });
    addButton(ui.translate("gui.done"), l.done, [this] { applySelection(); });
    // Needs the list made above; here the list scrolls to the chosen language, while a refill from
    // typing leaves the scroll position to the clamping.
    applyFilter(true);
    setFocused(search);
}

void LanguageSelectScreen::render(GuiGraphics& g, int mouseX, int mouseY, const FrameTime& frame) {
    navigator.uiContext().renderBackground(g, width, height, frame.deltaTicks);
    Screen::render(g, mouseX, mouseY, frame);
}

void LanguageSelectScreen::applyFilter(bool scroll) {
    if (!list_) return;
    list_->clear();
    filtered_.clear();
    fillEntries(scroll);
}

// Expects the list and the filtered languages to be empty, as applyFilter leaves them.
void LanguageSelectScreen::fillEntries(bool scroll) {
    for (const LanguageInfo& info : services_.languages) {
        if (!languageMatchesSearch(info, search_)) continue;
        // Points into the services' languages, so that container must not change while these
        // pointers are in use.
        filtered_.push_back(&info);
        list_->addEntry(std::make_unique<LanguageEntry>(
            info.code, languageDisplayName(info), width, [this](const std::string& code) { chooseRow(code); }, clock));
        list_->clampScroll();
    }
    if (filtered_.empty()) {
        list_->selected = -1;
        return;
    }
    int index = -1;
    for (size_t i = 0; i < filtered_.size(); ++i)
        if (filtered_[i]->code == chosen_) index = int(i);
    list_->selected = index;
    // Puts the middle of the chosen row at the middle of the list: row 20 in a list 151 high gives
    // 20 * 18 + 9 - 75 = 294.
    if (index >= 0 && scroll) list_->setScroll(double(index * kLanguageRowHeight + 9 - list_->height / 2));
}

// The code belongs to the clicked row, so it is copied into the chosen code before applySelection
// closes the screen.
void LanguageSelectScreen::chooseRow(const std::string& code) {
    chosen_ = code;
    for (size_t i = 0; i < filtered_.size(); ++i)
        if (filtered_[i]->code == code) list_->selected = int(i);
    applySelection();
}

const LanguageInfo* LanguageSelectScreen::selectedLanguage() const {
    for (const LanguageInfo* info : filtered_)
        if (info->code == chosen_) return info;
    return nullptr;
}

void LanguageSelectScreen::applySelection() {
    const LanguageInfo* info = selectedLanguage();
    // With no shown row chosen, or the current language chosen again, nothing is stored and no
    // reload is asked for.
    if (info && services_.options && info->code != services_.options->lang) {
        // Stored before the reload is requested, so that the reload can already find the new code
        // in the options.
        services_.options->lang = info->code;
        if (services_.applyResourcePacks) services_.applyResourcePacks();
    }
    navigator.closeScreen();
}

}  // namespace drovik
