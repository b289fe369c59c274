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
}
