package net.drovik;

/**
 * The game, as a mod sees it: a snapshot of its state, text, the log and chat, the mod's screen,
 * keys, content, drawing and images. Every method is answered by the client; none throws for a
 * null text, which reads as empty.
 */
public final class Host {
    private Host() {}

    // --- The game's state ---
    public static native String gameDir();
    public static native String modsDir();
    /** One entry per mod jar found: its id, version and name joined by NUL characters. */
    public static native String[] loadedMods();
    /** Level 0 debug, 1 info, 2 warn, 3 error (others clamped). */
    public static native void log(int level, String text);
    public static native String translate(String key);
    public static native int textWidth(String text);
    /** x, y, z, yaw, pitch, eye height, health, food, flags. */
    public static native double[] player();
    /** GUI width and height, window width and height, GUI scale, mouse x and y, ticks. */
    public static native double[] window();
    /** x, y, z, yaw, pitch, field of view. */
    public static native double[] camera();
    public static native String dimension();
    public static native String worldName();
    public static native int worldKind();
    public static native String playerName();
    public static native String playerUuid();
    public static native String blockAt(int x, int y, int z);
    public static native int blockFlags(int x, int y, int z);

    // --- Keys, chat and screens ---
    /** Whether the key (a GLFW key code) is held; it answers also while the player types. */
    public static native boolean keyDown(int key);
    public static native void chat(String text);
    public static native void overlay(String text);
    public static native void sendChat(String text);
    public static native void sendCommand(String command);
    public static native void openScreen(boolean open, String title);
    public static native boolean consumeClick(String name);
    public static native boolean isDown(String name);

    // --- Content ---
    /** type 1: keyCode is a mouse button. */
    public static native void registerKey(String name, String category, int type, int keyCode);
    public static native void registerItem(String id, int maxStackSize, int durability, boolean fireResistant, String rarity,
                                           int nutrition, float saturation, String blockId);
    public static native void registerBlock(String id, float hardness, float resistance, int lightLevel, boolean requiresTool,
                                            boolean noOcclusion, String sound);
    public static native void registered(String kind, String id, String className);
    public static native void creativeTab(String tab, String itemId);

    // --- Drawing, in GUI pixels ---
    public static native void drawFill(float x0, float y0, float x1, float y1, int color);
    public static native void drawGradient(float x0, float y0, float x1, float y1, int top, int bottom);
    public static native void drawText(String text, float x, float y, int color, boolean shadow, boolean centered, float scale);
    public static native void drawTexture(String texture, float x0, float y0, float x1, float y1, float u, float v,
                                          float regionWidth, float regionHeight, int textureWidth, int textureHeight, int color);
    public static native void drawSprite(String sprite, float x0, float y0, float x1, float y1, int color);
    public static native void drawItem(String itemId, float x, float y);
    public static native void scissor(boolean on, float x0, float y0, float x1, float y1);
    /** Nine floats a vertex; mode 0 lines, 2 quads, else triangles; flags bit 0 depth-tested, bit 4 a line strip. */
    public static native void submit(float[] vertices, int count, int mode, int flags, float lineWidth, String tag);

    // --- Images ---
    /** Width and height, or null when the bytes are no image. */
    public static native int[] decodeImageSize(byte[] file);
    /** Pixels as alpha << 24 | blue << 16 | green << 8 | red, rows from the top. */
    public static native void decodeImage(byte[] file, int[] pixels);
}
