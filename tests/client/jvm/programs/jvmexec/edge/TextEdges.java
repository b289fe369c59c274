package jvmexec.edge;

/** Texts grown past the heap limit: each method catches the OutOfMemoryError it runs into. */
public class TextEdges {
    public static String repeated() {
        try {
            return "abcdefgh".repeat(1 << 20) + "!";
        } catch (OutOfMemoryError e) {
            return "caught " + e.getMessage();
        }
    }

    public static String concatenated() {
        String s = "0123456789";
        try {
            for (int i = 0; i < 40; i++) s = s.concat(s);
            return "grew";
        } catch (OutOfMemoryError e) {
            return "caught";
        }
    }

    public static String splitted() {
        try {
            String many = ",".repeat(100000);
            return "parts " + ("x" + many + "y").split(",").length;
        } catch (OutOfMemoryError e) {
            return "caught";
        }
    }

    /** A text whose toString empties the builder it was given. */
    public static class Emptier {
        final StringBuilder builder;
        public Emptier(StringBuilder builder) { this.builder = builder; }
        public String toString() {
            builder.setLength(0);
            return "xyz";
        }
    }

    public static Object emptier(StringBuilder builder) { return new Emptier(builder); }

    public static String emptiedDuringAppend() {
        StringBuilder b = new StringBuilder("abcdef");
        return b.append(new Emptier(b)).toString();
    }

    /** An index out of range ends the call: the catch block is never entered. */
    public static String builderCharAt(int index) {
        StringBuilder b = new StringBuilder("abc");
        try {
            return "char " + (int) b.charAt(index);
        } catch (Throwable t) {
            return "caught";
        }
    }
}
