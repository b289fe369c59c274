package net.zuriredev.util;

// Calls no jar answers, returning arrays: a primitive array, an array of them, a reference array.
public final class Samples {
    public static int[] heights() { throw new UnsupportedOperationException(); }
    public static float[][] grid() { throw new UnsupportedOperationException(); }
    public static String[] names() { throw new UnsupportedOperationException(); }
}
