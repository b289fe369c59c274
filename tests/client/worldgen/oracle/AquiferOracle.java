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
//   chunk <factoryLo> <factoryHi> <sea> <fluid> <record> <cx> <cz> <y,...> <six functions>
//                      the substance and update flag ("2 1") of every block of the chunk at each
//                      y, z outer, x inner, with density -0.05 * ((x ^ z) & 3); fluid 0 air, 1 water, 2 lava; a function is terms
//                      joined by '+', each "c:<float bits>" or "g:<axis x/y/z>:<from>:<to>:<from
//                      value bits>:<to value bits>" (a clamped gradient), summed in float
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

    // ---- The whole aquifer on functions made of constants and gradients ----

    static String[][] fns = new String[6][];  // barrier, floodedness, spread, lava, exclusion, surface
    static int sea, fluid;
    static boolean record;
    static long factoryLo, factoryHi;

    static float term(String t, int x, int y, int z) {
        String[] p = t.split(":");
        if (p[0].equals("c")) return f(p[1]);
        int coord = p[1].equals("x") ? x : p[1].equals("y") ? y : z;
        int from = Integer.parseInt(p[2]), to = Integer.parseInt(p[3]);
        float fv = f(p[4]), tv = f(p[5]);
        int v = Math.max(Math.min(from, to), Math.min(Math.max(from, to), coord));
        float slope = (tv - fv) / (float) ((long) to - from);
        return (float) ((long) v - from) * slope + fv;
    }

    static float fn(int k, int x, int y, int z) {
        float sum = 0;
        boolean first = true;
        for (String t : fns[k]) {
            float v = term(t, x, y, z);
            sum = first ? v : sum + v;
            first = false;
        }
        return sum;
    }

    static java.util.HashMap<Long, Integer> surfaces = new java.util.HashMap<>();

    static int surface(int x, int z) {
        long key = ((long) (x >> 2) << 32) ^ ((z >> 2) & 0xFFFFFFFFL);
        Integer known = surfaces.get(key);
        if (known != null) return known;
        int v = (int) Math.floor((double) fn(5, x & ~3, 0, z & ~3));
        surfaces.put(key, v);
        return v;
    }

    // {level, type}
    static int[] global(int y) {
        if (y < Math.min(sea, -54)) return new int[] {-54, 2};
        return new int[] {sea, fluid};
    }

    static int at(int[] s, int y) { return y < s[0] ? s[1] : 0; }

    static final int[][] OFFSETS = {{0, 0}, {-2, -1}, {-1, -1}, {0, -1}, {1, -1}, {-3, 0}, {-2, 0}, {-1, 0}, {1, 0},
            {-2, 1}, {-1, 1}, {0, 1}, {1, 1}};

    static int[] computeFluid(int x, int y, int z) {
        int[] g = global(y);
        int minSurface = Integer.MAX_VALUE;
        boolean near = false;
        for (int[] o : OFFSETS) {
            int s = surface(x + 16 * o[0], z + 16 * o[1]);
            int p = s + 8;
            boolean origin = o[0] == 0 && o[1] == 0;
            if (origin && p < y - 12) return g;
            boolean above = p < y + 12;
            if (origin || above) {
                int[] h = global(p);
                if (at(h, p) != 0) {
                    if (origin) near = true;
                    if (above) return h;
                }
            }
            minSurface = Math.min(minSurface, s);
        }
        int level = -32512;
        if (!(fn(4, x, y, z) > 0)) {
            double v = fn(1, x, y, z);
            double f = 0;
            if (near) f = Math.max(0.0, Math.min(1.0, 1.0 - (minSurface + 8 - y) / 64.0));
            if (!(v < -1)) {
                v = Math.min(v, 1.0);
                if (v - (1.1 * (1.0 - f) - 0.3) > 0) {
                    level = g[0];
                } else if (v - ((1.0 - f) * 1.2000000000000002 - 0.8) > 0) {
                    int gy = Math.floorDiv(y, 40);
                    double sp = fn(2, Math.floorDiv(x, 16), gy, Math.floorDiv(z, 16)) * 10.0 / 3.0;
                    level = Math.min(minSurface, gy * 40 + 20 + 3 * (int) Math.floor(sp));
                }
            }
        }
        int type = g[1];
        if (level <= -10 && level != -32512
                && (g[1] == 2 || Math.abs((double) fn(3, Math.floorDiv(x, 64), Math.floorDiv(y, 40), Math.floorDiv(z, 64))) > 0.3))
            type = 2;
        return new int[] {level, type};
    }

    static java.util.HashMap<String, int[]> centres = new java.util.HashMap<>();
    static java.util.HashMap<String, int[]> statuses = new java.util.HashMap<>();

    static int[] centre(int gx, int gy, int gz) {
        String key = gx + "," + gy + "," + gz;
        int[] c = centres.get(key);
        if (c != null) return c;
        start(coordinateSeed(gx, gy, gz) ^ factoryLo, factoryHi);
        int cx = 16 * gx + nextInt(10), cy = 12 * gy + nextInt(9), cz = 16 * gz + nextInt(10);
        c = new int[] {cx, cy, cz};
        centres.put(key, c);
        return c;
    }

    static int[] status(int[] c) {
        String key = c[0] + "," + c[1] + "," + c[2];
        int[] s = statuses.get(key);
        if (s == null) {
            s = computeFluid(c[0], c[1], c[2]);
            statuses.put(key, s);
        }
        return s;
    }

    static double sim(int a, int b) { return 1.0 - (double) (b - a) / 25.0; }

    static int code(int type) { return type == 1 ? 2 : type == 2 ? 3 : 1; }

    static double barrierValue;
    static boolean barrierRead;

    static double press(int x, int y, int z, int[] a, int[] b) {
        int ta = at(a, y), tb = at(b, y);
        if ((ta == 1 && tb == 2) || (ta == 2 && tb == 1)) return 2.0;
        if (a[0] == b[0]) return 0.0;
        double mid = (a[0] + b[0]) * 0.5;
        double dd = y + 0.5 - mid;
        double k = Math.abs(b[0] - a[0]) * 0.5 - Math.abs(dd);
        double g;
        if (dd > 0) g = k > 0 ? k / 1.5 : k / 2.5;
        else g = k + 3 > 0 ? (k + 3) / 3 : (k + 3) / 10;
        if (g > 2 || g < -2) return 2 * g;
        if (!barrierRead) {
            barrierValue = fn(0, x, y, z);
            barrierRead = true;
        }
        return 2 * (barrierValue + g);
    }

    static boolean schedule;

    static int substance(int x, int y, int z, double density, int skip) {
        schedule = false;
        if (density > 0) return 0;
        if (y < Math.min(sea, -54)) return 3;
        if (y > skip) return y >= sea ? 1 : code(fluid);
        if (y < sea && fluid == 2) return 3;
        int gx0 = (x - 5) >> 4, gy0 = Math.floorDiv(y + 1, 12), gz0 = (z - 5) >> 4;
        int[] d = {Integer.MAX_VALUE, Integer.MAX_VALUE, Integer.MAX_VALUE, Integer.MAX_VALUE};
        int[][] c = new int[4][];
        for (int gx = gx0; gx <= gx0 + 1; gx++)
            for (int gy = gy0 - 1; gy <= gy0 + 1; gy++)
                for (int gz = gz0; gz <= gz0 + 1; gz++) {
                    int[] p = centre(gx, gy, gz);
                    int dx = p[0] - x, dy = p[1] - y, dz = p[2] - z;
                    int dist = dx * dx + dy * dy + dz * dz;
                    int slot = 0;
                    while (slot < 4 && d[slot] < dist) slot++;
                    if (slot == 4) continue;
                    for (int k = 3; k > slot; k--) {
                        d[k] = d[k - 1];
                        c[k] = c[k - 1];
                    }
                    d[slot] = dist;
                    c[slot] = p;
                }
        int[] s1 = status(c[0]);
        double s12 = sim(d[0], d[1]);
        int t = code(at(s1, y));
        if (s12 <= 0) {
            schedule = record && s12 >= -0.76 && !java.util.Arrays.equals(status(c[1]), s1);
            return t;
        }
        if (t == 2 && at(global(y - 1), y - 1) == 2) {
            schedule = true;
            return 2;
        }
        barrierRead = false;
        int[] s2 = status(c[1]);
        if (s12 * press(x, y, z, s1, s2) + density > 0) return 0;
        int[] s3 = status(c[2]);
        double s13 = sim(d[0], d[2]);
        if (s13 > 0 && s12 * s13 * press(x, y, z, s1, s3) + density > 0) return 0;
        double s23 = sim(d[1], d[2]);
        if (s23 > 0 && s12 * s23 * press(x, y, z, s2, s3) + density > 0) return 0;
        schedule = record && (!java.util.Arrays.equals(s1, s2) || (s23 >= -0.76 && !java.util.Arrays.equals(s2, s3))
                || (s13 >= -0.76 && !java.util.Arrays.equals(s1, s3))
                || (s13 >= -0.76 && sim(d[0], d[3]) >= -0.76 && !java.util.Arrays.equals(s1, status(c[3]))));
        return t;
    }

    static String chunk(String[] a) {
        factoryLo = Long.parseLong(a[1]);
        factoryHi = Long.parseLong(a[2]);
        sea = Integer.parseInt(a[3]);
        fluid = Integer.parseInt(a[4]);
        record = a[5].equals("1");
        int cx = Integer.parseInt(a[6]), cz = Integer.parseInt(a[7]);
        for (int k = 0; k < 6; k++) fns[k] = a[9 + k].split("\\+");
        int highest = Integer.MIN_VALUE;
        for (int qx = 4 * cx - 4; qx <= 4 * cx + 6; qx++)
            for (int qz = 4 * cz - 4; qz <= 4 * cz + 6; qz++) highest = Math.max(highest, surface(4 * qx, 4 * qz));
        int skip = Math.floorDiv(highest + 20, 12) * 12 + 22;
        StringBuilder out = new StringBuilder();
        for (String ys : a[8].split(",")) {
            int y = Integer.parseInt(ys);
            for (int z = 16 * cz; z < 16 * cz + 16; z++)
                for (int x = 16 * cx; x < 16 * cx + 16; x++) {
                    int r = substance(x, y, z, -0.05 * ((x ^ z) & 3), skip);
                    out.append(r).append(' ').append(schedule ? 1 : 0).append('\n');
                }
        }
        return out.toString();
    }

    public static void main(String[] args) throws Exception {
        if (args[0].equals("cells")) {
            System.out.print(cells(Long.parseLong(args[1]), Long.parseLong(args[2]), args[3]));
        } else if (args[0].equals("chunk")) {
            System.out.print(chunk(args));
        } else if (args[0].equals("math")) {
            StringBuilder out = new StringBuilder();
            for (String e : args[1].split(";")) out.append(entry(e.split(","))).append('\n');
            System.out.print(out);
        } else {
            throw new IllegalArgumentException("unknown mode " + args[0]);
        }
    }
}
