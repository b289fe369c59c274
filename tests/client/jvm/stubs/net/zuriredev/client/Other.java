package net.zuriredev.client;

public class Other {
    public static Other getInstance() { throw new UnsupportedOperationException(); }
}
