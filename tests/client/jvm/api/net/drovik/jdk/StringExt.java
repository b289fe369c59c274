package net.drovik.jdk;

/** A synthetic API jar's extensions of String: what the interpreter's String lacks. */
public final class StringExt {
    private StringExt() {}

    public static String repeat(String s, int count) {
        String out = "";
        for (int i = 0; i < count; i++) out = out + s;
        return out;
    }

    public static String indent(String s, int n) {
        return " ".repeat(n) + s;
    }

    /** Takes what String.compareToIgnoreCase takes but gives a String: never its answer. */
    public static String compareToIgnoreCase(String s, String other) {
        return "no";
    }
}
