package net.zuriredev.world.phys;

public class Vec3 {
    public double x() { throw new UnsupportedOperationException(); }
    public double y() { throw new UnsupportedOperationException(); }
    public double z() { throw new UnsupportedOperationException(); }
}
