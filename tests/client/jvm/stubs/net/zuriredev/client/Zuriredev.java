package net.zuriredev.client;

import net.zuriredev.client.gui.Font;
import net.zuriredev.client.player.LocalPlayer;

public class Zuriredev {
    public LocalPlayer player;
    public Font font;
    public static Zuriredev getInstance() { throw new UnsupportedOperationException(); }
    public Window getWindow() { throw new UnsupportedOperationException(); }

    public static class Window {
        public int getGuiScaledWidth() { throw new UnsupportedOperationException(); }
        public int getGuiScaledHeight() { throw new UnsupportedOperationException(); }
    }
}
