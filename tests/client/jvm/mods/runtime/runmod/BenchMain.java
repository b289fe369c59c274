package runmod;

import java.util.HashMap;
import net.drovik.Events;
import net.drovik.Host;

// A typical mod for the tick benchmark: a tick updating a 100-entry map, a HUD of 200 draw
// commands, a level render of 50 shapes.
public final class BenchMain {
    static final HashMap<Integer, Integer> counts = new HashMap<>();
    static int tick;

    public void onInitialize() {
        Events.onTick(() -> {
            ++tick;
            for (int i = 0; i < 100; ++i) counts.put(i, counts.getOrDefault(i, 0) + tick);
        });
        Events.onHud(partial -> {
            double[] w = Host.window();
            for (int i = 0; i < 200; ++i) Host.drawFill(i, 0, i + 1, (float) w[1], 0xff000000 | i);
        });
        float[] line = new float[18];
        Events.onLevelRender(partial -> {
            for (int i = 0; i < 50; ++i) {
                line[0] = i;
                Host.submit(line, 2, 0, 1, 1f, null);
            }
        });
    }
}
