// A second implementation of point evaluation of density nodes, written from the node
// definitions in Java's strict single-precision arithmetic. Math.min/max(float) are the IEEE
// 754-2019 minimum and maximum, (int) casts saturate with NaN giving 0, and int arithmetic
// wraps: exactly the rules the C++ evaluator must follow. Noises come from NoiseOracle (built for
// world seed 42 from the kit's noise files).
//
// Reads one case a line from the file named by the first argument and prints one line per case:
// the float result's raw bits in decimal. Floats are given as 8 hex digits of raw bits, doubles
// as 16, integers in decimal. Cases:
//   op <code> <a> <b> <c> <f0> <f1>         ops 1..22 on constant operands a, b, c
//   select <input> <n> <n thresholds> <n+1 values>
//   gradient <axis> <from> <low> <high> <f0> <f1> <x> <y> <z>
//   distance <metric> <d0> <d1> <f0> <x> <y> <z>
//   spline <spline> <x> <y> <z>             spline = <coordinate> <count> then per point
//                                           <location> <derivative> (v <value> | s <spline>)
//   top <lower> <cell> <upper> <axis-y gradient: from low high f0 f1> <x> <y> <z>
//   interp <W> <V> <d0> <d1> <f0> <x> <y> <z>   over the squared distance to the point
//   slice <axis> <coordinate> <d0> <d1> <f0> <x> <y> <z>   over the distance to the point
//   islands <x> <y> <z>
//   noise <mode> <d0> <d1> <sx> <sy> <sz> <x> <y> <z>   the noise "offset"
//   shift <26|27|28> <x> <y> <z>
//   blended <x> <y> <z>                     xz 0.25, y 0.125, factors 80 and 160, smear 8
import java.nio.file.Files;
import java.nio.file.Paths;
import java.util.List;
import java.util.Random;

public class DensityOracle {
    static final long SEED = 42;

    static float f(String hex) { return Float.intBitsToFloat((int) Long.parseLong(hex, 16)); }
    static double d(String hex) { return Double.longBitsToDouble(Long.parseUnsignedLong(hex, 16)); }

    // ---- Operations on values ----

    static float op(int code, float a, float b, float c, float k, float k2) {
        switch (code) {
        case 1: return a + b;
        case 2: return a - b;
        case 3: return a == 0 ? 0f : a * b;
        case 4: return a == 0 ? 0f : a / b;
        case 5: return Math.min(a, b);
        case 6: return Math.max(a, b);
        case 7: return k + a;
        case 8: return k - a;
        case 9: return k * a;
        case 10: return k / a;
        case 11: return Math.min(a, k);
        case 12: return Math.max(a, k);
        case 13: return Float.intBitsToFloat(Float.floatToRawIntBits(a) & 0x7fffffff);
        case 14: return a * a;
        case 15: return a * a * a;
        case 16: return a > 0 ? a : a * 0.5f;
        case 17: return a > 0 ? a : a * 0.25f;
        case 18: {
            if (a < -1f) return -0.45833334f;
            if (a < 1f) return a * 0.5f - ((a * a) * a) / 24f;
            float s = Float.isNaN(a) ? a : 1f;
            return 0.5f * s - s * (s * s) / 24f;
        }
        case 19: return Float.intBitsToFloat(Float.floatToRawIntBits(a) ^ 0x80000000);
        case 20: return a < k ? k : Math.min(a, k2);
        case 21: return a == 0 ? b : a == 1 ? c : (c - b) * a + b;
        case 22: return (k <= a && a < k2) ? b : c;
        default: throw new IllegalArgumentException("op " + code);
        }
    }

    static float gradient(int axis, int from, int low, int high, float f0, float f1, int x, int y, int z) {
        int v = axis == 1 ? y : axis == 2 ? z : x;
        v = Math.max(low, Math.min(high, v));
        return (float) ((long) v - from) * f1 + f0;
    }

    static float distance(int metric, double d0, double d1, float f0, int x, int y, int z) {
        float dx = (float) ((long) x - (int) d0), dy = (float) ((long) y - (int) d1), dz = (float) ((long) z - (int) f0);
        switch (metric) {
        case 1: return Math.abs(dx) + Math.abs(dy) + Math.abs(dz);
        case 2: return Math.max(Math.max(Math.abs(dx), Math.abs(dy)), Math.abs(dz));
        case 3: return dx * dx + dy * dy + dz * dz;
        default: return (float) Math.sqrt(dx * dx + dy * dy + dz * dz);
        }
    }

    // ---- Splines ----

    static final class Spline {
        float coordinate;
        float[] location, derivative, value;
        Spline[] nested;
    }

    static int at;

    static Spline readSpline(String[] t) {
        Spline s = new Spline();
        s.coordinate = f(t[at++]);
        int n = Integer.parseInt(t[at++]);
        s.location = new float[n];
        s.derivative = new float[n];
        s.value = new float[n];
        s.nested = new Spline[n];
        for (int i = 0; i < n; i++) {
            s.location[i] = f(t[at++]);
            s.derivative[i] = f(t[at++]);
            if (t[at++].equals("v")) s.value[i] = f(t[at++]);
            else s.nested[i] = readSpline(t);
        }
        return s;
    }

    static float pointValue(Spline s, int i) { return s.nested[i] != null ? spline(s.nested[i]) : s.value[i]; }

    static float spline(Spline s) {
        float c = s.coordinate;
        int n = s.location.length;
        int k = 0;  // the points whose location is not above c
        while (k < n && !(s.location[k] > c)) k++;
        if (k > 0 && k < n) {
            int i = k - 1;
            float p = pointValue(s, i), q = pointValue(s, i + 1);
            float dl = s.location[i + 1] - s.location[i];
            float t = (c - s.location[i]) / dl;
            float sd = q - p;
            float u = s.derivative[i] * dl - sd;
            float w = sd - dl * s.derivative[i + 1] - u;
            return (1 - t) * t * (w * t + u) + (sd * t + p);
        }
        int e = k == 0 ? 0 : n - 1;
        float v = pointValue(s, e);
        return s.derivative[e] != 0 ? v + (c - s.location[e]) * s.derivative[e] : v;
    }

    // ---- Position-dependent nodes ----

    static float top(int lower, int cell, float upper, int[] g, float gf0, float gf1, int x, int z) {
        int t = (int) Math.floor(upper / (float) cell);
        int start = t * cell;
        if (lower >= start) return lower;
        for (long y = start; y >= lower; y -= cell)
            if (gradient(1, g[0], g[1], g[2], gf0, gf1, x, (int) y, z) > 0) return (float) y;
        return lower;
    }

    static float interpolated(int w, int v, double d0, double d1, float f0, int x, int y, int z) {
        int x0 = Math.floorDiv(x, w) * w, y0 = Math.floorDiv(y, v) * v, z0 = Math.floorDiv(z, w) * w;
        if (x == x0 && y == y0 && z == z0) return distance(3, d0, d1, f0, x, y, z);
        float[] c = new float[8];
        for (int k = 0; k < 8; k++)
            c[k] = distance(3, d0, d1, f0, (k & 1) != 0 ? x0 + w : x0, (k & 2) != 0 ? y0 + v : y0, (k & 4) != 0 ? z0 + w : z0);
        float fx = (float) (x - x0) / w, fy = (float) (y - y0) / v, fz = (float) (z - z0) / w;
        float e00 = lerp(fx, c[0], c[1]), e10 = lerp(fx, c[2], c[3]), e01 = lerp(fx, c[4], c[5]), e11 = lerp(fx, c[6], c[7]);
        return lerp(fz, lerp(fy, e00, e10), lerp(fy, e01, e11));
    }

    static float lerp(float t, float p, float q) { return (q - p) * t + p; }

    static NoiseOracle.Perm islandsNoise;

    static float islands(int x, int z) {
        if (islandsNoise == null) {
            NoiseOracle.Source s = new NoiseOracle.LegacySource(SEED);
            for (int i = 0; i < 17292; i++) s.nextInt();
            islandsNoise = new NoiseOracle.Perm(s);
        }
        float m = -100;
        int cx = x / 16, cz = z / 16;
        for (long i = cx - 12; i <= cx + 12; i++) {
            for (long j = cz - 12; j <= cz + 12; j++) {
                if (i * i + j * j <= 4096) continue;
                if (!(NoiseOracle.simplex(islandsNoise, (double) i, (double) j) < -0.9)) continue;
                float h = ((float) Math.abs(i) * 3439f + (float) Math.abs(j) * 147f) % 13f + 9f;
                float dx = (float) ((x / 8) % 2 - 2 * (i - cx)), dz = (float) ((z / 8) % 2 - 2 * (j - cz));
                float v = 100f - h * (float) Math.sqrt(dx * dx + dz * dz);
                v = Math.max(-100f, Math.min(80f, v));
                m = Math.max(m, v);
            }
        }
        return (float) (((double) m - 8.0) / 128.0);
    }

    static NoiseOracle.Built offsetNoise;

    static NoiseOracle.Built offset() {
        if (offsetNoise == null)
            offsetNoise = NoiseOracle.positional(NoiseOracle.source("named:" + SEED + ":zuriredev:offset"), -3, 4, 1.0,
                                                 new double[] {1, 1, 1, 0}, 0);
        return offsetNoise;
    }

    static List<NoiseOracle.Blended> bMin, bMax, bMain;
    static double limitXZ, limitY, mainXZ, mainY;

    static float blended(int x, int y, int z) {
        if (bMin == null) {
            NoiseOracle.Source s = NoiseOracle.source("named:" + SEED + ":zuriredev:terrain");
            limitXZ = 684.412 * 0.25;
            limitY = 684.412 * 0.125;
            double smear = limitY * 8;
            bMin = NoiseOracle.blendedList(s, -15, smear, 0.9999847412109375);
            bMax = NoiseOracle.blendedList(s, -15, smear, 0.9999847412109375);
            bMain = NoiseOracle.blendedList(s, -7, smear / 160, 12.75);
            mainXZ = limitXZ / 80;
            mainY = limitY / 160;
        }
        float t = NoiseOracle.blendedSum(bMain, mainXZ * x, mainY * y, mainXZ * z) + 0.5f;
        float lo = NoiseOracle.blendedSum(bMin, limitXZ * x, limitY * y, limitXZ * z);
        if (t <= 0) return lo;
        float hi = NoiseOracle.blendedSum(bMax, limitXZ * x, limitY * y, limitXZ * z);
        if (t >= 1) return hi;
        return lo + (hi - lo) * t;
    }

    static float evaluate(String[] t) {
        switch (t[0]) {
        case "op":
            return op(Integer.parseInt(t[1]), f(t[2]), f(t[3]), f(t[4]), f(t[5]), f(t[6]));
        case "select": {
            float input = f(t[1]);
            int n = Integer.parseInt(t[2]);
            int j = 0;
            while (j < n && !(input < f(t[3 + j]))) j++;
            return f(t[3 + n + j]);
        }
        case "gradient":
            return gradient(Integer.parseInt(t[1]), Integer.parseInt(t[2]), Integer.parseInt(t[3]), Integer.parseInt(t[4]),
                            f(t[5]), f(t[6]), Integer.parseInt(t[7]), Integer.parseInt(t[8]), Integer.parseInt(t[9]));
        case "distance":
            return distance(Integer.parseInt(t[1]), d(t[2]), d(t[3]), f(t[4]), Integer.parseInt(t[5]), Integer.parseInt(t[6]),
                            Integer.parseInt(t[7]));
        case "spline":
            at = 1;
            return spline(readSpline(t));
        case "top": {
            int[] g = {Integer.parseInt(t[4]), Integer.parseInt(t[5]), Integer.parseInt(t[6])};
            return top(Integer.parseInt(t[1]), Integer.parseInt(t[2]), f(t[3]), g, f(t[7]), f(t[8]), Integer.parseInt(t[9]),
                       Integer.parseInt(t[11]));
        }
        case "interp":
            return interpolated(Integer.parseInt(t[1]), Integer.parseInt(t[2]), d(t[3]), d(t[4]), f(t[5]), Integer.parseInt(t[6]),
                                Integer.parseInt(t[7]), Integer.parseInt(t[8]));
        case "slice": {
            int axis = Integer.parseInt(t[1]), coordinate = Integer.parseInt(t[2]);
            int x = Integer.parseInt(t[6]), y = Integer.parseInt(t[7]), z = Integer.parseInt(t[8]);
            if (axis == 0) x = coordinate;
            else if (axis == 1) y = coordinate;
            else if (axis == 2) z = coordinate;
            return distance(0, d(t[3]), d(t[4]), f(t[5]), x, y, z);
        }
        case "islands":
            return islands(Integer.parseInt(t[1]), Integer.parseInt(t[3]));
        case "noise": {
            int mode = Integer.parseInt(t[1]);
            double d0 = d(t[2]), d1 = d(t[3]);
            int x = Integer.parseInt(t[7]), y = Integer.parseInt(t[8]), z = Integer.parseInt(t[9]);
            double nx = x * d0, ny = y * d1, nz = z * d0;
            if (mode != 0) {
                nx += f(t[4]);
                if (mode == 2) ny += f(t[5]);
                nz += f(t[6]);
            }
            return offset().sample(nx, ny, nz);
        }
        case "shift": {
            int x = Integer.parseInt(t[2]), y = Integer.parseInt(t[3]), z = Integer.parseInt(t[4]);
            switch (Integer.parseInt(t[1])) {
            case 26: return 4f * offset().sample(x * 0.25, 0, z * 0.25);
            case 27: return 4f * offset().sample(z * 0.25, x * 0.25, 0);
            default: return 4f * offset().sample(x * 0.25, y * 0.25, z * 0.25);
            }
        }
        case "blended":
            return blended(Integer.parseInt(t[1]), Integer.parseInt(t[2]), Integer.parseInt(t[3]));
        default:
            throw new IllegalArgumentException(t[0]);
        }
    }

    public static void main(String[] args) throws Exception {
        StringBuilder out = new StringBuilder();
        for (String line : Files.readAllLines(Paths.get(args[0]))) {
            if (line.isEmpty()) continue;
            out.append(Float.floatToRawIntBits(evaluate(line.trim().split(" ")))).append('\n');
        }
        System.out.print(out);
    }
}
