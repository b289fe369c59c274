// A second implementation of the aquifer's random draws and its arithmetic on density values, on
// the material oracle's xoroshiro128++ step, MessageDigest's MD5 and Java's int/long/double arithmetic with its
// saturating casts, for the aquifer tests. Modes:
//   cells <plainLo> <plainHi> <gx,gy,gz;...>   the aquifer factory's lo and hi, then one line
//                                              "x y z" per cell: its jittered centre
//   math <entry;...>   one line per entry; numbers are decimal ints or raw bits (hex), entries are
//                        skip,<max surface>                       skipAboveY
//                        floor,<value f>                          the preliminary surface floor
//                        sim,<a>,<b>                              similarity bits
//                        flood,<v d>,<near 0/1>,<minSurface>,<y>  0 none, 1 global, 2 randomised
//                        spread,<y>,<surface>,<spread f>          the randomised level
//                        pressure,<y>,<aLevel>,<aType>,<bLevel>,<bType>,<barrier d>   bits
import java.nio.charset.StandardCharsets;
import java.security.MessageDigest;

public class AquiferOracle {
    // The xoroshiro128++ step and Lemire's bounded int are the material oracle's.
    static long nextLong() { return MaterialOracle.nextLong(); }
    static int nextInt(int bound) { return MaterialOracle.nextInt(bound); }

    static void start(long a, long b) {
        if ((a | b) == 0) {
            a = 0x9E3779B97F4A7C15L;
            b = 0x6A09E667F3BCC909L;
        }
        MaterialOracle.lo = a;
        MaterialOracle.hi = b;
    }

    static long coordinateSeed(int x, int y, int z) {
        long p = (long) (x * 3129871) ^ (long) z * 116129781L ^ (long) y;
        p = p * p * 42317861L + p * 11L;
        return p >> 16;
    }

    static String cells(long plainLo, long plainHi, String list) throws Exception {
        byte[] d = MessageDigest.getInstance("MD5").digest("zuriredev:aquifer".getBytes(StandardCharsets.UTF_8));
        long a = 0, b = 0;
        for (int i = 0; i < 8; i++) {
            a = (a << 8) | (d[i] & 0xFF);
            b = (b << 8) | (d[8 + i] & 0xFF);
        }
        start(plainLo ^ a, plainHi ^ b);
        long factoryLo = nextLong(), factoryHi = nextLong();
        StringBuilder out = new StringBuilder();
        out.append(factoryLo).append(' ').append(factoryHi).append('\n');
        for (String cell : list.split(";")) {
            String[] c = cell.split(",");
            int gx = Integer.parseInt(c[0]), gy = Integer.parseInt(c[1]), gz = Integer.parseInt(c[2]);
            start(coordinateSeed(gx, gy, gz) ^ factoryLo, factoryHi);
            int x = 16 * gx + nextInt(10);
            int y = 12 * gy + nextInt(9);
            int z = 16 * gz + nextInt(10);
            out.append(x).append(' ').append(y).append(' ').append(z).append('\n');
        }
        return out.toString();
    }

    static float f(String hex) { return Float.intBitsToFloat((int) Long.parseLong(hex, 16)); }
    static double d(String hex) { return Double.longBitsToDouble(Long.parseUnsignedLong(hex, 16)); }
    static String bits(double v) { return Long.toHexString(Double.doubleToRawLongBits(v)); }

    static int typeAt(int y, int level, int type) { return y < level ? type : 0; }

    static double pressure(int y, int al, int at, int bl, int bt, double barrier) {
        int ta = typeAt(y, al, at), tb = typeAt(y, bl, bt);
        if ((ta == 1 && tb == 2) || (ta == 2 && tb == 1)) return 2.0;
        if (al == bl) return 0.0;
        double mid = (al + bl) * 0.5;
        double dd = y + 0.5 - mid;
        double k = Math.abs(bl - al) * 0.5 - Math.abs(dd);
        double g;
        if (dd > 0) {
            g = k > 0 ? k / 1.5 : k / 2.5;
        } else {
            double q = k + 3;
            g = q > 0 ? q / 3 : q / 10;
        }
        if (g > 2 || g < -2) return 2 * g;
        return 2 * (barrier + g);
    }

    static String entry(String[] a) {
        switch (a[0]) {
            case "skip": {
                int m = Integer.parseInt(a[1]);
                return Integer.toString(Math.floorDiv(m + 20, 12) * 12 + 22);
            }
            case "floor":
                return Integer.toString((int) Math.floor((double) f(a[1])));
            case "sim": {
                int x = Integer.parseInt(a[1]), y = Integer.parseInt(a[2]);
                return bits(1.0 - (double) (y - x) / 25.0);
            }
            case "flood": {
                double v = d(a[1]);
                boolean near = a[2].equals("1");
                int minSurface = Integer.parseInt(a[3]), y = Integer.parseInt(a[4]);
                double f = 0;
                if (near) f = Math.max(0.0, Math.min(1.0, 1.0 - (minSurface + 8 - y) / 64.0));
                if (v < -1) return "0";
                v = Math.min(v, 1.0);
                if (v - (1.1 * (1.0 - f) - 0.3) > 0) return "1";
                if (v - ((1.0 - f) * 1.2000000000000002 - 0.8) > 0) return "2";
                return "0";
            }
            case "spread": {
                int y = Integer.parseInt(a[1]), surface = Integer.parseInt(a[2]);
                double s = f(a[3]) * 10.0 / 3.0;
                int gy = Math.floorDiv(y, 40);
                return Integer.toString(Math.min(surface, gy * 40 + 20 + 3 * (int) Math.floor(s)));
            }
            case "pressure":
                return bits(pressure(Integer.parseInt(a[1]), Integer.parseInt(a[2]), Integer.parseInt(a[3]),
                        Integer.parseInt(a[4]), Integer.parseInt(a[5]), d(a[6])));
            default:
                throw new IllegalArgumentException("unknown entry " + a[0]);
        }
    }

    public static void main(String[] args) throws Exception {
        if (args[0].equals("cells")) {
            System.out.print(cells(Long.parseLong(args[1]), Long.parseLong(args[2]), args[3]));
        } else if (args[0].equals("math")) {
            StringBuilder out = new StringBuilder();
            for (String e : args[1].split(";")) out.append(entry(e.split(","))).append('\n');
            System.out.print(out);
        } else {
            throw new IllegalArgumentException("unknown mode " + args[0]);
        }
    }
}
