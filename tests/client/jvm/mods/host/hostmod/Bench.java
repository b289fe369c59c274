package hostmod;

import net.drovik.Host;
import net.zuriredev.client.gui.Font;
import net.zuriredev.client.gui.GuiGraphics;

// Drawing passes for the benchmark.
public final class Bench {
    public static int empty(int n) {
        int sum = 0;
        for (int i = 0; i < n; ++i) sum += i;
        return sum;
    }
    public static void fills(GuiGraphics g, int n) {
        for (int i = 0; i < n; ++i) g.fill(i, 0, i + 1, 1, 0xFF00FF00);
    }
    public static void strings(GuiGraphics g, Font font, int n) {
        for (int i = 0; i < n; ++i) g.drawString(font, "score", i, 0, 0xFFFFFF);
    }
    public static void hostFills(int n) {
        for (int i = 0; i < n; ++i) Host.drawFill(i, 0, i + 1, 1, 0xFF00FF00);
    }
    public static void shapes(int n, int vertices) {
        float[] v = new float[vertices * 9];
        for (int i = 0; i < n; ++i) Host.submit(v, vertices, 1, 0, 1f, null);
    }
}
