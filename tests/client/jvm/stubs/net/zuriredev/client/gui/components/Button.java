package net.zuriredev.client.gui.components;

import net.zuriredev.network.chat.Component;

public class Button {
    public interface OnPress {
        void onPress(Button button);
    }

    public static Builder builder(Component message, OnPress onPress) { throw new UnsupportedOperationException(); }

    public static class Builder {
        public Builder bounds(int x, int y, int width, int height) { throw new UnsupportedOperationException(); }
        public Builder pos(int x, int y) { throw new UnsupportedOperationException(); }
        public Builder size(int width, int height) { throw new UnsupportedOperationException(); }
        public Button build() { throw new UnsupportedOperationException(); }
    }
}
