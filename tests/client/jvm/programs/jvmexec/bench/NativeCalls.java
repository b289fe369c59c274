package jvmexec.bench;

/** Tight loops over one library native each, and the same loop calling nothing. */
public class NativeCalls {
    public static int empty(int n) {
        int acc = 0;
        for (int i = 0; i < n; i++) acc += i;
        return acc;
    }

    public static int length(int n) {
        String s = "hello, world";
        int acc = 0;
        for (int i = 0; i < n; i++) acc += s.length();
        return acc;
    }

    public static int charAt(int n) {
        String s = "hello, world";
        int acc = 0;
        for (int i = 0; i < n; i++) acc += s.charAt(i & 7);
        return acc;
    }

    public static int equalsCalls(int n) {
        String a = "hello, world", b = "hello, wor" + "ld";
        int acc = 0;
        for (int i = 0; i < n; i++) acc += a.equals(b) ? 1 : 0;
        return acc;
    }

    public static int hashCalls(int n) {
        String s = "hello, world";
        int acc = 0;
        for (int i = 0; i < n; i++) acc += s.hashCode();
        return acc;
    }

    public static int absCalls(int n) {
        int acc = 0;
        for (int i = 0; i < n; i++) acc += Math.abs(i - 500);
        return acc;
    }

    public static int valueOfCalls(int n) {
        int acc = 0;
        for (int i = 0; i < n; i++) acc += Integer.valueOf(i & 1023).hashCode();
        return acc;
    }
}
