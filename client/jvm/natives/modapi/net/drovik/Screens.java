package net.drovik;

/**
 * The one screen a mod may show over the game. A mod shows a Screen with show and takes it away
 * with hide (both through Host.openScreen); the client calls the static methods below while the
 * screen is open, and close when the player leaves it. Without an open screen the calls do
 * nothing and answer false.
 */
public final class Screens {
    private Screens() {}

    /** A mod's screen: override what it handles; the input methods answer whether they used the input. */
    public interface Screen {
        default void tick() {}
        default void render(int mouseX, int mouseY, float partialTick) {}
        default void close() {}
        default void resize(int width, int height) {}
        default boolean keyPressed(int key, int scanCode, int modifiers) { return false; }
        default boolean keyReleased(int key, int scanCode, int modifiers) { return false; }
        default boolean charTyped(int codePoint, int modifiers) { return false; }
        default boolean mouseClicked(double x, double y, int button, boolean doubleClick) { return false; }
        default boolean mouseReleased(double x, double y, int button) { return false; }
        default boolean mouseDragged(double x, double y, int button, double dragX, double dragY) { return false; }
        default boolean mouseScrolled(double x, double y, double scrollX, double scrollY) { return false; }
    }

    private static Screen current;

    // --- For mods ---
    /** Shows the screen (replacing one shown before, which is not closed). */
    public static void show(Screen screen, String title) {
        current = screen;
        Host.openScreen(screen != null, title);
    }

    /** Takes the screen away; its close runs. */
    public static void hide() {
        Screen screen = current;
        current = null;
        Host.openScreen(false, null);
        if (screen != null) screen.close();
    }

    public static Screen current() { return current; }

    // --- The client's calls ---
    public static void tick() { if (current != null) current.tick(); }
    public static void render(int mouseX, int mouseY, float partialTick) { if (current != null) current.render(mouseX, mouseY, partialTick); }

    public static void close() {
        Screen screen = current;
        current = null;
        if (screen != null) screen.close();
    }

    public static void resize(int width, int height) { if (current != null) current.resize(width, height); }
    public static boolean keyPressed(int key, int scanCode, int modifiers) { return current != null && current.keyPressed(key, scanCode, modifiers); }
    public static boolean keyReleased(int key, int scanCode, int modifiers) { return current != null && current.keyReleased(key, scanCode, modifiers); }
    public static boolean charTyped(int codePoint, int modifiers) { return current != null && current.charTyped(codePoint, modifiers); }
    public static boolean mouseClicked(double x, double y, int button, boolean doubleClick) { return current != null && current.mouseClicked(x, y, button, doubleClick); }
    public static boolean mouseReleased(double x, double y, int button) { return current != null && current.mouseReleased(x, y, button); }
    public static boolean mouseDragged(double x, double y, int button, double dragX, double dragY) { return current != null && current.mouseDragged(x, y, button, dragX, dragY); }
    public static boolean mouseScrolled(double x, double y, double scrollX, double scrollY) { return current != null && current.mouseScrolled(x, y, scrollX, scrollY); }
}
