// Single-precision arithmetic of the density compiler's constant folding, done by the JVM:
// every argument is one case "op:b:c" with the operands as the raw bits of floats (8 hex digits);
// every output line is the raw bits of the result.
//   add, sub, mul, div   b + c, b - c, b * c, b / c
//   min, max             Math.min, Math.max (NaN propagates, -0 below +0)
//   inverse              1 / c (a division by a constant becomes a multiplication by this)
//   negate               -c (a subtraction of a constant becomes an addition of this)
//   slope                (c - b) / (float) (to - from), with the integers from and to as the
//                        fourth and fifth fields in decimal
public final class FoldOracle {
    static float f(String hex) {
        return Float.intBitsToFloat((int) Long.parseLong(hex, 16));
    }

    static float fold(String[] p) {
        float b = f(p[1]);
        float c = f(p[2]);
        switch (p[0]) {
            case "add": return b + c;
            case "sub": return b - c;
            case "mul": return b * c;
            case "div": return b / c;
            case "min": return Math.min(b, c);
            case "max": return Math.max(b, c);
            case "inverse": return 1.0f / c;
            case "negate": return -c;
            case "slope": {
                int from = Integer.parseInt(p[3]);
                int to = Integer.parseInt(p[4]);
                return (c - b) / (float) ((long) to - (long) from);
            }
            default: throw new IllegalArgumentException("unknown operation " + p[0]);
        }
    }

    public static void main(String[] args) {
        StringBuilder out = new StringBuilder();
        for (String a : args) {
            out.append(String.format("%08x", Float.floatToRawIntBits(fold(a.split(":"))))).append('\n');
        }
        System.out.print(out);
    }
}
