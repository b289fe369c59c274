package net.drovik.jdk;

/** A synthetic API jar's extensions of String: what the interpreter's String lacks. */
public final class StringExt {
    private StringExt() {}

    public static String repeat(String s, int count) {
        String out = "";
        for (int i = 0; i < count; i++) out = out + s;
        return out;
    }

    /** Takes what String.strip takes but gives an int: never an answer for strip(). */
    public static int strip(String s) {
        return -1;
    }
}
