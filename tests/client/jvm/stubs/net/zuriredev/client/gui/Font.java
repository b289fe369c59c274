package net.zuriredev.client.gui;

import net.zuriredev.network.chat.Component;

public class Font {
    public int width(String text) { throw new UnsupportedOperationException(); }
    public int width(Component text) { throw new UnsupportedOperationException(); }
}
