package kithud;

import net.drovik.Events;
import net.drovik.Host;

// A HUD of every kind of draw command: a fill, a gradient, text, a demo sprite, the kit mod's
// texture from its jar, a texture that does not exist, and the kit mod's item.
public final class HudMod {
    public void onInitializeClient() {
        Events.onHud(partial -> {
            Host.drawFill(10, 10, 30, 20, 0xFFFF0000);
            Host.drawGradient(40, 10, 60, 30, 0xFF0000FF, 0xFF00FF00);
            Host.drawText("HUD", 10, 40, 0xFFFFFF00, false, false, 1f);
            Host.drawSprite("zuriredev:hud/food_full", 80, 10, 98, 28, -1);
            Host.drawTexture("kitmod:textures/item/ruby.png", 110, 10, 126, 26, 0, 0, 16, 16, 16, 16, -1);
            Host.drawTexture("kithud:textures/missing.png", 130, 10, 146, 26, 0, 0, 16, 16, 16, 16, -1);
            Host.drawItem("kitmod:ruby", 150, 10);
        });
    }
}
