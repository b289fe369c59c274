package runmod;

import net.fabricmc.api.ClientModInitializer;
import net.fabricmc.fabric.api.client.rendering.v1.HudRenderCallback;

// A loader-style HUD for the tick benchmark: 200 fills through the GUI object.
public final class BenchLoader implements ClientModInitializer {
    @Override
    public void onInitializeClient() {
        HudRenderCallback.EVENT.register((graphics, tracker) -> {
            for (int i = 0; i < 200; ++i) graphics.fill(i, 0, i + 1, 10, 0xff000000 | i);
        });
    }
}
