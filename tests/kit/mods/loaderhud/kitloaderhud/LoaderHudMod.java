package kitloaderhud;

import net.fabricmc.api.ClientModInitializer;
import net.fabricmc.fabric.api.client.event.lifecycle.v1.ClientTickEvents;
import net.fabricmc.fabric.api.client.rendering.v1.HudRenderCallback;
import org.slf4j.Logger;
import org.slf4j.LoggerFactory;

// A mod written against the loader's interfaces only: a HUD callback that fills a cyan rectangle
// and a client-tick listener that logs its first tick.
public final class LoaderHudMod implements ClientModInitializer {
    static final Logger LOGGER = LoggerFactory.getLogger("kitloaderhud");
    static int ticks;

    @Override
    public void onInitializeClient() {
        HudRenderCallback.EVENT.register((graphics, tracker) -> graphics.fill(300, 20, 320, 30, 0xFF00FFFF));
        ClientTickEvents.END_CLIENT_TICK.register(client -> {
            if (++ticks == 1) LOGGER.info("kitloaderhud: first tick");
        });
    }
}
