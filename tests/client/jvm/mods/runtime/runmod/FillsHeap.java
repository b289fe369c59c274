package runmod;

/** Fills the heap with a list it lets go of when the error leaves the helper, then goes on. */
public final class FillsHeap {
    public static String seen = "";

    static void fill() {
        java.util.ArrayList<Object> list = new java.util.ArrayList<>();
        list.add("x");
        while (true) list.addAll(new java.util.ArrayList<>(list));
    }

    public void onInitialize() {
        try {
            fill();
        } catch (OutOfMemoryError e) {
            seen = "caught " + e.getMessage();
        }
        seen += ", then " + new long[1 << 16].length;
    }
}
