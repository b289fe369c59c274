package net.drovik;

/** Patterns: compile gives a handle (-1 when the pattern does not compile), find the match positions or null. */
public final class Regex {
    private Regex() {}

    public static native int compile(String pattern, int flags);
    public static native int[] find(int handle, String text, int start, boolean whole);
}
