#pragma once
// The language list: the selectable languages of the services, narrowed by a search over their
// names and regions; a click selects a row, a double click, Enter or Done applies it. Applying a
// new code stores it in the options and asks the client for a resource reload; the Font button
// puts the font settings in this screen's place. Main thread.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "client/app/core/rect.h"
#include "client/resources/language.h"
#include "client/ui/screen.h"
#include "client/ui/scroll_list.h"

namespace drovik {

struct ScreenServices;

struct LanguageScreenLayout {
    int titleX = 0, titleY = 0, titleWidth = 0, titleHeight = 9;
    Rect search;
    Rect list;
    Rect font;
    Rect done;
    int warningX = 0, warningY = 0;
};
LanguageScreenLayout languageScreenLayout(int width, int height, int titleWidth, int warningWidth);

// An empty search matches; otherwise the ASCII-lowered search inside the lowered name or region
// (the code is not searched).
bool languageMatchesSearch(const LanguageInfo& info, const std::string& search);
// name + " (" + region + ")", as the list shows a language.
std::string languageDisplayName(const LanguageInfo& info);

// One row: the language's display text centred on the screen; a second click within 250 ms
// chooses it.
class LanguageEntry : public ScrollList::Entry {
public:
    LanguageEntry(std::string code, std::string text, int screenWidth, std::function<void(const std::string&)> choose,
                  const std::function<int64_t()>& clock);
    void render(GuiGraphics& g, const Rect& rowRect, int mouseX, int mouseY, const EntryState& state) override;
    int mouseClicked(const Rect& rowRect, double x, double y, int button) override;

    std::string code;
    std::string text;
    int screenWidth;

private:
    std::function<void(const std::string&)> choose_;
    const std::function<int64_t()>& clock_;
    int64_t lastClick_ = 0;
    bool clickedOnce_ = false;
};

class LanguageSelectScreen : public Screen {
public:
    LanguageSelectScreen(ScreenNavigator& navigator, ScreenServices& services);

    void init() override;
    void render(GuiGraphics& g, int mouseX, int mouseY, const FrameTime& frame) override;

    void applyFilter(bool scroll);
    void fillEntries(bool scroll);
    // Stores the chosen language when it is a new one (and asks for a reload), then closes.
    void applySelection();
    // The first shown language with the chosen code, or null.
    const LanguageInfo* selectedLanguage() const;

    const std::vector<const LanguageInfo*>& filtered() const { return filtered_; }
    const std::string& chosenCode() const { return chosen_; }
    ScrollList* list() const { return list_; }
    // Nanoseconds of the steady clock, for the rows' double clicks (tests give their own).
    std::function<int64_t()> clock;

private:
    void chooseRow(const std::string& code);

    ScreenServices& services_;
    std::vector<const LanguageInfo*> filtered_;
    std::string search_;
    std::string chosen_;
    ScrollList* list_ = nullptr;
};

}  // namespace drovik
