// A second implementation of the world-generation noises, written from their definitions in
// Java's strict IEEE arithmetic, with the JDK's own generators as the random sources
// (java.util.Random for the legacy family, jdk.random.Xoroshiro128PlusPlus and MessageDigest MD5
// for the xoroshiro family). The noise tests compare the C++ values with these bit for bit.
//
// A source is named by one argument:
//   legacy:<seed>               new Random(seed)
//   named:<world seed>:<id>     the xoroshiro source of a world for an id (the world factory is
//                               two nextLong of Xoroshiro128PlusPlus(seed), the id's MD5 halves
//                               xored in)
//   legacynamed:<seed>:<id>     the legacy source of a world for an id: new Random(seed) for
//                               "zuriredev:terrain", else new Random(id.hashCode() ^ L) with L the
//                               first nextLong of new Random(seed)
// Points are lists "a,b,c;a,b,c;..." of raw IEEE bits in hex (doubles) or decimal ints.
// Commands, several per run separated by "+" arguments, each one's output ending with "=end"
// (lines of decimal raw bits; "next" lines are the source's next nextInt()):
//   perm <src> <points>                        offsets, table, next, then one sample per point
//   blended-octave <src> <yStep bits> <points> one smeared sample per point
//   noise <src> positional|legacy <base octave> <count> <amplitude bits> <normalize 0|1|2>
//         <modifier bits csv or -> <points>    factor, octaves, next, samples
//   blended <src> <5 parameter bits> <int points>  multipliers, list sizes, next, samples
//   simplex <src> <2-D points>                 offsets, table, next, samples
//   simplex-octaves <src> <octave csv> <2-D points>  slots, next, samples without and with offsets
//   climate <x,y,z,sea,temperature bits;...>   height-adjusted, frozen, tint at (x, z)
//   end-islands <seed>                         nextInt() 1..3 after 17292 draws
//   world <seed>...                            per seed: the world's xoroshiro factory pair (two
//                                              nextLong of Xoroshiro128PlusPlus(seed)) and the
//                                              first nextLong of new Random(seed)
//   legacy-state <seed> <id>...                per id: 3 nextInt of the id's source, the
//                                              positional factory's legacy seed
import java.nio.ByteBuffer;
import java.nio.charset.StandardCharsets;
import java.security.MessageDigest;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.Random;
import java.util.TreeSet;

public class NoiseOracle {
    interface Source {
        int nextInt();
        int nextInt(int bound);
        long nextLong();
        double nextDouble();
        Factory forkFactory();
    }

    interface Factory {
        Source forName(String name);
    }

    static final class LegacySource implements Source {
        final Random random;
        LegacySource(long seed) { random = new Random(seed); }
        public int nextInt() { return random.nextInt(); }
        public int nextInt(int bound) { return random.nextInt(bound); }
        public long nextLong() { return random.nextLong(); }
        public double nextDouble() { return random.nextDouble(); }
        public Factory forkFactory() {
            long seed = random.nextLong();
            return name -> new LegacySource((long) name.hashCode() ^ seed);
        }
    }

    static final class XoroshiroSource implements Source {
        final jdk.random.Xoroshiro128PlusPlus x;
        XoroshiroSource(long lo, long hi) { x = new jdk.random.Xoroshiro128PlusPlus(lo, hi); }
        XoroshiroSource(long seed) { x = new jdk.random.Xoroshiro128PlusPlus(seed); }
        public int nextInt() { return (int) x.nextLong(); }
        // Multiply the low 32 bits by the bound; redraw inside the biased low range.
        public int nextInt(int bound) {
            long m = (x.nextLong() & 0xFFFFFFFFL) * bound;
            long low = m & 0xFFFFFFFFL;
            if (low < bound) {
                long threshold = Integer.remainderUnsigned(-bound, bound);
                while (low < threshold) {
                    m = (x.nextLong() & 0xFFFFFFFFL) * bound;
                    low = m & 0xFFFFFFFFL;
                }
            }
            return (int) (m >>> 32);
        }
        public long nextLong() { return x.nextLong(); }
        public double nextDouble() { return x.nextDouble(); }
        public Factory forkFactory() {
            long a = x.nextLong();
            long b = x.nextLong();
            return name -> {
                long[] d = md5(name);
                return new XoroshiroSource(a ^ d[0], b ^ d[1]);
            };
        }
    }

    static long[] md5(String name) {
        try {
            byte[] d = MessageDigest.getInstance("MD5").digest(name.getBytes(StandardCharsets.UTF_8));
            ByteBuffer b = ByteBuffer.wrap(d);
            return new long[] {b.getLong(), b.getLong()};
        } catch (Exception e) {
            throw new RuntimeException(e);
        }
    }

    static Source source(String spec) {
        String[] p = spec.split(":", 3);
        switch (p[0]) {
        case "legacy":
            return new LegacySource(Long.parseLong(p[1]));
        case "named": {
            XoroshiroSource world = new XoroshiroSource(Long.parseLong(p[1]));
            return world.forkFactory().forName(p[2]);
        }
        case "legacynamed": {
            long seed = Long.parseLong(p[1]);
            if (p[2].equals("zuriredev:terrain")) return new LegacySource(seed);
            long positional = new Random(seed).nextLong();
            return new LegacySource((long) p[2].hashCode() ^ positional);
        }
        default:
            throw new IllegalArgumentException(spec);
        }
    }

    // ---- Improved gradient noise, single precision after the lattice step ----

    static final float[][] G = {
        {1, 1, 0}, {-1, 1, 0}, {1, -1, 0}, {-1, -1, 0}, {1, 0, 1}, {-1, 0, 1}, {1, 0, -1}, {-1, 0, -1},
        {0, 1, 1}, {0, -1, 1}, {0, 1, -1}, {0, -1, -1}, {1, 1, 0}, {0, -1, 1}, {-1, 1, 0}, {0, -1, -1},
    };

    static final class Perm {
        double xo, yo, zo;
        int[] p = new int[256];
        Perm(Source s) {
            xo = s.nextDouble() * 256;
            yo = s.nextDouble() * 256;
            zo = s.nextDouble() * 256;
            for (int i = 0; i < 256; i++) p[i] = i;
            for (int i = 0; i < 256; i++) {
                int j = s.nextInt(256 - i);
                int t = p[i];
                p[i] = p[i + j];
                p[i + j] = t;
            }
        }
        int P(int v) { return p[v & 255]; }
    }

    static double wrap(double c) { return c - Math.floor(c / 33554432.0 + 0.5) * 33554432.0; }

    static float fade(float t) { return ((6f * t - 15f) * t + 10f) * (t * (t * t)); }

    static float lerp(float t, float a, float b) { return a + (b - a) * t; }

    static float corner(Perm n, int X, int Y, int Z, int a, int b, int c, float fx, float fy, float fz) {
        int h = n.P(n.P(n.P(X + a) + Y + b) + Z + c);
        float[] g = G[h & 15];
        return g[0] * (fx - a) + g[1] * (fy - b) + g[2] * (fz - c);
    }

    static float cell(Perm n, int X, int Y, int Z, float fx, float fy, float fz, float fyFade) {
        X &= 255;
        Y &= 255;
        Z &= 255;
        float u = fade(fx), v = fade(fyFade), w = fade(fz);
        float[][][] g = new float[2][2][2];
        for (int a = 0; a < 2; a++)
            for (int b = 0; b < 2; b++)
                for (int c = 0; c < 2; c++) g[a][b][c] = corner(n, X, Y, Z, a, b, c, fx, fy, fz);
        float e00 = lerp(u, g[0][0][0], g[1][0][0]);
        float e10 = lerp(u, g[0][1][0], g[1][1][0]);
        float e01 = lerp(u, g[0][0][1], g[1][0][1]);
        float e11 = lerp(u, g[0][1][1], g[1][1][1]);
        float f0 = lerp(v, e00, e10);
        float f1 = lerp(v, e01, e11);
        return lerp(w, f0, f1);
    }

    static float sample(Perm n, double x, double y, double z) {
        x = wrap(x) + n.xo;
        y = wrap(y) + n.yo;
        z = wrap(z) + n.zo;
        int cx = (int) Math.floor(x), cy = (int) Math.floor(y), cz = (int) Math.floor(z);
        float fy = (float) (y - cy);
        return cell(n, cx, cy, cz, (float) (x - cx), fy, (float) (z - cz), fy);
    }

    static float blendedSample(Perm n, double yStep, double x, double y, double z) {
        double yMax = y;
        x = wrap(x) + n.xo;
        y = wrap(y) + n.yo;
        z = wrap(z) + n.zo;
        int cx = (int) Math.floor(x), cy = (int) Math.floor(y), cz = (int) Math.floor(z);
        double fyD = y - cy;
        double m = (0 <= yMax && yMax < fyD) ? yMax : fyD;
        int k = (int) Math.floor(m / yStep + (double) 1.0e-7f);
        double yAdj = fyD - yStep * k;
        return cell(n, cx, cy, cz, (float) (x - cx), (float) yAdj, (float) (z - cz), (float) fyD);
    }

    // ---- Octave noise ----

    static final class Octave {
        Perm noise;
        double frequency;
        float amplitude;
        Octave(Perm noise, double frequency, float amplitude) {
            this.noise = noise;
            this.frequency = frequency;
            this.amplitude = amplitude;
        }
    }

    static final class Built {
        double factor;
        List<Octave> octaves = new ArrayList<>();
        float sample(double x, double y, double z) {
            float sum = 0;
            for (Octave o : octaves) sum += o.amplitude * NoiseOracle.sample(o.noise, o.frequency * x, o.frequency * y, o.frequency * z);
            return sum;
        }
    }

    // Planned octaves: {octave number, frequency, amplitude}; the factor goes into out[0].
    static List<double[]> plan(int base, int n, double baseAmplitude, double[] mods, int normalize, double[] out) {
        List<double[]> specs = new ArrayList<>();
        double frequency = Math.pow(2, base);
        double amplitude = baseAmplitude;
        if (normalize != 1) amplitude = baseAmplitude * (Math.pow(2, n - 1) / (Math.pow(2, n) - 1));
        for (int i = 0; i < n; i++) {
            if (mods.length == 0) specs.add(new double[] {base + i, frequency, amplitude});
            else if (mods[i] != 0) specs.add(new double[] {base + i, frequency, mods[i] * amplitude});
            frequency *= 2;
            amplitude /= 2;
        }
        double factor = 0;
        if (!specs.isEmpty()) {
            double sum = 0, comp = 0, plain = 0, squares = 0;
            for (double[] s : specs) {
                double v = Math.abs(s[2]);
                double y = v - comp;
                double t = sum + y;
                comp = (t - sum) - y;
                sum = t;
                plain += v;
                double d = s[2] * 0.2702247831245211;
                squares += d * d;
            }
            double s1 = sum - comp;
            if (Double.isNaN(s1) && Double.isInfinite(plain)) s1 = plain;
            double root = Math.sqrt(squares);
            factor = root == 0 ? 0 : (s1 * 0.3333333333333333) / (root * 1.4142135623730951);
            if (normalize == 2 && factor != 0) {
                int lo = 0, hi = n - 1;
                if (mods.length != 0) {
                    lo = Integer.MAX_VALUE;
                    hi = Integer.MIN_VALUE;
                    for (int i = 0; i < n; i++)
                        if (mods[i] != 0) {
                            lo = Math.min(lo, i);
                            hi = Math.max(hi, i);
                        }
                }
                double deviation = n < 1 ? 0.15000000000000002 : (1.0 / (hi - lo + 1) + 1) * 0.1;
                factor = baseAmplitude * 0.5 * 0.3333333333333333 / deviation;
            }
        }
        out[0] = factor;
        return specs;
    }

    static Built positional(Source s, int base, int n, double amp, double[] mods, int normalize) {
        Built b = new Built();
        double[] f = new double[1];
        List<double[]> specs = plan(base, n, amp, mods, normalize, f);
        b.factor = f[0];
        Factory first = s.forkFactory();
        Factory second = s.forkFactory();
        for (double[] spec : specs) {
            String name = "octave_" + (int) spec[0];
            float a = (float) (spec[2] * b.factor);
            b.octaves.add(new Octave(new Perm(first.forName(name)), spec[1], a));
            b.octaves.add(new Octave(new Perm(second.forName(name)), spec[1] * 1.0181268882175227, a));
        }
        return b;
    }

    // One legacy octave set: the first noise always, then downward; a gap costs 262 nextInt().
    static List<Octave> legacySet(Source s, double[] w, int first) {
        int n = w.length, j = -first;
        Perm[] slots = new Perm[n];
        Perm candidate = new Perm(s);
        if (first <= 0 && j < n && w[j] != 0) slots[j] = candidate;
        for (int k = j - 1; k >= 0; k--) {
            if (k < n && w[k] != 0) slots[k] = new Perm(s);
            else for (int d = 0; d < 262; d++) s.nextInt();
        }
        List<Octave> out = new ArrayList<>();
        double frequency = Math.pow(2, first);
        double factor = Math.pow(2, n - 1) / (Math.pow(2, n) - 1);
        for (int i = 0; i < n; i++) {
            if (slots[i] != null) out.add(new Octave(slots[i], frequency, (float) (w[i] * factor)));
            frequency *= 2;
            factor /= 2;
        }
        return out;
    }

    static Built legacy(Source s, int base, int n, double amp, double[] mods, int normalize) {
        Built b = new Built();
        double[] f = new double[1];
        plan(base, n, amp, mods, normalize, f);
        b.factor = f[0];
        double[] w = mods;
        if (w.length == 0) {
            w = new double[n];
            Arrays.fill(w, 1.0);
        }
        List<Octave> one = legacySet(s, w, base);
        List<Octave> two = legacySet(s, w, base);
        float c = (float) (b.factor * amp);
        for (Octave o : one) b.octaves.add(new Octave(o.noise, o.frequency, o.amplitude * c));
        for (Octave o : two) b.octaves.add(new Octave(o.noise, o.frequency * 1.0181268882175227, o.amplitude * c));
        return b;
    }

    // ---- Blended noise ----

    static final class Blended {
        Perm noise;
        double yStep, frequency;
        float amplitude;
    }

    static List<Blended> blendedList(Source s, int first, double smear, double total) {
        int count = 1 - first;
        List<Blended> out = new ArrayList<>();
        for (int k = 0; k < count; k++) {
            Blended o = new Blended();
            o.noise = new Perm(s);
            o.frequency = Math.pow(2, -k);
            o.yStep = smear * Math.pow(2, -k);
            o.amplitude = (float) (total * Math.pow(2, k) / (Math.pow(2, count) - 1));
            out.add(o);
        }
        return out;
    }

    static float blendedSum(List<Blended> list, double x, double y, double z) {
        float sum = 0;
        for (Blended o : list) sum += o.amplitude * blendedSample(o.noise, o.yStep, x * o.frequency, y * o.frequency, z * o.frequency);
        return sum;
    }

    // ---- Simplex noise, double precision ----

    static final int[][] SG = {
        {1, 1, 0}, {-1, 1, 0}, {1, -1, 0}, {-1, -1, 0}, {1, 0, 1}, {-1, 0, 1},
        {1, 0, -1}, {-1, 0, -1}, {0, 1, 1}, {0, -1, 1}, {0, 1, -1}, {0, -1, -1},
    };
    static final double F2 = 0.5 * (Math.sqrt(3.0) - 1.0);
    static final double G2 = (3.0 - Math.sqrt(3.0)) / 6.0;

    static double simplexCorner(Perm n, int gi, double x, double y) {
        double c = 0.5 - x * x - y * y;
        if (c < 0) return 0;
        c *= c;
        int[] g = SG[gi];
        return c * c * (g[0] * x + g[1] * y + g[2] * 0.0);
    }

    static double simplex(Perm n, double x, double y) {
        double s = (x + y) * F2;
        int i = (int) Math.floor(x + s), j = (int) Math.floor(y + s);
        double t = (double) (i + j) * G2;
        double x0 = x - (i - t), y0 = y - (j - t);
        int i1 = x0 > y0 ? 1 : 0, j1 = x0 > y0 ? 0 : 1;
        double x1 = x0 - i1 + G2, y1 = y0 - j1 + G2;
        double x2 = x0 - 1.0 + 2.0 * G2, y2 = y0 - 1.0 + 2.0 * G2;
        int g0 = n.P(i + n.P(j)) % 12;
        int g1 = n.P(i + i1 + n.P(j + j1)) % 12;
        int g2 = n.P(i + 1 + n.P(j + 1)) % 12;
        double c0 = simplexCorner(n, g0, x0, y0), c1 = simplexCorner(n, g1, x1, y1), c2 = simplexCorner(n, g2, x2, y2);
        return 70.0 * (c1 + c0 + c2);
    }

    static final class Octaves {
        Perm[] slots;
        double valueFactor, inputFactor;
        Octaves(Source s, int[] list) {
            TreeSet<Integer> set = new TreeSet<>();
            for (int o : list) set.add(o);
            int low = set.first(), high = set.last(), count = high - low + 1;
            slots = new Perm[count];
            Perm zero = new Perm(s);
            if (high >= 0 && high < count && set.contains(0)) slots[high] = zero;
            if (low < 0)
                for (int j = high + 1; j < count; j++) {
                    if (j >= 0 && set.contains(high - j)) slots[j] = new Perm(s);
                    else for (int d = 0; d < 262; d++) s.nextInt();
                }
            inputFactor = Math.pow(2, high);
            valueFactor = 1.0 / (Math.pow(2, count) - 1);
        }
        double sample(double x, double z, boolean offsets) {
            double value = 0, in = inputFactor, val = valueFactor;
            for (Perm p : slots) {
                if (p != null) value += simplex(p, x * in + (offsets ? p.xo : 0), z * in + (offsets ? p.yo : 0)) * val;
                val *= 2;
                in /= 2;
            }
            return value;
        }
    }

    // ---- Arguments and output ----

    static double d(String hex) { return Double.longBitsToDouble(Long.parseUnsignedLong(hex, 16)); }

    static List<double[]> points(String text) {
        List<double[]> out = new ArrayList<>();
        if (text.isEmpty()) return out;
        for (String p : text.split(";")) {
            String[] c = p.split(",");
            double[] v = new double[c.length];
            for (int i = 0; i < c.length; i++) v[i] = d(c[i]);
            out.add(v);
        }
        return out;
    }

    static List<int[]> intPoints(String text) {
        List<int[]> out = new ArrayList<>();
        for (String p : text.split(";")) {
            String[] c = p.split(",");
            int[] v = new int[c.length];
            for (int i = 0; i < c.length; i++) v[i] = Integer.parseInt(c[i]);
            out.add(v);
        }
        return out;
    }

    static String bits(double v) { return Long.toString(Double.doubleToRawLongBits(v)); }
    static String bits(float v) { return Integer.toString(Float.floatToRawIntBits(v)); }

    static String table(Perm p) {
        StringBuilder b = new StringBuilder();
        for (int v : p.p) b.append(String.format("%02x", v));
        return b.toString();
    }

    static String header(Perm p) { return bits(p.xo) + " " + bits(p.yo) + " " + bits(p.zo) + " " + table(p); }

    // Commands are separated by "+" arguments; each one's lines end with a line "=end".
    public static void main(String[] args) {
        StringBuilder out = new StringBuilder();
        List<String> command = new ArrayList<>();
        for (String a : args) {
            if (a.equals("+")) {
                run(command.toArray(new String[0]), out);
                command.clear();
            } else {
                command.add(a);
            }
        }
        run(command.toArray(new String[0]), out);
        System.out.print(out);
    }

    static void run(String[] args, StringBuilder out) {
        switch (args[0]) {
        case "perm": {
            Source s = source(args[1]);
            Perm p = new Perm(s);
            out.append(header(p)).append('\n').append(s.nextInt()).append('\n');
            for (double[] v : points(args[2])) out.append(bits(sample(p, v[0], v[1], v[2]))).append('\n');
            break;
        }
        case "blended-octave": {
            Perm p = new Perm(source(args[1]));
            double yStep = d(args[2]);
            for (double[] v : points(args[3])) out.append(bits(blendedSample(p, yStep, v[0], v[1], v[2]))).append('\n');
            break;
        }
        case "noise": {
            Source s = source(args[1]);
            int base = Integer.parseInt(args[3]), n = Integer.parseInt(args[4]);
            double amp = d(args[5]);
            int normalize = Integer.parseInt(args[6]);
            double[] mods = args[7].equals("-") ? new double[0] : Arrays.stream(args[7].split(",")).mapToDouble(NoiseOracle::d).toArray();
            Built b = args[2].equals("legacy") ? legacy(s, base, n, amp, mods, normalize) : positional(s, base, n, amp, mods, normalize);
            out.append(bits(b.factor)).append(' ').append(b.octaves.size()).append('\n');
            for (Octave o : b.octaves) out.append(bits(o.frequency)).append(' ').append(bits(o.amplitude)).append(' ').append(header(o.noise)).append('\n');
            out.append(s.nextInt()).append('\n');
            for (double[] v : points(args[8])) out.append(bits(b.sample(v[0], v[1], v[2]))).append('\n');
            break;
        }
        case "blended": {
            Source s = source(args[1]);
            double xz = d(args[2]), y = d(args[3]), xzf = d(args[4]), yf = d(args[5]), smearMul = d(args[6]);
            double limitXZ = 684.412 * xz, limitY = 684.412 * y, smear = limitY * smearMul;
            List<Blended> min = blendedList(s, -15, smear, 0.9999847412109375);
            List<Blended> max = blendedList(s, -15, smear, 0.9999847412109375);
            List<Blended> main = blendedList(s, -7, smear / yf, 12.75);
            double mainXZ = limitXZ / xzf, mainY = limitY / yf;
            out.append(bits(limitXZ)).append(' ').append(bits(limitY)).append(' ').append(bits(mainXZ)).append(' ').append(bits(mainY)).append('\n');
            for (List<Blended> list : List.of(min, max, main)) {
                for (Blended o : list) out.append(bits(o.yStep)).append(',').append(bits(o.frequency)).append(',').append(bits(o.amplitude)).append(' ');
                out.append('\n');
            }
            out.append(s.nextInt()).append('\n');
            for (int[] v : intPoints(args[7])) {
                float t = blendedSum(main, mainXZ * v[0], mainY * v[1], mainXZ * v[2]) + 0.5f;
                float r;
                if (t <= 0) r = blendedSum(min, limitXZ * v[0], limitY * v[1], limitXZ * v[2]);
                else if (t >= 1) r = blendedSum(max, limitXZ * v[0], limitY * v[1], limitXZ * v[2]);
                else {
                    float lo = blendedSum(min, limitXZ * v[0], limitY * v[1], limitXZ * v[2]);
                    float hi = blendedSum(max, limitXZ * v[0], limitY * v[1], limitXZ * v[2]);
                    r = lo + (hi - lo) * t;
                }
                out.append(bits(r)).append('\n');
            }
            break;
        }
        case "simplex": {
            Source s = source(args[1]);
            Perm p = new Perm(s);
            out.append(header(p)).append('\n').append(s.nextInt()).append('\n');
            for (double[] v : points(args[2])) out.append(bits(simplex(p, v[0], v[1]))).append('\n');
            break;
        }
        case "simplex-octaves": {
            Source s = source(args[1]);
            int[] list = Arrays.stream(args[2].split(",")).mapToInt(Integer::parseInt).toArray();
            Octaves o = new Octaves(s, list);
            StringBuilder slots = new StringBuilder();
            for (Perm p : o.slots) slots.append(p == null ? "-" : bits(p.xo)).append(' ');
            out.append(slots.toString().trim()).append('\n');
            out.append(bits(o.inputFactor)).append(' ').append(bits(o.valueFactor)).append('\n');
            out.append(s.nextInt()).append('\n');
            for (double[] v : points(args[3]))
                out.append(bits(o.sample(v[0], v[1], false))).append(' ').append(bits(o.sample(v[0], v[1], true))).append('\n');
            break;
        }
        case "climate": {
            Octaves set0 = new Octaves(new LegacySource(1234), new int[] {0});
            Octaves set1 = new Octaves(new LegacySource(3456), new int[] {-2, -1, 0});
            Octaves set2 = new Octaves(new LegacySource(2345), new int[] {0});
            for (int[] v : intPoints(args[1])) {
                int x = v[0], y = v[1], z = v[2], sea = v[3];
                float temperature = Float.intBitsToFloat(v[4]);
                float adjusted = temperature;
                if (y > sea + 17) {
                    double n = set0.sample((double) ((float) x * 0.125f), (double) ((float) z * 0.125f), false);
                    float f = (float) (n * 8.0);
                    adjusted = temperature - ((float) y + f - (float) (sea + 17)) * 0.05f / 40.0f;
                }
                double a = set1.sample(x * 0.05, z * 0.05, false), b = set2.sample(x * 0.2, z * 0.2, false);
                float frozen = (7.0 * a + b < 0.3 && set2.sample(x * 0.09, z * 0.09, false) < 0.8) ? 0.2f : temperature;
                out.append(bits(adjusted)).append(' ').append(bits(frozen)).append(' ').append(bits(set2.sample(x, z, false))).append('\n');
            }
            break;
        }
        case "end-islands": {
            Random r = new Random(Long.parseLong(args[1]));
            for (int i = 0; i < 17292; i++) r.nextInt();
            out.append(r.nextInt()).append(' ').append(r.nextInt()).append(' ').append(r.nextInt()).append('\n');
            break;
        }
        case "world":
            for (int a = 1; a < args.length; a++) {
                long seed = Long.parseLong(args[a]);
                jdk.random.Xoroshiro128PlusPlus x = new jdk.random.Xoroshiro128PlusPlus(seed);
                out.append(Long.toUnsignedString(x.nextLong())).append(' ').append(Long.toUnsignedString(x.nextLong()));
                out.append(' ').append(new Random(seed).nextLong()).append('\n');
            }
            break;
        case "legacy-state": {
            long seed = Long.parseLong(args[1]);
            long positional = new Random(seed).nextLong();
            for (int a = 2; a < args.length; a++) {
                Source s = source("legacynamed:" + seed + ":" + args[a]);
                long factorSeed = new Random((long) args[a].hashCode() ^ positional).nextLong();
                out.append(s.nextInt()).append(' ').append(s.nextInt()).append(' ').append(s.nextInt()).append(' ').append(factorSeed).append('\n');
            }
            break;
        }
        default:
            throw new IllegalArgumentException("unknown mode " + args[0]);
        }
        out.append("=end\n");
    }
}
