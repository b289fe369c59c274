package net.zuriredev.client;

import net.zuriredev.resources.Identifier;

public class KeyMapping {
    public KeyMapping(String name, int key, Category category) {}
    public KeyMapping(String name, int key, String category) {}
    public boolean consumeClick() { throw new UnsupportedOperationException(); }
    public boolean isDown() { throw new UnsupportedOperationException(); }

    public static final class Category {
        public static Category register(Identifier id) { throw new UnsupportedOperationException(); }
        public static Category register(String id) { throw new UnsupportedOperationException(); }
    }
}
