package net.zuriredev.core;

public class BlockPos {
    public int getX() { throw new UnsupportedOperationException(); }
    public int getY() { throw new UnsupportedOperationException(); }
    public int getZ() { throw new UnsupportedOperationException(); }
}
