package hostmod;

import net.drovik.Host;

// The mod API's Host natives, one case each.
public final class Api {
    public static void logs() {
        Host.log(-5, "low");
        Host.log(9, "high");
        Host.log(2, "w\nx");
    }
    public static String widths() { return Host.textWidth("") + "|" + Host.textWidth("abc") + "|" + Host.textWidth("\u00e9") + "|" + Host.textWidth(null); }
    public static String texts() {
        return "[" + Host.translate(null) + "]" + Host.translate("k") + "|" + Host.blockAt(1, 2, 3) + "|" + Host.blockFlags(1, 2, 3)
                + "|" + Host.dimension() + "|" + Host.worldKind() + "|" + Host.keyDown(32) + "|" + Host.isDown("x");
    }
    public static double[] player() { return Host.player(); }
    public static double[] window() { return Host.window(); }
    public static double[] camera() { return Host.camera(); }
    public static String[] mods() { return Host.loadedMods(); }

    public static void chat(int lines) {
        for (int i = 0; i < lines; ++i) Host.chat("c" + i);
        for (int i = 0; i < 21; ++i) Host.overlay("o" + i);
        Host.sendChat("ignored");
        Host.sendCommand("ignored");
    }
    public static void drawing() {
        Host.drawText("t", 1, 2, 0, true, false, 1f);
        Host.drawText("u", 1, 2, 0x80123456, false, true, 2f);
        Host.drawFill(1, 2, 3, 4, 0);
        Host.drawGradient(1, 2, 3, 4, 5, 6);
        Host.drawTexture("m:t.png", 1, 2, 3, 4, 5, 6, 7, 8, 64, 32, 9);
        Host.drawSprite("m:s", 1, 2, 3, 4, 10);
        Host.drawItem("m:gem", 5, 6);
        Host.scissor(true, 1, 2, 3, 4);
        Host.scissor(false, 1, 2, 3, 4);
    }
    public static void fills(int times) {
        for (int i = 0; i < times; ++i) Host.drawFill(i, 0, 1, 1, i);
    }
    public static void shapes() {
        Host.submit(new float[20], 5, 2, 1, 1f, null);
        Host.submit(new float[20], 0, 0, 0, 1f, "tag");
        Host.submit(null, 5, 0, 0, 1f, null);
        Host.submit(new float[9], -1, 0, 0, 1f, null);
    }
    public static void manyShapes(int times, int floats) {
        float[] v = new float[floats];
        for (int i = 0; i < times; ++i) Host.submit(v, floats / 9, 1, 0, 1f, null);
    }
    public static void screens() {
        Host.openScreen(true, null);
        Host.consumeClick("never");
    }
    public static boolean click(String name) { return Host.consumeClick(name); }
    public static void bigTexts(String text, int times) {
        for (int i = 0; i < times; ++i) Host.drawText(text, 0, 0, -1, false, false, 1f);
    }
    public static String big(int length) { return "x".repeat(length); }
    public static boolean fs() { return net.drovik.Fs.exists("x"); }
}
