package jvmtest;

import java.util.ArrayList;
import java.util.List;

/** Control flow and arithmetic: handlers of every shape, monitors, switches, wide values on the
 *  stack, arrays of every kind and the edge cases of the numeric instructions. */
public class Flow {
    private long wideField = 1L << 33;
    private double doubleField = 0.25;
    private static long staticLong;
    private final Object lock = new Object();

    static final class Resource implements AutoCloseable {
        private final List<String> log;
        private final String name;
        Resource(List<String> log, String name) { this.log = log; this.name = name; log.add("open " + name); }
        @Override public void close() { log.add("close " + name); }
    }

    static int dense(int k) {
        switch (k) {
            case -1: return 10;
            case 0: return 11;
            case 1: return 12;
            case 2: return 13;
            case 3: return 14;
            default: return -1;
        }
    }

    static int sparse(int k) {
        switch (k) {
            case -100000: return 1;
            case 7: return 2;
            case 1 << 20: return 3;
            case Integer.MAX_VALUE: return 4;
            default: return 0;
        }
    }

    static String expression(int k) {
        return switch (k % 4) {
            case 0 -> "zero";
            case 1 -> {
                String s = "one";
                yield s.toUpperCase();
            }
            case 2, 3 -> "more";
            default -> "negative";
        };
    }

    @SuppressWarnings("finally")
    static int finallyWins() {
        try {
            throw new IllegalStateException("lost");
        } finally {
            return 3;
        }
    }

    static String handlers(int mode) {
        StringBuilder sb = new StringBuilder();
        try {
            try {
                sb.append('a');
                switch (mode) {
                    case 0: throw new IllegalArgumentException("zero");
                    case 1: Object o = "text"; Integer bad = (Integer) o; sb.append(bad); break;
                    case 2: int[] small = new int[1]; small[mode] = 1; break;
                    case 3: sb.append(10 / (mode - 3)); break;
                    case 4: Object nothing = null; sb.append(nothing.hashCode()); break;
                    case 5: sb.append(new int[mode - 6].length); break;
                    default: sb.append('n');
                }
            } catch (IllegalArgumentException | ClassCastException e) {
                sb.append("[caught ").append(e.getClass().getSimpleName()).append(']');
            } finally {
                sb.append('f');
            }
        } catch (RuntimeException e) {
            sb.append("[outer ").append(e.getClass().getSimpleName()).append(']');
        }
        return sb.toString();
    }

    synchronized int lockedMethod(int v) { return v + 1; }

    int locked(int v) {
        synchronized (lock) {
            return lockedMethod(v) * 2;
        }
    }

    static List<String> resources() {
        List<String> log = new ArrayList<>();
        try (Resource a = new Resource(log, "a"); Resource b = new Resource(log, "b")) {
            log.add("body");
            throw new RuntimeException("inside");
        } catch (RuntimeException e) {
            log.add("caught " + e.getMessage());
        }
        return log;
    }

    static String numbers() {
        StringBuilder sb = new StringBuilder();
        int min = Integer.MIN_VALUE;
        long lmin = Long.MIN_VALUE;
        int minusOne = -1;
        sb.append(min / minusOne).append(' ').append(min % minusOne).append(' ');
        sb.append(lmin / minusOne).append(' ').append(lmin % minusOne).append(' ');
        sb.append(-7 / 2).append(' ').append(-7 % 2).append(' ').append(7 >> 1).append(' ').append(-7 >>> 28).append(' ');
        sb.append(1L << 65).append(' ').append(1 << 33).append(' ').append(-1L >>> 60).append(' ');
        double nan = Double.NaN;
        sb.append((int) nan).append(' ').append((int) 1e20).append(' ').append((long) -1e30f).append(' ');
        sb.append((byte) 200).append(' ').append((short) 70000).append(' ').append((int) (char) -1).append(' ');
        sb.append(5.5 % -2).append(' ').append(-5.5f % 2).append(' ');
        sb.append(nan < 1).append(' ').append(nan > 1).append(' ').append(Float.NaN != Float.NaN).append(' ');
        long a = 3, b = 5;
        sb.append(Long.compare(a, b)).append(' ').append(a < b ? "lt" : "ge").append(' ');
        float f = 0.1f;
        double d = f;
        sb.append(d).append(' ').append((float) d).append(' ').append(0.1 + 0.2).append(' ');
        char c = 'x';
        c += 2;
        sb.append(c).append(' ').append((int) c);
        return sb.toString();
    }

    String wideValues() {
        long[] longs = new long[3];
        double[] doubles = new double[2];
        long l;
        longs[1] = l = wideField + 1;             // dup2_x2
        doubles[0] = doubleField = 1.5;           // dup2_x1 over the receiver, then dup2_x2
        wideField++;
        staticLong += wideField--;
        return l + " " + longs[1] + " " + doubles[0] + " " + wideField + " " + staticLong + " " + doubleField;
    }

    static String arrays() {
        int[][] grid = new int[2][3];
        grid[1][2] = 7;
        int[][] ragged = new int[3][];
        long[][][] cube = new long[2][2][];
        boolean[] flags = {true, false};
        byte[] bytes = {-1, 2};
        char[] chars = {'h', 'i'};
        short[] shorts = {-300};
        float[] floats = {1.5f};
        String[][] names = {{"a", "b"}, {}};
        Object[] objects = new Integer[1];
        objects[0] = 9;
        StringBuilder sb = new StringBuilder();
        sb.append(grid[1][2]).append(grid.length).append(grid[0].length).append(ragged[2] == null).append(' ');
        sb.append(cube[1][1] == null).append(flags[0] && !flags[1]).append(bytes[0] + bytes[1]).append(' ');
        sb.append(chars).append(shorts[0]).append(floats[0]).append(names[0][1]).append(names[1].length);
        sb.append(objects[0] instanceof Integer i ? i + 1 : -1);
        return sb.toString();
    }

    static long loops(int n) {
        long sum = 0;
        double acc = 1;
        for (int i = 0; i < n; i++) {
            if (i % 3 == 0) continue;
            sum += (long) i * i;
            acc *= 1.5;
            if (sum > 1_000_000) break;
        }
        int k = 0;
        int far = 0;
        far += 1000;                               // wide iinc
        do { k += 2; } while (k < 9);
        while (k > 0) k -= 4;
        return sum + (long) acc + k + far;
    }

    public static List<String> run() {
        List<String> out = new ArrayList<>();
        for (int k = -2; k <= 4; k++) out.add("dense " + k + " " + dense(k) + " " + expression(k));
        for (int k : new int[] {-100000, 7, 1 << 20, Integer.MAX_VALUE, 8}) out.add("sparse " + sparse(k));
        out.add("finally " + finallyWins());
        for (int mode = 0; mode <= 6; mode++) out.add("handlers " + mode + " " + handlers(mode));
        out.add("locked " + new Flow().locked(4));
        out.add("resources " + resources());
        out.add("numbers " + numbers());
        out.add("wide " + new Flow().wideValues());
        out.add("arrays " + arrays());
        out.add("loops " + loops(50));
        return out;
    }
}
