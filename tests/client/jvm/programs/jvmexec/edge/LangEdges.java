package jvmexec.edge;

import java.lang.reflect.Array;

/** The java.lang natives where they depart from java by design: each method gives one result. */
public class LangEdges {
    public enum Color { RED, GREEN, BLUE }

    enum Size { SMALL, LARGE }

    static class Loud {
        static int loaded;
        static { loaded = 1; jvmexec.Out.s("Loud initialised"); }
    }

    static class Shown extends RuntimeException {
        @Override public String toString() { return "shown"; }
    }

    static class Native {
        static native int twice(int x);
        static native int off(int x);
    }

    public static String objectTexts() {
        Object o = new Object();
        String before = o.toString();
        int first = o.hashCode();
        int second = new Object().hashCode();
        return before + " " + o + " " + (second == 0x3C6EF362) + " " + (first == -1640531535);
    }

    public static String classTexts() {
        return String.class.toString() + " " + new int[0].getClass().getName();
    }

    public static boolean missingIsInstance() throws Exception {
        return ((Object) "x").getClass().isInstance("x") && Class.forName("java.lang.Object").isInstance(1);
    }

    public static String notInitialised() throws Exception {
        Class<?> c = Class.forName("jvmexec.edge.LangEdges$Loud");
        String before = c.getName();
        return before + " " + Loud.loaded;
    }

    public static String enums() {
        String out = Color.RED.hashCode() + " " + Color.BLUE.hashCode() + " " + ((Enum) Size.LARGE).compareTo((Enum) Color.BLUE);
        try {
            Color.valueOf("PURPLE");
        } catch (IllegalArgumentException e) {
            out += " " + e.getMessage();
        }
        return out;
    }

    public static String causes() {
        RuntimeException e = new RuntimeException(new IllegalStateException("x"));
        RuntimeException twice = new RuntimeException("t");
        twice.initCause(new IllegalStateException("first"));
        twice.initCause(new IllegalArgumentException("second"));
        return e.getMessage() + "|" + e + "|" + twice.getCause().getMessage() + "|" + e.getStackTrace().length;
    }

    public static void printed() {
        new Shown().printStackTrace();
        new IllegalStateException("plain").printStackTrace();
    }

    public static String system() {
        return System.getProperty("line.separator") + " " + System.getenv("PATH") + " " + System.getProperty("os.name")
               + " " + System.identityHashCode("abc");
    }

    public static String copyOutOfBounds() {
        try {
            System.arraycopy(new int[2], 0, new int[2], 1, 2);
        } catch (ArrayIndexOutOfBoundsException e) {
            return e.getMessage();
        }
        return "copied";
    }

    public static Object primitiveArray() { return Array.newInstance(int.class, 4); }

    public static int nativeTwice(int x) { return Native.twice(x); }

    public static int nativeOff(int x) { return Native.off(x); }
}
