// A second implementation of the material system's draws and single-column formulas, on its own
// xoroshiro128++ step, MessageDigest's MD5 and Java's strict float/double arithmetic with its
// saturating casts, for the material tests. Modes:
//   bands <lo> <hi>          the 192 clay bands of a world whose plain factory is (lo, hi), as codes
//                            0 terracotta, 1 orange, 2 yellow, 3 brown, 4 red, 5 white, 6 light gray
//   formulas <entry;...>     one line per entry; numbers are raw bits (hex), entries are
//                              depth,<noise f>,<draw d>          surface depth
//                              extra,<secondary d>,<range int>   the stone_depth extra
//                              band,<y int>,<offset f>           the band index
//                              pillar,<pillar f>,<surface f>,<roof f>          top or "none"
//                              iceberg,<surface f>,<pillar f>,<roof f>,<t f>,<sea int>
//                                  "none", or u bits, trunc(upper), trunc(lower), upper and lower >= 2^31 - 1
import java.nio.charset.StandardCharsets;
import java.security.MessageDigest;

public class MaterialOracle {
    static long lo, hi;

    static long nextLong() {
        long s0 = lo, s1 = hi;
        long result = Long.rotateLeft(s0 + s1, 17) + s0;
        s1 ^= s0;
        lo = Long.rotateLeft(s0, 49) ^ s1 ^ (s1 << 21);
        hi = Long.rotateLeft(s1, 28);
        return result;
    }

    // Uniform in [0, bound) from the low 32 bits of a draw, with Lemire's rejection.
    static int nextInt(int bound) {
        long r = nextLong() & 0xFFFFFFFFL;
        long m = r * bound;
        long low = m & 0xFFFFFFFFL;
        if (low < bound) {
            long threshold = ((1L << 32) - bound) % bound;
            while (low < threshold) {
                r = nextLong() & 0xFFFFFFFFL;
                m = r * bound;
                low = m & 0xFFFFFFFFL;
            }
        }
        return (int) (m >>> 32);
    }

    static boolean nextBoolean() { return (nextLong() & 1L) != 0; }

    static void paint(int[] bands, int minWidth, int code) {
        int runs = 6 + nextInt(10);
        for (int i = 0; i < runs; i++) {
            int width = minWidth + nextInt(3);
            int start = nextInt(192);
            for (int k = 0; k < width && start + k < 192; k++) bands[start + k] = code;
        }
    }

    static String bands(long plainLo, long plainHi) throws Exception {
        byte[] d = MessageDigest.getInstance("MD5").digest("zuriredev:clay_bands".getBytes(StandardCharsets.UTF_8));
        long a = 0, b = 0;
        for (int i = 0; i < 8; i++) {
            a = (a << 8) | (d[i] & 0xFF);
            b = (b << 8) | (d[8 + i] & 0xFF);
        }
        lo = plainLo ^ a;
        hi = plainHi ^ b;
        if (lo == 0 && hi == 0) {
            lo = 0x9E3779B97F4A7C15L;
            hi = 0x6A09E667F3BCC909L;
        }
        int[] bands = new int[192];
        int p = 0;
        while (true) {
            p += nextInt(5) + 1;
            if (p > 191) break;
            bands[p] = 1;
            p++;
            if (p >= 192) break;
        }
        paint(bands, 1, 2);
        paint(bands, 2, 3);
        paint(bands, 1, 4);
        int limit = 9 + nextInt(7);
        int s = 0;
        for (int n = 0; n < limit && s < 192; s += 4 + nextInt(16)) {
            bands[s] = 5;
            if (s - 1 >= 1 && nextBoolean()) bands[s - 1] = 6;
            if (s + 1 >= 192) break;
            if (nextBoolean()) bands[s + 1] = 6;
            n++;
        }
        StringBuilder out = new StringBuilder();
        for (int v : bands) out.append(v);
        return out.toString();
    }

    static float f(String hex) { return Float.intBitsToFloat((int) Long.parseLong(hex, 16)); }
    static double d(String hex) { return Double.longBitsToDouble(Long.parseUnsignedLong(hex, 16)); }
    static String bits(double v) { return Long.toHexString(Double.doubleToRawLongBits(v)); }

    static String formula(String[] a) {
        switch (a[0]) {
            case "depth":
                return Integer.toString((int) ((double) f(a[1]) * 2.75 + 3.0 + d(a[2]) * 0.25));
            case "extra": {
                int range = Integer.parseInt(a[2]);
                return Integer.toString(range == 0 ? 0 : (int) ((d(a[1]) + 1.0) * 0.5 * range));
            }
            case "band": {
                long k = Long.parseLong(a[1]) + (int) Math.floor((double) f(a[2]) * 4.0 + 0.5) + 192L;
                return Long.toString(Math.floorMod(k, 192L));
            }
            case "pillar": {
                double e = Math.min((double) (15.0f * f(a[1])), Math.abs((double) f(a[2]) * 8.25));
                if (e <= 0) return "none";
                double r = Math.ceil(Math.abs((double) f(a[3]) * 1.5) * 50.0);
                return Integer.toString((int) Math.floor(Math.min(r + 24.0, e * e * 2.5) + 64.0));
            }
            case "iceberg": {
                double l = Math.min((double) (15.0f * f(a[2])), Math.abs((double) f(a[1]) * 8.25));
                if (l <= 1.8) return "none";
                double o = Math.ceil(Math.abs((double) f(a[3]) * 1.5) * 40.0);
                double u = Math.min(o + 14.0, l * l * 1.2);
                if (f(a[4]) > 0.1f) {
                    u -= 2.0;
                    if (u <= 2.0) return "none";
                }
                int sea = Integer.parseInt(a[5]);
                double upper = sea + u, lower = sea - u - 7.0;
                return bits(u) + " " + (int) upper + " " + (int) lower + " " + (upper >= Integer.MAX_VALUE) + " "
                        + (lower >= Integer.MAX_VALUE);
            }
            default:
                throw new IllegalArgumentException("unknown formula " + a[0]);
        }
    }

    public static void main(String[] args) throws Exception {
        StringBuilder out = new StringBuilder();
        if (args[0].equals("bands")) {
            for (int i = 1; i + 1 < args.length; i += 2)
                out.append(bands(Long.parseLong(args[i]), Long.parseLong(args[i + 1]))).append('\n');
        } else if (args[0].equals("formulas")) {
            for (String entry : args[1].split(";")) out.append(formula(entry.split(","))).append('\n');
        } else {
            throw new IllegalArgumentException("unknown mode " + args[0]);
        }
        System.out.print(out);
    }
}
