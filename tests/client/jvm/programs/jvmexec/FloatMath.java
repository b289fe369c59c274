package jvmexec;

/** float and double arithmetic, NaN in every comparison, -0.0, remainders and conversions. */
public class FloatMath {
    static float[] FLOATS = {0.0f, -0.0f, 1.0f, -1.5f, 0.1f, 3.4028235e38f, 1.4e-45f, 1e10f, -2.5e-3f,
                             Float.NaN, Float.POSITIVE_INFINITY, Float.NEGATIVE_INFINITY, 2147483648.0f, -2147483904.0f};
    static double[] DOUBLES = {0.0, -0.0, 1.0, -1.5, 0.1, 1.7976931348623157e308, 4.9e-324, 1e20, -2.5e-3, 5.5,
                               Double.NaN, Double.POSITIVE_INFINITY, Double.NEGATIVE_INFINITY, 9.223372036854775807e18,
                               -9.3e18, 2147483647.5, -2147483648.5, -2147483647.5};

    static void compare(float a, float b) {
        Out.z(a < b);
        Out.z(a > b);
        Out.z(a <= b);
        Out.z(a >= b);
        Out.z(a == b);
        Out.z(a != b);
        Out.z(!(a < b));
        Out.z(!(a > b));
    }

    static void compare(double a, double b) {
        Out.z(a < b);
        Out.z(a > b);
        Out.z(a <= b);
        Out.z(a >= b);
        Out.z(a == b);
        Out.z(a != b);
        Out.z(!(a < b));
        Out.z(!(a > b));
    }

    public static void main(String[] args) {
        for (float a : FLOATS) {
            for (float b : FLOATS) {
                Out.f(a + b);
                Out.f(a - b);
                Out.f(a * b);
                Out.f(a / b);
                Out.f(a % b);
                compare(a, b);
            }
            Out.f(-a);
            Out.i((int) a);
            Out.l((long) a);
            Out.d((double) a);
            Out.i((short) a);
            Out.i((char) a);
            Out.i((byte) a);
        }
        for (double a : DOUBLES) {
            for (double b : DOUBLES) {
                Out.d(a + b);
                Out.d(a - b);
                Out.d(a * b);
                Out.d(a / b);
                Out.d(a % b);
                compare(a, b);
            }
            Out.d(-a);
            Out.i((int) a);
            Out.l((long) a);
            Out.f((float) a);
        }
        long[] longs = {0L, 1L, -1L, (1L << 53) + 1, (1L << 24) + 1, Long.MAX_VALUE, Long.MIN_VALUE, 123456789123456789L};
        for (long v : longs) {
            Out.f((float) v);
            Out.d((double) v);
        }
        int[] ints = {0, 16777217, -16777217, Integer.MAX_VALUE, Integer.MIN_VALUE, 33554435};
        for (int v : ints) {
            Out.f((float) v);
            Out.d((double) v);
        }
        Out.d(5.5 % -2.0);
        Out.f(-5.5f % 2.0f);
        Out.d(1e20);
        Out.i((int) 1e20);
        Out.l((long) -1e30f);
        Out.i((int) Double.NaN);
        float f = 0.0f;
        for (int i = 0; i < 100; i++) f += 0.1f;
        Out.f(f);
        double d = 1.0;
        for (int i = 0; i < 60; i++) d = d * 1.5 - 0.25;
        Out.d(d);
        Out.d(Math.sqrt(2.0));
    }
}
