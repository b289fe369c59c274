package hostmod;

import net.drovik.Events;
import net.drovik.Host;
import net.fabricmc.api.ClientModInitializer;

// The entry point: declares a key, an item and a block, and draws a HUD line every frame.
public final class Mod implements ClientModInitializer {
    @Override
    public void onInitializeClient() {
        Host.registerKey("key.hostmod.zoom", "key.categories.hostmod", 0, 90);
        Host.registerItem("hostmod:gem", 16, 0, false, "rare", 0, 0f, "");
        Host.registerBlock("hostmod:ore", 3f, 3f, 0, true, false, "stone");
        Events.onHud(partialTick -> Host.drawText("hud " + Host.playerName(), 2, 2, 0xFFFFFF, true, false, 1f));
    }
}
