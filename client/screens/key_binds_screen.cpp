/*
 * Lists the key bindings under category headings and lets the player rebind, reset one or reset
 * all. The state that ties it together is waitingIndex: a row's key button sets it through the
 * shared row context, and the next mouse press or usable key reaches the screen first, is stored
 * in that binding and sets it back to -1. Rows keep no copy of a binding; they read the live
 * options each time they are drawn or clicked, so any change shows in the next frame.
 */
#include "client/screens/key_binds_screen.h"

#include <utility>
#include <vector>

#include "client/app/core/game_options.h"
#include "client/app/core/key_bindings.h"
#include "client/app/core/key_names.h"
#include "client/app/core/translation_format.h"
#include "client/resources/language.h"
#include "client/ui/font.h"
#include "client/ui/gui_graphics.h"
#include "client/ui/gui_renderer.h"
#include "client/ui/screen_services.h"

namespace drovik {
namespace {

bool insideButton(const Widget& w, double x, double y) { return w.contains(x, y); }

std::string translated(const ScreenServices& services, const std::string& key) {
    return services.language ? services.language->translate(key) : key;
}

}  // namespace

void CategoryEntry::render(GuiGraphics& g, const Rect& row, int, int, const EntryState&) {
    const int w = g.font.width(text, true);
    // Centred on the stored width, not on the row: with width 400 and a text 60 wide, 200 - 34 + 4
    // puts it at 170, so it ends at 230.
    g.drawString(text, float(width / 2 - (w + 8) / 2 + 4), float(row.y + 5), 0xFFFFFFFF, true, true, true);
}

// Both buttons start at 0, 0 and get their real place from refresh(), which has to run before they
// are drawn or tested for a hit.
KeyEntry::KeyEntry(size_t bindingIndex, std::shared_ptr<KeyRowContext> context, std::string label, std::string resetLabel)
    : Entry(20),
      bindingIndex(bindingIndex),
      context(std::move(context)),
      label(std::move(label)),
      resetButton(std::move(resetLabel), 0, 0, 50, 20),
      keyButton(0, 0, 75, 20) {}

// Places the buttons for this row and rebuilds their state from the live bindings; the result
// tells whether another binding conflicts. With no options, or an index past the end, the buttons
// are still placed but keep their earlier content.
bool KeyEntry::refresh(const Rect& row) {
    resetButton.x = row.x + 288;
    resetButton.y = row.y;
    keyButton.x = row.x + 208;
    keyButton.y = row.y;
    GameOptions* options = context->services.options;
    if (!options || bindingIndex >= options->keyBindings.size()) return false;
    KeyBindings& keys = options->keyBindings;
    resetButton.active = !keys.isDefault(bindingIndex);
    const std::vector<size_t> conflicts = keys.conflicts(bindingIndex);
    // The screen's idle value of -1 equals no binding index, so no row shows as waiting then.
    const bool waiting = context->currentWaiting && context->currentWaiting() == int(bindingIndex);
    // Stands in when the services have no language, so the reference below is always bound to an
    // object that lives on.
    static const Language kNoLanguage;
    const Language& language = context->services.language ? *context->services.language : kNoLanguage;
    // The runs are appended below, so without clearing them the caption would grow with each
    // frame.
    keyButton.runs.clear();
    for (const KeyLabelSpan& span : keyLabelSpans(keyDisplayName(keys[bindingIndex], language), !conflicts.empty(), waiting))
        keyButton.runs.push_back({span.text, span.rgb, span.underline});
    // Emptied before the early return, so a solved conflict does not leave its tooltip behind.
    keyButton.tooltip.clear();
    if (conflicts.empty()) return false;
    std::string names;
    for (size_t i = 0; i < conflicts.size(); ++i) {
        // The comma comes before each name but the first, so conflicts A and B read "A,B".
        if (i) names += ",";
        names += language.translate(keyBindingAt(conflicts[i]).name);
    }
    keyButton.tooltip = formatTranslation(language.translate("controls.keybinds.duplicateKeybinds"), {names});
    return true;
}

void KeyEntry::render(GuiGraphics& g, const Rect& row, int mouseX, int mouseY, const EntryState&) {
    const bool conflict = refresh(row);
    g.drawString(label, float(row.x + 2), float(row.y + 6), 0xFFFFFFFF, true, false, false);
    resetButton.renderWidget(g, mouseX, mouseY);
    keyButton.renderWidget(g, mouseX, mouseY);
    // The conflict mark is a yellow bar 3 wide and 17 high, from row.x + 202 to row.x + 205, just
    // left of the key button.
    if (conflict) g.renderer.fillRect(float(keyButton.x - 6), float(row.y + 1), float(keyButton.x - 3), float(row.y + 18), 0xFFFFFF00);
}

int KeyEntry::mouseClicked(const Rect& row, double x, double y, int button) {
    if (button != 0) return 0;
    // Scrolling may have moved the row since it was last drawn, so the buttons are placed again
    // before the hit tests.
    refresh(row);
    if (insideButton(keyButton, x, y)) {
        // The click that starts a capture is not bound itself: the screen tested waitingIndex
        // before passing the click on to this row.
        if (context->startCapture) context->startCapture(int(bindingIndex));
        return kTaken | kClickSound;
    }
    GameOptions* options = context->services.options;
    // A binding already at its default lets the click through as not taken, in step with the
    // inactive button.
    if (insideButton(resetButton, x, y) && options && bindingIndex < options->keyBindings.size() &&
        !options->keyBindings.isDefault(bindingIndex)) {
        options->keyBindings.resetToDefault(bindingIndex);
        return kTaken | kClickSound;
    }
    return 0;
}

KeyBindsScreen::KeyBindsScreen(ScreenNavigator& navigator, ScreenServices& services) : Screen(navigator), services(services) {}

void KeyBindsScreen::init() {
    UiContext& ui = navigator.uiContext();
    const std::string title = ui.translate("controls.keybinds.title");
    addLabel(title, (width - font().width(title)) / 2, 12, 0xFFFFFF);
    list = addScrollList(0, 33, width, height - 66, 20, 340, 0, false, false);
    // One context serves all the rows. Its callbacks capture this, so the rows must not be used
    // after the screen is gone.
    auto context = std::make_shared<KeyRowContext>(services);
    context->currentWaiting = [this] { return waitingIndex; };
    context->startCapture = [this](int index) { waitingIndex = index; };
    const std::vector<size_t> order = filterKeyBindings([&ui](const std::string& key) { return ui.translate(key); });
    const std::string reset = translated(services, "controls.reset");
    bool first = true;
    int previousCategory = 0;
    std::string previousText;
    for (size_t index : order) {
        const KeyBindingDef& def = keyBindingAt(index);
        // A null categoryText becomes an empty string, since building a std::string from a null
        // pointer is undefined.
        const std::string text = def.categoryText ? def.categoryText : "";
        // A heading is added wherever the category or its text differs from the previous
        // binding's, so the order must keep a category's bindings together or its heading repeats.
        // The first flag is needed because the starting category 0 could match the first
        // binding's.
        if (first || def.category != previousCategory || text != previousText) {
            // Mod bindings share one category number and are told apart by their text, which
            // serves as the translation key here.
            const std::string heading = ui.translate(def.category == kModKeyBindingCategory ? text : keyCategoryName(def.category));
            list->addEntry(std::make_unique<CategoryEntry>(heading, width));
        }
        first = false;
        previousCategory = def.category;
        previousText = text;
        // The row gets the binding's index in the options, not its place in the list, which
        // headings and the filter's order shift.
        list->addEntry(std::make_unique<KeyEntry>(index, context, translated(services, def.name), reset));
    }
    resetAllButton = addButton(ui.translate("controls.resetAll"), {(width - 308) / 2, height - 27, 150, 20}, [this] {
        if (services.options) services.options->keyBindings.resetAll();
    });
    addButton(ui.translate("gui.done"), {(width - 308) / 2 + 158, height - 27, 150, 20}, [this] { onClose(); });
    refreshResetAll();
}

void KeyBindsScreen::refreshResetAll() {
    if (resetAllButton) resetAllButton->active = services.options && services.options->keyBindings.anyChanged();
}

void KeyBindsScreen::render(GuiGraphics& g, int mouseX, int mouseY, const FrameTime& frame) {
    refreshResetAll();
    navigator.uiContext().renderBackground(g, width, height, frame.deltaTicks);
    Screen::render(g, mouseX, mouseY, frame);
}

bool KeyBindsScreen::mouseClicked(double x, double y, int button) {
    // While a capture runs, any mouse button anywhere is bound and the click goes no further, so a
    // click on Done binds that button instead of closing the screen.
    if (waitingIndex >= 0) {
        if (services.options && size_t(waitingIndex) < services.options->keyBindings.size())
            services.options->keyBindings.set(size_t(waitingIndex), InputKey::mouse(button));
        // The capture ends even when there were no options to write to, so the screen cannot get
        // stuck waiting.
        waitingIndex = -1;
        return true;
    }
    // The reset-all button's state follows the bindings before a click can reach it.
    refreshResetAll();
    return Screen::mouseClicked(x, y, button);
}

bool KeyBindsScreen::keyPressed(int key, int mods) {
    if (waitingIndex < 0) return Screen::keyPressed(key, mods);
    // Escape (256) is let through by its code, without a name test, because during a capture it
    // means unbind.
    if (key != 256 && !keyHasName(key)) return true;  // no name: still capturing
    // waitingIndex is at least 0 here, so the cast to size_t cannot wrap; the size test covers an
    // index past the end.
    if (services.options && size_t(waitingIndex) < services.options->keyBindings.size())
        services.options->keyBindings.set(size_t(waitingIndex), key == 256 ? InputKey::unbound() : InputKey::keyboard(key));
    waitingIndex = -1;
    return true;
}

}  // namespace drovik
