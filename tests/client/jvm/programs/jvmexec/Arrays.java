package jvmexec;

/** Arrays of every type, narrowing stores, arrays of arrays, and the failures of array access. */
public class Arrays {
    static void bounds(int[] a, int i) {
        try {
            Out.i(a[i]);
        } catch (ArrayIndexOutOfBoundsException e) {
            Out.s(e.getMessage());
        }
    }

    static void size(int n) {
        try {
            Out.i(new long[n].length);
        } catch (NegativeArraySizeException e) {
            Out.s(e.getMessage());
        }
    }

    static void sizes(int a, int b) {
        try {
            int[][] m = new int[a][b];
            Out.i(m.length);
        } catch (NegativeArraySizeException e) {
            Out.s(e.getMessage());
        }
    }

    // Arrays of the narrow types copied (overlapping too), cloned, and turned to and from strings,
    // small and past a kilobyte.
    static void packed() {
        byte[] big = new byte[5000];
        for (int k = 0; k < big.length; k++) big[k] = (byte) (k * 7);
        System.arraycopy(big, 0, big, 3, 100);
        System.arraycopy(big, 10, big, 2, 50);
        long sum = 0;
        for (byte v : big) sum = sum * 31 + v;
        Out.l(sum);
        short[] shorts = {-1, 32767, -32768, 5};
        short[] sc = shorts.clone();
        System.arraycopy(shorts, 1, sc, 0, 3);
        for (short v : sc) Out.i(v);
        char[] chars = "hello".toCharArray();
        chars[0] = 'j';
        Out.s(new String(chars));
        byte[] bytes = "abc".getBytes();
        bytes[1] = (byte) 'X';
        Out.s(new String(bytes));
        Out.s(new String(bytes, 1, 2));
        float[] floats = {Float.NaN, -0.0f, 1e-45f, Float.MAX_VALUE};
        for (float v : floats.clone()) Out.f(v);
        boolean[] flags = new boolean[3000];
        flags[2999] = true;
        boolean[] flagsCopy = flags.clone();
        Out.z(flagsCopy[2999]);
        Out.z(flagsCopy[0]);
        int[] ints = new int[300];
        for (int k = 0; k < ints.length; k++) ints[k] = k * k - 1000;
        int[] intsCopy = new int[300];
        System.arraycopy(ints, 0, intsCopy, 0, 300);
        long total = 0;
        for (int v : intsCopy) total = total * 7 + v;
        Out.l(total);
        try {
            System.arraycopy(ints, 0, new long[300], 0, 1);
        } catch (ArrayStoreException e) {
            Out.s("store");
        }
        try {
            System.arraycopy(ints, 290, intsCopy, 0, 20);
        } catch (ArrayIndexOutOfBoundsException e) {
            Out.s("bounds");
        }
    }

    public static void main(String[] args) {
        packed();
        boolean[] z = new boolean[3];
        byte[] b = new byte[3];
        char[] c = new char[3];
        short[] s = new short[3];
        int[] i = new int[3];
        long[] l = new long[3];
        float[] f = new float[3];
        double[] d = new double[3];
        String[] t = new String[3];
        z[1] = true;
        b[0] = (byte) 200;
        b[1] = (byte) -129;
        b[2] = 127;
        c[0] = (char) 65601;
        c[1] = (char) -1;
        c[2] = 'x';
        s[0] = (short) 40000;
        s[1] = (short) -32769;
        i[0] = Integer.MIN_VALUE;
        l[2] = Long.MIN_VALUE + 5;
        f[1] = 1.5f;
        d[2] = -0.0;
        t[0] = "zero";
        for (int k = 0; k < 3; k++) {
            Out.z(z[k]);
            Out.i(b[k]);
            Out.i(c[k]);
            Out.i(s[k]);
            Out.i(i[k]);
            Out.l(l[k]);
            Out.f(f[k]);
            Out.d(d[k]);
            Out.s(t[k]);
        }
        b[0]++;
        c[1] += 2;
        s[0] -= 1;
        l[2] *= 3;
        Out.i(b[0]);
        Out.i(c[1]);
        Out.i(s[0]);
        Out.l(l[2]);

        int[][] grid = new int[3][4];
        for (int y = 0; y < 3; y++)
            for (int x = 0; x < 4; x++) grid[y][x] = y * 10 + x;
        int total = 0;
        for (int[] row : grid)
            for (int v : row) total += v;
        Out.i(total);
        Out.i(grid[2].length);
        int[][] jagged = new int[4][];
        for (int k = 0; k < 4; k++) jagged[k] = new int[k];
        int[][][] deep = new int[2][][];
        Out.z(deep[1] == null);
        for (int[] row : jagged) Out.i(row.length);
        long[][][] cube = new long[2][3][4];
        cube[1][2][3] = 9L;
        Out.l(cube[1][2][3]);
        Out.i(cube[1][2].length);
        Object[] objects = new Object[] {"a", i, null};
        Out.z(objects[1] instanceof int[]);
        Out.z(objects[0] instanceof String);
        int[] copy = i.clone();
        copy[0] = 5;
        Out.i(i[0]);
        Out.i(copy[0]);
        String[][] names = {{"a", "b"}, {"c"}};
        Out.s(names[1][0]);

        bounds(i, 3);
        bounds(i, -1);
        bounds(new int[0], 0);
        size(-1);
        size(0);
        sizes(2, -3);
        sizes(-2, 3);
        sizes(0, -1);
        try {
            int[] missing = null;
            Out.i(missing.length);
        } catch (NullPointerException e) {
            Out.s("npe");
        }
        char[] word = {'h', 'i'};
        Out.i(word.length);
    }
}
