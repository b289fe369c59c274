package jvmexec;

/** int and long arithmetic: wrap-around, the division edge cases and every shift. */
public class IntMath {
    static int[] INTS = {0, 1, -1, 7, -7, 1000000007, Integer.MAX_VALUE, Integer.MIN_VALUE, 0x55555555, -0x12345678};
    static long[] LONGS = {0L, 1L, -1L, 7L, -7L, 1L << 40, Long.MAX_VALUE, Long.MIN_VALUE, 0x5555555555555555L, -0x123456789abcdefL};
    static int[] SHIFTS = {0, 1, 31, 32, 33, 63, 64, 65, -1, -33};

    static void divide(int a, int b) {
        try {
            Out.i(a / b);
            Out.i(a % b);
        } catch (ArithmeticException e) {
            Out.s(e.getMessage());
        }
    }

    static void divide(long a, long b) {
        try {
            Out.l(a / b);
            Out.l(a % b);
        } catch (ArithmeticException e) {
            Out.s(e.getMessage());
        }
    }

    public static void main(String[] args) {
        for (int a : INTS) {
            for (int b : INTS) {
                Out.i(a + b);
                Out.i(a - b);
                Out.i(a * b);
                Out.i(a & b);
                Out.i(a | b);
                Out.i(a ^ b);
                divide(a, b);
            }
            Out.i(-a);
            Out.i(~a);
            for (int s : SHIFTS) {
                Out.i(a << s);
                Out.i(a >> s);
                Out.i(a >>> s);
            }
            Out.l((long) a);
            Out.i((byte) a);
            Out.i((short) a);
            Out.i((char) a);
        }
        for (long a : LONGS) {
            for (long b : LONGS) {
                Out.l(a + b);
                Out.l(a - b);
                Out.l(a * b);
                Out.l(a & b);
                Out.l(a | b);
                Out.l(a ^ b);
                Out.i(a < b ? -1 : a == b ? 0 : 1);
                Out.z(a < b);
                divide(a, b);
            }
            Out.l(-a);
            Out.l(~a);
            for (int s : SHIFTS) {
                Out.l(a << s);
                Out.l(a >> s);
                Out.l(a >>> s);
            }
            Out.i((int) a);
        }
        Out.i(Integer.MIN_VALUE / -1);
        Out.i(Integer.MIN_VALUE % -1);
        Out.l(Long.MIN_VALUE / -1L);
        Out.l(Long.MIN_VALUE % -1L);
        int counter = 5;
        counter += 1000;
        counter -= 70000;
        Out.i(counter);
        long sum = 0;
        for (int i = 0; i < 1000; i++) sum = sum * 31 + i;
        Out.l(sum);
    }
}
