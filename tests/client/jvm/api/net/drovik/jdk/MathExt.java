package net.drovik.jdk;

/** Static extensions of Math: floorMod as the JDK defines it. */
public final class MathExt {
    private MathExt() {}

    public static int floorMod(int x, int y) {
        int m = x % y;
        return (m != 0 && ((m ^ y) < 0)) ? m + y : m;
    }
}
