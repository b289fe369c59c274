#pragma once
// The game's screen for a screen a mod opened: it draws the mod's draw commands over the menu
// background and hands keys, characters, clicks, drags and scrolling to the mod through the mod
// host, popping itself once the mod has closed its screen (noticed at the next input or frame),
// on Escape the mod does not take, or when it is closed. The game goes on under it.
#include "client/ui/screen.h"

namespace drovik {

class ResourceManager;
struct ScreenServices;

class ModScreen final : public Screen {
public:
    // `resources`: where the mods' textures are looked for (null: none are drawn).
    ModScreen(ScreenNavigator& navigator, ScreenServices& services, const ResourceManager* resources = nullptr);

    void render(GuiGraphics& g, int mouseX, int mouseY, const FrameTime& frame) override;
    bool mouseClicked(double x, double y, int button) override;
    void mouseReleased(double x, double y, int button) override;
    void mouseMoved(double x, double y) override;
    bool mouseScrolled(double x, double y, double delta) override;
    bool keyPressed(int key, int mods) override;
    void keyReleased(int key, int mods) override;
    void charTyped(char32_t codePoint) override;
    bool keepsPlayerTicking() const override { return true; }
    void onClose() override;
    void init() override;

    ScreenServices& services;
    const ResourceManager* resources;
    double lastMouseX = 0;
    double lastMouseY = 0;

private:
    // The host while a mod has a screen open; null otherwise.
    bool active() const;
    // After a forwarded call: the mod closed its screen, so this one goes.
    bool closedByMod() const;
};

}  // namespace drovik
