package jvmexec.edge;

import jvmexec.Out;

/** What only our interpreter does: budget stops, the call-depth limit, System.exit as a stop, and
 *  exceptions that escape several frames. Not run under java. */
public class Stops {
    static int depth;

    public static int spin() {
        int i = 0;
        while (true) i++;
    }

    public static void spinInTry() {
        try {
            spin();
        } finally {
            Out.s("finally ran");
        }
    }

    static void recurse() {
        depth++;
        recurse();
    }

    /** Recursion without end: the catch-all and the finally must not run. */
    public static void deep() {
        try {
            recurse();
        } catch (Throwable t) {
            Out.s("caught");
        } finally {
            Out.s("finally ran");
        }
    }

    /** n active frames, this one included. */
    public static void nest(int n) {
        if (n > 1) nest(n - 1);
    }

    /** `bottom` frames of this method, then `top` frames of nest entered through a native. */
    public static void half(int bottom, int top) {
        if (bottom > 1) half(bottom - 1, top);
        else Back.nest(top);
    }

    public static void exitInTry() {
        try {
            System.exit(3);
        } finally {
            Out.s("finally ran");
        }
    }

    public static void a() { b(); }
    static void b() { c(); }
    static void c() { throw new IllegalStateException("three deep"); }

    /** Fills the heap with megabyte arrays until it runs out, then says how many it made. */
    public static void fill() {
        Object[] keep = new Object[100000];
        int n = 0;
        try {
            while (true) {
                keep[n] = new int[131072];
                n++;
            }
        } catch (OutOfMemoryError e) {
            Out.s(e.getMessage());
        }
        keep = null;
        Out.z(n > 10);
    }

    static void grow() {
        java.util.ArrayList<Object> list = new java.util.ArrayList<>();
        list.add("x");
        while (true) list.addAll(new java.util.ArrayList<>(list));
    }

    static void growInSteps() {
        java.util.ArrayList<Object> list = new java.util.ArrayList<>();
        while (true) list.add(new long[1 << 12]);
    }

    public static void refillInSteps() {
        for (int round = 0; round < 3; round++) {
            try {
                growInSteps();
            } catch (OutOfMemoryError e) {
                Out.s("caught " + round);
            }
            Out.i(new int[1 << 16].length);
        }
    }

    /** The heap filled by a list the error lets go of as it leaves its frame: the handler and what
     *  follows allocate again, round after round. */
    public static void refill() {
        for (int round = 0; round < 3; round++) {
            try {
                grow();
            } catch (OutOfMemoryError e) {
                Out.s("caught " + round);
            }
            Out.i(new int[1 << 16].length);
        }
    }

    /** The heap filled by an array this frame holds, let go of in the handler: the next request
     *  collects before it fails, round after round. */
    public static void dropInPlace() {
        for (int round = 0; round < 3; round++) {
            Object[] keep = new Object[1000];
            int n = 0;
            try {
                while (true) {
                    keep[n] = new int[8192];
                    n++;
                }
            } catch (OutOfMemoryError e) {
                keep = null;
            }
            // The first request after the handler is an array of arrays in one round, one array in
            // the others.
            Object[][] grid = round == 1 ? new Object[64][64] : null;
            int[] again = new int[1 << 16];
            if (grid == null) grid = new Object[64][64];
            Out.s("round " + round + " " + again.length + " " + grid[63].length + " " + (n > 10));
        }
    }

    /** Requests that cannot fit beside what stays held, again and again. */
    public static void failAgainAndAgain(int times) {
        int[][] keep = new int[24][];
        for (int i = 0; i < keep.length; i++) keep[i] = new int[32768];
        int failed = 0;
        for (int i = 0; i < times; i++) {
            try {
                keep[i % 2] = new int[1 << 18];
            } catch (OutOfMemoryError e) {
                failed++;
            }
        }
        Out.s("failed " + failed + " of " + times + ", kept " + keep.length);
    }

    /** Two requests that cannot fit beside what stays held, an instruction's and a native's, in
     *  turn again and again. */
    public static void failInTurn(int times) {
        int[][] keep = new int[24][];
        for (int i = 0; i < keep.length; i++) keep[i] = new int[32768];
        String unit = "0123456789abcdef".repeat(64);
        int failed = 0;
        for (int i = 0; i < times; i++) {
            try {
                keep[0] = new int[1 << 18];
            } catch (OutOfMemoryError e) {
                failed++;
            }
            try {
                failed -= unit.repeat(1024).length();
            } catch (OutOfMemoryError e) {
                failed++;
            }
        }
        Out.s("failed " + failed + " of " + 2 * times + ", kept " + keep.length);
    }

    /** A heap held full of small arrays but for a few, and garbage made in a loop: nearly every
     *  few requests collect. */
    public static void thrash(int rounds) {
        Object[] keep = new Object[20000];
        int n = 0;
        try {
            while (n < keep.length) {
                keep[n] = new int[16];
                n++;
            }
        } catch (OutOfMemoryError e) {
        }
        for (int i = 1; i <= 8; i++) keep[n - i] = null;
        int made = 0;
        for (int i = 0; i < rounds; i++) {
            int[] garbage = new int[16];
            made += garbage.length / 16;
        }
        Out.s("made " + made);
    }

    /** One huge array. */
    public static void huge() {
        try {
            long[] a = new long[Integer.MAX_VALUE];
            Out.i(a.length);
        } catch (OutOfMemoryError e) {
            Out.s("out of memory");
        }
    }
}
