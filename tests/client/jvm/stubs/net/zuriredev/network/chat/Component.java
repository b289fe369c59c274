package net.zuriredev.network.chat;

public interface Component {
    static MutableComponent literal(String text) { throw new UnsupportedOperationException(); }
    static MutableComponent translatable(String key) { throw new UnsupportedOperationException(); }
    static MutableComponent translatable(String key, Object... args) { throw new UnsupportedOperationException(); }
    static Component nullToEmpty(String text) { throw new UnsupportedOperationException(); }
    static MutableComponent translatableEscape(String key, Object... args) { throw new UnsupportedOperationException(); }
    static MutableComponent empty() { throw new UnsupportedOperationException(); }
    String getString();
}
