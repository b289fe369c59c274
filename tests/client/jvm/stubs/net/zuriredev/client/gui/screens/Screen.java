package net.zuriredev.client.gui.screens;

public class Screen {
    protected <T> T addRenderableWidget(T widget) { throw new UnsupportedOperationException(); }
}
