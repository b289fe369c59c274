/*
 * Two address forms that check what is typed on every change and report through a result function.
 * The edit form works on its own copy of the server entry: typed texts are kept beside it so that
 * they survive a new init, and they enter the entry only when Done succeeds, while the pack choice
 * is written to it directly. The join form has no such copy and keeps its text in the options.
 * Both close themselves first and call the result function afterwards, so their members are still
 * read once the navigator has been told to close.
 */
#include "client/screens/manage_server_screen.h"

#include <utility>

#include "client/app/core/game_options.h"
#include "client/app/core/translation_format.h"
#include "client/net/server_address.h"
#include "client/ui/edit_box.h"
#include "client/ui/font.h"
#include "client/ui/gui_graphics.h"
#include "client/ui/screen_services.h"
#include "client/ui/value_widgets.h"
#include "client/ui/widget.h"

namespace drovik {

namespace {

bool parses(const std::string& text) { return parseServerAddress(text).has_value(); }

void drawCentredTitle(Screen& screen, GuiGraphics& g, const std::string& text, int y) {
    const int w = screen.navigator.uiContext().font().width(text);
    g.drawString(text, float(screen.width / 2 - w / 2), float(y), 0xFFFFFFFF, true);
}

}  // namespace

// The texts are read from the member entry_, not from the parameter, which has been moved from by
// then. This works because entry_ is declared before them in the class, and members are
// initialised in that order.
ManageServerScreen::ManageServerScreen(ScreenNavigator& navigator, ScreenServices& services, std::string titleKey,
                                       ServerEntry entry, std::function<void(bool, const ServerEntry&)> result)
    : Screen(navigator),
      services_(services),
      titleKey_(std::move(titleKey)),
      entry_(std::move(entry)),
      result_(std::move(result)),
      nameText_(entry_.name),
      addressText_(entry_.ip) {}

void ManageServerScreen::init() {
    UiContext& ui = navigator.uiContext();
    const int x = width / 2 - 100;
    const int quarter = height / 4;
    // A new init must not leave the address handler a button from the previous one; the handler
    // skips the button while this is null.
    doneButton_ = nullptr;

    nameBox_ = addEditBox({x, 66, 200, 20}, ui.translate("selectServer.defaultName"), 32);
    // Filled from the typed text rather than from the entry, so an unfinished edit is still there
    // after a new init.
    nameBox_->setValue(nameText_);
    nameBox_->onChange = [this](const std::string& text) { nameText_ = text; };

    addressBox_ = addEditBox({x, 106, 200, 20}, "", 128);
    addressBox_->setValue(addressText_);
    addressBox_->onChange = [this](const std::string& text) {
        addressText_ = text;
        if (doneButton_) doneButton_->active = parses(text);
    };

    // The order has to match the values of ResourcePackPolicy, since the index is cast to and from
    // it. Being static, the array is still there when the caption function runs after init has
    // returned.
    static const char* const kChoices[] = {"manageServer.resourcePack.enabled", "manageServer.resourcePack.disabled",
                                           "manageServer.resourcePack.prompt"};
    // At height 240 the quarter is 60, which puts this button at y 132, Done at 174 and Cancel at
    // 198.
    packButton_ = add(std::make_unique<CycleButton>(
        x, quarter + 72, 200, 20, 3, int(entry_.resourcePacks),
        [this](int i) {
            UiContext& context = navigator.uiContext();
            return formatTranslation(context.translate("options.generic_value"),
                                     {context.translate("manageServer.resourcePack"), context.translate(kChoices[i])});
        },
        [this] { return navigator.isShiftDown(); }));
    packButton_->onChange = [this](int i) { entry_.resourcePacks = ResourcePackPolicy(i); };

    doneButton_ = addButton(ui.translate("gui.done"), {x, quarter + 114, 200, 20}, [this] { finish(true); });
    // The handler runs only on later changes, so the starting text needs its own check.
    doneButton_->active = parses(addressText_);
    addButton(ui.translate("gui.cancel"), {x, quarter + 138, 200, 20}, [this] { finish(false); });
    setFocused(nameBox_);
}

void ManageServerScreen::onClose() { finish(false); }

// The result function is called for Cancel too, with false. The entry then has its old name and
// address, but a pack choice that was already changed is in it.
void ManageServerScreen::finish(bool ok) {
    if (ok) {
        // Leaves the screen open and reports nothing.
        if (!parses(addressText_)) return;
        // An empty name is stored as the default name in the language current at this moment.
        entry_.name = nameText_.empty() ? navigator.uiContext().translate("selectServer.defaultName") : nameText_;
        entry_.ip = addressText_;
    }
    navigator.closeScreen();
    if (result_) result_(ok, entry_);
}

void ManageServerScreen::render(GuiGraphics& g, int mouseX, int mouseY, const FrameTime& frame) {
    UiContext& ui = navigator.uiContext();
    ui.renderBackground(g, width, height, frame.deltaTicks);
    drawCentredTitle(*this, g, ui.translate(titleKey_), 17);
    g.drawString(ui.translate("manageServer.enterName"), float(width / 2 - 99), 53, 0xFFA0A0A0, true);
    g.drawString(ui.translate("manageServer.enterIp"), float(width / 2 - 99), 94, 0xFFA0A0A0, true);
    Screen::render(g, mouseX, mouseY, frame);
}

DirectJoinScreen::DirectJoinScreen(ScreenNavigator& navigator, ScreenServices& services,
                                   std::function<void(const std::string&)> result)
    : Screen(navigator), services_(services), result_(std::move(result)) {}

// The text comes back from the options after a new init; without options the box starts empty.
void DirectJoinScreen::init() {
    UiContext& ui = navigator.uiContext();
    const int x = width / 2 - 100;
    joinButton_ = nullptr;
    addressBox_ = addEditBox({x, 116, 200, 20}, "", 128);
    if (services_.options) addressBox_->setValue(services_.options->lastServer);
    addressBox_->onChange = [this](const std::string& text) {
        // Written on every change, whether or not the text parses, so Cancel keeps it as well.
        if (services_.options) services_.options->lastServer = text;
        if (joinButton_) joinButton_->active = parses(text);
    };
    joinButton_ = addButton(ui.translate("selectServer.select"), {x, height / 4 + 108, 200, 20}, [this] { join(); });
    joinButton_->active = parses(addressBox_->value());
    addButton(ui.translate("gui.cancel"), {x, height / 4 + 132, 200, 20}, [this] { onClose(); });
    setFocused(addressBox_);
}

// The one place that calls the result function: cancelling reports nothing.
void DirectJoinScreen::join() {
    if (!addressBox_) return;
    // Copied before closing, so the result function does not depend on the box.
    const std::string text = addressBox_->value();
    if (!parses(text)) return;
    navigator.closeScreen();
    if (result_) result_(text);
}

// Enter is taken only while the address box has the focus and Join is active; otherwise, for
// instance with the focus on Cancel, the key goes to the base screen.
bool DirectJoinScreen::keyPressed(int key, int mods) {
    if ((key == keys::kEnter || key == keys::kKeypadEnter) && joinButton_ && joinButton_->active && addressBox_ &&
        addressBox_->focused) {
        join();
        return true;
    }
    return Screen::keyPressed(key, mods);
}

void DirectJoinScreen::render(GuiGraphics& g, int mouseX, int mouseY, const FrameTime& frame) {
    UiContext& ui = navigator.uiContext();
    ui.renderBackground(g, width, height, frame.deltaTicks);
    drawCentredTitle(*this, g, ui.translate("selectServer.direct"), 20);
    g.drawString(ui.translate("manageServer.enterIp"), float(width / 2 - 99), 100, 0xFFA0A0A0, true);
    Screen::render(g, mouseX, mouseY, frame);
}

}  // namespace drovik
