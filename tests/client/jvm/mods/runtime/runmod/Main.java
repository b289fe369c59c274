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
        Events.registerCommand("act", line -> { act(); return 2; });
        Events.registerCommand("denied", line -> {
            int caught = 0;
            try { new java.net.Socket("127.0.0.1", 1).close(); } catch (SecurityException | java.io.IOException e) { caught += 1; }
            try { Runtime.getRuntime().exec("true"); } catch (SecurityException | java.io.IOException e) { caught += 2; }
            try { new ProcessBuilder("true").start(); } catch (SecurityException | java.io.IOException e) { caught += 4; }
            try { new Thread(() -> {}).start(); } catch (SecurityException e) { caught += 8; }
            return caught;
        });
        Events.registerCommand("arrays", line -> {
            int[] heights = net.zuriredev.util.Samples.heights();
            float[][] grid = net.zuriredev.util.Samples.grid();
            String[] names = net.zuriredev.util.Samples.names();
            int answer = heights.length + grid.length + names.length;
            try { answer += heights[0]; } catch (ArrayIndexOutOfBoundsException e) { answer += 1; }
            try { answer += grid[0].length; } catch (ArrayIndexOutOfBoundsException e) { answer += 2; }
            try { answer += names[0].length(); } catch (ArrayIndexOutOfBoundsException e) { answer += 4; }
            return answer;
        });
        Events.registerCommand("acting", line -> { Screens.show(new Acting(), "a"); return 1; });
    }

    public static void setMode(int m, int fails) { mode = m; failFirst = fails; }

    static int depth(int n) { return depth(n + 1) + 1; }

    // Bound by the test to a body that raises a host error (a C++ exception, not a Java one).
    static native void hostError();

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
            case 6: hostError(); break;
            case 7: { String line = "x".repeat(16384); for (int i = 0; i < 200; ++i) Host.chat(line); break; }
            default: break;
        }
    }

    // A screen whose every call acts.
    static final class Acting implements Screens.Screen {
        public void tick() { act(); }
        public void render(int x, int y, float partial) { act(); }
        public void close() { act(); }
        public boolean keyPressed(int key, int scan, int modifiers) { act(); return true; }
    }

    static final class Shown implements Screens.Screen {
        public void render(int x, int y, float partial) { Host.drawFill(x, y, x + 1, y + 1, 1); throw new RuntimeException("render"); }
        public void close() { throw new RuntimeException("close"); }
        public boolean keyPressed(int key, int scan, int modifiers) { return key == 65; }
    }
}
