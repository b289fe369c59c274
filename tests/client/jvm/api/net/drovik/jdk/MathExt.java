package net.drovik.jdk;

/** Static extensions of Math: floorDiv as the JDK defines it. */
public final class MathExt {
    private MathExt() {}

    public static int floorDiv(int x, int y) {
        int q = x / y;
        return (x % y != 0 && ((x ^ y) < 0)) ? q - 1 : q;
    }
}
