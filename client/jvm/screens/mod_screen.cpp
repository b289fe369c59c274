/*
 * Forwards frames and input to services.modHost while the host reports an open screen, and leaves
 * the navigator once it no longer does. The input handlers share one shape: ask active(), forward
 * the event, then ask closedByMod(), because the forwarded call can itself end the mod's screen.
 * Presses, scrolling and characters reach the base Screen only when the mod does not take them,
 * while mouse releases and moves reach it either way. The last mouse position is shared by render
 * and the mouse handlers, so that a move can be turned into a distance.
 */
#include "client/jvm/screens/mod_screen.h"

#include "client/app/core/log.h"
#include "client/jvm/host/mod_host.h"
#include "client/jvm/screens/mod_painter.h"
#include "client/ui/gui_graphics.h"
#include "client/ui/screen_services.h"

namespace drovik {

namespace {
constexpr int kEscape = 256;
}  // namespace

ModScreen::ModScreen(ScreenNavigator& navigator_, ScreenServices& services_, const ResourceManager* resources_)
    : Screen(navigator_), services(services_), resources(resources_) {}

bool ModScreen::active() const { return services.modHost && services.modHost->hasOpenScreen(); }

// Asks the host afresh instead of reusing an earlier active() result, which the forwarded call may
// have made stale. A null host counts as closed.
bool ModScreen::closedByMod() const { return !services.modHost || !services.modHost->hasOpenScreen(); }

void ModScreen::render(GuiGraphics& g, int mouseX, int mouseY, const FrameTime& frame) {
    // The return matters as much as the pop: below this point the host is dereferenced without
    // another null check.
    if (!active()) {
        log::logMessage("[mod_screen] render: popping (hasActiveScreen=%d)\n", 0);
        navigator.closeScreen();
        return;
    }
    lastMouseX = mouseX;
    lastMouseY = mouseY;
    navigator.uiContext().renderBackground(g, width, height, frame.deltaTicks);
    jvm::ModHost& host = *services.modHost;
    // The tick comes before the draw commands are fetched, so they show the state after it. It
    // runs once per rendered frame.
    host.screenTick();
    const std::vector<jvm::DrawCommand> commands = host.screenRender(mouseX, mouseY, float(frame.timeMs));
    jvm::GuiCanvas canvas(g, resources, nullptr);
    jvm::paintDrawCommands(commands, canvas, jvm::PaintRules{800, false});
    // The base class draws last, so its own widgets land on top of the mod's drawing.
    Screen::render(g, mouseX, mouseY, frame);
}

bool ModScreen::mouseClicked(double x, double y, int button) {
    lastMouseX = x;
    lastMouseY = y;
    if (active()) {
        if (services.modHost->screenMouseClicked(x, y, button, false)) {
            if (closedByMod()) navigator.closeScreen();
            return true;
        }
    }
    return Screen::mouseClicked(x, y, button);
}

void ModScreen::mouseReleased(double x, double y, int button) {
    lastMouseX = x;
    lastMouseY = y;
    if (active()) {
        services.modHost->screenMouseReleased(x, y, button);
        if (closedByMod()) navigator.closeScreen();
    }
    Screen::mouseReleased(x, y, button);
}

void ModScreen::mouseMoved(double x, double y) {
    // Read before the fields are overwritten, or the distance would be zero. Moving from (10, 20)
    // to (13, 18) sends 3 and -2.
    const double previousX = lastMouseX, previousY = lastMouseY;
    lastMouseX = x;
    lastMouseY = y;
    if (active()) {
        services.modHost->screenMouseDragged(x, y, 0, x - previousX, y - previousY);
        if (closedByMod()) navigator.closeScreen();
    }
    Screen::mouseMoved(x, y);
}

bool ModScreen::mouseScrolled(double x, double y, double delta) {
    if (active() && services.modHost->screenMouseScrolled(x, y, 0.0, delta)) {
        if (closedByMod()) navigator.closeScreen();
        return true;
    }
    return Screen::mouseScrolled(x, y, delta);
}

bool ModScreen::keyPressed(int key, int mods) {
    log::logMessage("[mod_screen] keyPressed: key=%d mods=%d\n", key, mods);
    // The mod is asked first, so a mod that takes Escape keeps its screen; only an Escape it
    // leaves alone reaches onClose below.
    if (active() && services.modHost->screenKeyPressed(key, 0, mods)) {
        if (closedByMod()) {
            log::logMessage("[mod_screen] screenKeyPressed closed screen -> popping\n");
            navigator.closeScreen();
        }
        return true;
    }
    if (key == kEscape) {
        onClose();
        return true;
    }
    return Screen::keyPressed(key, mods);
}

void ModScreen::keyReleased(int key, int mods) {
    if (!active()) return;
    services.modHost->screenKeyReleased(key, 0, mods);
    if (closedByMod()) {
        log::logMessage("[mod_screen] screenKeyReleased closed screen -> popping\n");
        navigator.closeScreen();
    }
}

void ModScreen::charTyped(char32_t codePoint) {
    if (active() && services.modHost->screenCharTyped(int32_t(codePoint), 0)) {
        if (closedByMod()) {
            log::logMessage("[mod_screen] screenCharTyped closed screen -> popping\n");
            navigator.closeScreen();
        }
        return;
    }
    Screen::charTyped(codePoint);
}

void ModScreen::onClose() {
    log::logMessage("[mod_screen] onClose\n");
    // Told without asking active() first; only a missing host is skipped. The navigator then
    // closes this screen in either case.
    if (services.modHost) services.modHost->screenClose();
    navigator.closeScreen();
}

void ModScreen::init() {
    log::logMessage("[mod_screen] init (width=%d, height=%d)\n", width, height);
    // Gives the mod the same width and height this screen uses for its background.
    if (active()) services.modHost->screenResize(width, height);
}

}  // namespace drovik
