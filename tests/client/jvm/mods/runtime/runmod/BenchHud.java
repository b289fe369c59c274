package runmod;

import net.drovik.Events;
import net.drovik.Host;

// The HUD mod inside the draw limits for the painter's benchmark: 16 texts of 1 MiB a frame, one a
// line down the screen, centred on its middle.
public final class BenchHud {
    public void onInitialize() {
        String mib = "a".repeat(1 << 20);
        Events.onHud(partial -> {
            for (int i = 0; i < 16; ++i) Host.drawText(mib, 213, 4 + 12 * i, 0xFFFFFFFF, false, true, 1f);
        });
    }
}
