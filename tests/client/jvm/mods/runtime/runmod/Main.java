package runmod;

import net.drovik.Events;
import net.drovik.Host;
import net.drovik.Screens;

// The mod API side: events, commands and a screen, with hostile behaviours chosen by the test.
public final class Main {
    public static int ticks;
    public static int mode;        // what the handlers do: see act
    public static int failFirst;   // the next calls that fail before act returns normally
    static long sink;

    public void onInitialize() {
        Events.onTick(() -> { ++ticks; act(); Host.chat("tick " + ticks); });
        Events.onHud(partial -> { act(); Host.drawFill(0, 0, 1, 1, 0xff00ff00); });
        Events.onLevelRender(partial -> { act(); Host.submit(new float[9], 1, 0, 0, 1f, null); });
        Events.onJoin(Main::act);
        Events.registerCommand("echo", line -> line.length());
        Events.registerCommand("boom", line -> { throw new IllegalStateException("boom"); });
        Events.registerCommand("open", line -> { Screens.show(new Shown(), "t"); return 1; });
    }

    public static void setMode(int m, int fails) { mode = m; failFirst = fails; }

    static int depth(int n) { return depth(n + 1) + 1; }

    public static void act() {
        if (failFirst > 0) {
            --failFirst;
            throw new RuntimeException("failing");
        }
        switch (mode) {
            case 1: throw new IllegalArgumentException("hostile");
            case 2: for (;;) { ++sink; }
            case 3: depth(0); break;
            case 4: try { System.exit(3); } finally { ++sink; }
            case 5: { java.util.ArrayList<long[]> all = new java.util.ArrayList<>(); for (;;) all.add(new long[100000]); }
            default: break;
        }
    }

    static final class Shown implements Screens.Screen {
        public void render(int x, int y, float partial) { Host.drawFill(x, y, x + 1, y + 1, 1); throw new RuntimeException("render"); }
        public void close() { throw new RuntimeException("close"); }
        public boolean keyPressed(int key, int scan, int modifiers) { return key == 65; }
    }
}
