// A second implementation of the carvers' planning and of the ore veins, on java.util.Random,
// SplittableRandom and Java's strict float arithmetic, for the carver tests. Modes:
//   plan <seed> <sx> <sz>...       the plan of each source chunk (caves, tunnels, canyon), numbers as raw bits
//   trig <float bits>...           (float)Math.sin and (float)Math.cos of each angle, as bits
//   nether <seed> <cx> <cz>        the blocks the nether carver changes in chunk (cx, cz) of a world of
//                                  netherrack, as "x y z lava|air"
//   ores <seed> <ox> <oz> <skip>   the blocks the ore rows of chunk (ox, oz) change in a world of stone,
//                                  whole veins, rows listed in <skip> (comma list) left out
import java.util.ArrayList;
import java.util.List;
import java.util.Random;
import java.util.SplittableRandom;
import java.util.TreeMap;

public class CarverOracle {
    static final float TURN = 6.2831855f, QUARTER = 1.5707964f, PI = (float) Math.PI;
    static StringBuilder out = new StringBuilder();

    static String d(double v) { return Long.toHexString(Double.doubleToRawLongBits(v)); }
    static String f(float v) { return Integer.toHexString(Float.floatToRawIntBits(v)); }
    static float sin(float a) { return (float) Math.sin(a); }
    static float cos(float a) { return (float) Math.cos(a); }
    static float turn(Random r, float x) { float a = r.nextFloat(), b = r.nextFloat(), c = r.nextFloat(); return (a - b) * c * x; }
    static float stepSine(int i, int n) { return sin(PI * (float) i / (float) n); }

    static void largeFeature(Random r, long salt, int sx, int sz) {
        r.setSeed(salt);
        long a = r.nextLong(), b = r.nextLong();
        r.setSeed((long) sx * a ^ (long) sz * b ^ salt);
    }

    // The walk of a tunnel: position, angles and their speeds, one step at a time.
    static final class Walk {
        double x, y, z;
        float yaw, pitch, ps, ys;
        Walk(double x, double y, double z, float yaw, float pitch) { this.x = x; this.y = y; this.z = z; this.yaw = yaw; this.pitch = pitch; }
        void step(Random r, float keep) {
            float c = cos(pitch);
            x += (double) (cos(yaw) * c);
            y += (double) sin(pitch);
            z += (double) (sin(yaw) * c);
            pitch = pitch * keep + ps * 0.1f;
            yaw += ys * 0.1f;
            ps = ps * 0.9f + turn(r, 2.0f);
            ys = ys * 0.75f + turn(r, 4.0f);
        }
    }

    static void tunnel(String indent, long seed, double x, double y, double z, double hm, double vm, float th, float yaw,
                       float pitch, int i0, int n) {
        Random r = new Random(seed);
        int split = (n >= 2 ? r.nextInt(n / 2) : 0) + n / 4;
        float keep = r.nextInt(6) == 0 ? 0.92f : 0.7f;
        Walk wk = new Walk(x, y, z, yaw, pitch);
        List<String> steps = new ArrayList<>();
        for (int i = i0; i < n; i++) {
            wk.step(r, keep);
            if (i == split && th > 1.0f) {
                out.append(indent).append("tunnel ").append(n).append(' ').append(f(th)).append(' ').append(steps.size()).append(" 2\n");
                for (String s : steps) out.append(indent).append(s).append('\n');
                for (int b = 0; b < 2; b++) {
                    long bs = r.nextLong();
                    float bt = r.nextFloat() * 0.5f + 0.5f;
                    tunnel(indent + " ", bs, wk.x, wk.y, wk.z, hm, vm, bt, b == 0 ? wk.yaw - QUARTER : wk.yaw + QUARTER, wk.pitch / 3.0f, i, n);
                }
                return;
            }
            if (r.nextInt(4) != 0) {
                double base = 1.5 + (double) (stepSine(i, n) * th);
                steps.add("step " + d(wk.x) + " " + d(wk.y) + " " + d(wk.z) + " " + d(base * hm) + " " + d(base * vm) + " " + i);
            }
        }
        out.append(indent).append("tunnel ").append(n).append(' ').append(f(th)).append(' ').append(steps.size()).append(" 0\n");
        for (String s : steps) out.append(indent).append(s).append('\n');
    }

    static void plan(long seed, int sx, int sz) {
        Random r = new Random();
        float[] prob = {0.15f, 0.07f};
        int[] top = {180, 47};
        for (int k = 0; k < 2; k++) {
            largeFeature(r, seed + k, sx, sz);
            if (r.nextFloat() > prob[k]) continue;
            int count = r.nextInt(r.nextInt(r.nextInt(15) + 1) + 1);
            for (int c = 0; c < count; c++) {
                double x = 16.0 * sx + r.nextInt(16);
                double y = r.nextInt(top[k] + 57) - 56;
                double z = 16.0 * sz + r.nextInt(16);
                float hm = r.nextFloat() * 0.7f + 0.7f;
                float vm = r.nextFloat() * 0.49999994f + 0.8f;
                double floor = r.nextFloat() * 0.6f + -1.0f;
                int tunnels = 1;
                String room = "0";
                if (r.nextInt(4) == 0) {
                    float ys = r.nextFloat() * 0.79999995f + 0.1f;
                    float t = r.nextFloat() * 6.0f + 1.0f;
                    double rr = 1.5 + (double) t;
                    room = "1 " + d(x + 1.0) + " " + d(y) + " " + d(z) + " " + d(rr) + " " + d(rr * (double) ys);
                    tunnels = 1 + r.nextInt(4);
                }
                out.append("cave ").append(d(floor)).append(' ').append(room).append(' ').append(tunnels).append('\n');
                for (int t = 0; t < tunnels; t++) {
                    float yaw = r.nextFloat() * TURN;
                    float pitch = (r.nextFloat() - 0.5f) * 0.25f;
                    float th = r.nextFloat() * 2.0f;
                    th += r.nextFloat();
                    if (r.nextInt(10) == 0) { float a = r.nextFloat(), b = r.nextFloat(); th *= a * b * 3.0f + 1.0f; }
                    int n = 112 - r.nextInt(28);
                    long ts = r.nextLong();
                    tunnel(" ", ts, x, y, z, hm, vm, th, yaw, pitch, 0, n);
                }
            }
        }
        largeFeature(r, seed + 2, sx, sz);
        if (!(r.nextFloat() <= 0.01f)) { out.append("no canyon\n"); return; }
        double x = 16.0 * sx + r.nextInt(16), y = 10 + r.nextInt(58), z = 16.0 * sz + r.nextInt(16);
        float yaw = r.nextFloat() * TURN, pitch = r.nextFloat() * 0.25f + -0.125f;
        float th = r.nextFloat() * 4.0f;
        th += r.nextFloat() * 2.0f;
        int n = (int) (112.0f * (r.nextFloat() * 0.25f + 0.75f));
        Random w = new Random(r.nextLong());
        StringBuilder widths = new StringBuilder("widths");
        float g = 1.0f;
        for (int i = 0; i < 384; i++) {
            if (i == 0 || w.nextInt(3) == 0) { float a = w.nextFloat(); g = 1.0f + a * w.nextFloat(); }
            widths.append(' ').append(f(g * g));
        }
        List<String> steps = new ArrayList<>();
        float ps = 0, ys = 0;
        for (int j = 0; j < n; j++) {
            float c = cos(pitch);
            x += (double) (cos(yaw) * c);
            y += (double) sin(pitch);
            z += (double) (sin(yaw) * c);
            double base = 1.5 + (double) (stepSine(j, n) * th);
            double hr = base * (double) (w.nextFloat() * 0.25f + 0.75f);
            double vr = 3.0 * base * (double) (w.nextFloat() * 0.25f + 0.75f);
            pitch = pitch * 0.7f + ps * 0.05f;
            yaw += ys * 0.05f;
            ps = ps * 0.8f + turn(w, 2.0f);
            ys = ys * 0.5f + turn(w, 4.0f);
            if (w.nextInt(4) != 0) steps.add("step " + d(x) + " " + d(y) + " " + d(z) + " " + d(hr) + " " + d(vr) + " " + j);
        }
        out.append("canyon ").append(n).append(' ').append(f(th)).append(' ').append(steps.size()).append('\n');
        out.append(widths).append('\n');
        for (String s : steps) out.append(s).append('\n');
    }

    // ---- the nether ----
    static String[] nether;  // the chunk's blocks, (z * 16 + x) * 128 + y, null for netherrack
    static int netherMinX, netherMinZ;

    static void netherEllipsoid(double x, double y, double z, double hr, double vr) {
        if (Math.abs(x - (netherMinX + 8.0)) > 2 * hr + 16 || Math.abs(z - (netherMinZ + 8.0)) > 2 * hr + 16) return;
        int x0 = Math.max((int) Math.floor(x - hr) - netherMinX - 1, 0), x1 = Math.min((int) Math.floor(x + hr) - netherMinX, 15);
        int z0 = Math.max((int) Math.floor(z - hr) - netherMinZ - 1, 0), z1 = Math.min((int) Math.floor(z + hr) - netherMinZ, 15);
        int yLow = Math.max((int) Math.floor(y - vr) - 1, 0), yHigh = Math.min((int) Math.floor(y + vr) + 1, 127);
        for (int lx = x0; lx <= x1; lx++)
            for (int lz = z0; lz <= z1; lz++) {
                double dx = (netherMinX + lx + 0.5 - x) / hr, dz = (netherMinZ + lz + 0.5 - z) / hr;
                if (dx * dx + dz * dz >= 1.0) continue;
                for (int by = yHigh; by > yLow; by--) {
                    double dy = (by - 0.5 - y) / vr;
                    if (dy <= -0.7 || dx * dx + dz * dz + dy * dy >= 1.0) continue;
                    int at = (lz * 16 + lx) * 128 + by;
                    if (nether[at] != null && !nether[at].equals("netherrack")) continue;  // carved already
                    nether[at] = by < 32 ? "lava" : "air";
                }
            }
    }

    static void netherTunnel(long seed, double x, double y, double z, float th, float yaw, float pitch, int i0, int n, double ys) {
        Random r = new Random(seed);
        int split = (n >= 2 ? r.nextInt(n / 2) : 0) + n / 4;
        float keep = r.nextInt(6) == 0 ? 0.92f : 0.7f;
        Walk wk = new Walk(x, y, z, yaw, pitch);
        for (int i = i0; i < n; i++) {
            wk.step(r, keep);
            if (i == split && th > 1.0f) {
                for (int b = 0; b < 2; b++) {
                    long bs = r.nextLong();
                    float bt = r.nextFloat() * 0.5f + 0.5f;
                    netherTunnel(bs, wk.x, wk.y, wk.z, bt, b == 0 ? wk.yaw - QUARTER : wk.yaw + QUARTER, wk.pitch / 3.0f, i, n, 1.0);
                }
                return;
            }
            if (r.nextInt(4) == 0) continue;
            double dx = wk.x - (netherMinX + 8.0), dz = wk.z - (netherMinZ + 8.0), left = n - i;
            double w = (double) ((2.0f + th) + 16.0f);
            if (dx * dx + dz * dz - left * left > w * w) return;
            double h = 1.5 + (double) (stepSine(i, n) * th);
            netherEllipsoid(wk.x, wk.y, wk.z, h, ys * h);
        }
    }

    static void nether(long seed, int cx, int cz) {
        nether = new String[16 * 16 * 128];
        netherMinX = 16 * cx;
        netherMinZ = 16 * cz;
        Random r = new Random();
        for (int sz = cz - 8; sz <= cz + 8; sz++)
            for (int sx = cx - 8; sx <= cx + 8; sx++) {
                largeFeature(r, seed, sx, sz);
                if (r.nextFloat() > 0.2f) continue;
                int count = r.nextInt(r.nextInt(r.nextInt(10) + 1) + 1);
                for (int c = 0; c < count; c++) {
                    double x = 16.0 * sx + r.nextInt(16), y = r.nextInt(127), z = 16.0 * sz + r.nextInt(16);
                    int tunnels = 1;
                    if (r.nextInt(4) == 0) {
                        double rad = 1.5 + (double) (1.0f + 6.0f * r.nextFloat());
                        netherEllipsoid(x + 1, y, z, rad, 0.5 * rad);
                        tunnels = 1 + r.nextInt(4);
                    }
                    for (int t = 0; t < tunnels; t++) {
                        float yaw = r.nextFloat() * TURN, pitch = (r.nextFloat() - 0.5f) * 0.25f;
                        float th = 4.0f * r.nextFloat();
                        th += 2.0f * r.nextFloat();
                        int n = 112 - r.nextInt(28);
                        netherTunnel(r.nextLong(), x, y, z, th, yaw, pitch, 0, n, 5.0);
                    }
                }
            }
        for (int lz = 0; lz < 16; lz++)
            for (int lx = 0; lx < 16; lx++)
                for (int by = 0; by < 128; by++) {
                    String b = nether[(lz * 16 + lx) * 128 + by];
                    if (b != null) out.append(netherMinX + lx).append(' ').append(by).append(' ').append(netherMinZ + lz).append(' ').append(b).append('\n');
                }
    }

    // ---- ores ----
    static final long G = 0x9E3779B97F4A7C15L;
    static long F(long z) { return new SplittableRandom(z - G).nextLong(); }
    static long mixHalf(long z) { z = (z ^ (z >>> 30)) * 0xBF58476D1CE4E5B9L; return z ^ (z >>> 27); }
    static long combine(long h, long v) { return h ^ (v + (h << 6) + (h >>> 2)); }
    // name, count, rarity, size, minY, maxY, triangle, discard, kind
    static final Object[][] ROWS = {
        {"coal", 30, 0, 17, 136, 320, false, 0f, 0}, {"coal", 20, 0, 17, 0, 192, true, 0.5f, 0},
        {"iron", 90, 0, 9, 80, 384, true, 0f, 0}, {"iron", 10, 0, 9, -24, 56, true, 0f, 0},
        {"iron", 10, 0, 4, -64, 72, false, 0f, 0}, {"copper", 16, 0, 10, -16, 112, true, 0f, 0},
        {"gold", 4, 0, 9, -64, 32, true, 0.5f, 0}, {"gold", 1, 2, 9, -64, -48, false, 0.5f, 0},
        {"gold", 50, 0, 9, 32, 256, false, 0f, 0}, {"redstone", 4, 0, 8, -64, 15, false, 0f, 0},
        {"redstone", 8, 0, 8, -96, -32, true, 0f, 0}, {"lapis", 2, 0, 7, -32, 32, true, 0f, 0},
        {"lapis", 4, 0, 7, -64, 64, false, 1.0f, 0}, {"diamond", 7, 0, 4, -144, 16, true, 0.5f, 0},
        {"diamond", 1, 9, 12, -144, 16, true, 0.7f, 0}, {"diamond", 4, 0, 8, -144, 16, true, 1.0f, 0},
        {"emerald", 100, 0, 3, -16, 480, true, 0f, 0}, {"dirt", 7, 0, 33, 0, 160, false, 0f, 5},
        {"gravel", 14, 0, 33, -64, 320, false, 0f, 6}, {"granite", 1, 6, 64, 64, 128, false, 0f, 1},
        {"granite", 2, 0, 64, 0, 60, false, 0f, 1}, {"diorite", 1, 6, 64, 64, 128, false, 0f, 2},
        {"diorite", 2, 0, 64, 0, 60, false, 0f, 2}, {"andesite", 1, 6, 64, 64, 128, false, 0f, 3},
        {"andesite", 2, 0, 64, 0, 60, false, 0f, 3}, {"tuff", 2, 0, 64, -64, 0, false, 0f, 4}};
    static final String[] KINDS = {"", "granite", "diorite", "andesite", "tuff", "dirt", "gravel"};

    static void ores(long seed, int ox, int oz, String skip) {
        TreeMap<String, String> world = new TreeMap<>();  // changed blocks only; the rest is stone
        long c = mixHalf(combine(seed, (((long) ox * 0x9E3779B1L) ^ ((long) oz * 0x85EBCA6BL)) + G));
        for (int i = 0; i < ROWS.length; i++) {
            if (("," + skip + ",").contains("," + i + ",")) continue;
            Object[] row = ROWS[i];
            String name = (String) row[0];
            int count = (Integer) row[1], rarity = (Integer) row[2], size = (Integer) row[3];
            int minY = (Integer) row[4], maxY = (Integer) row[5], kind = (Integer) row[8];
            boolean tri = (Boolean) row[6];
            long fh = mixHalf(combine(c, i + G + 1));
            if (rarity >= 1) { fh += G; if (Long.remainderUnsigned(F(fh), rarity) != 0) continue; }
            for (int a = 0; a < count; a++) {
                fh += G;
                long e = mixHalf(combine(F(fh), G + a));
                long x = 16L * ox + (F(e + G) & 15), z = 16L * oz + (F(e + 2 * G) & 15);
                long dd = maxY - minY;
                long w = e + 3 * G, y;
                if (!tri) y = minY + Long.remainderUnsigned(F(w), dd + 1);
                else { y = minY + Long.remainderUnsigned(F(e + 3 * G), dd - dd / 2 + 1) + Long.remainderUnsigned(F(e + 4 * G), dd / 2 + 1); w = e + 4 * G; }
                float angle = (float) (F(w + G) >>> 40) * 0x1.0p-24f * PI;
                float s = sin(angle) * (float) size / 8.0f, k = cos(angle) * (float) size / 8.0f;
                double x1 = x + (double) s, x2 = x - (double) s, z1 = z + (double) k, z2 = z - (double) k;
                double y1 = y + Long.remainderUnsigned(F(w + 2 * G), 3) - 2;
                w += 3 * G;
                double y2 = y + Long.remainderUnsigned(F(w), 3) - 2;
                for (int j = 0; j < size; j++) {
                    double t = (double) j / size;
                    double cx = x1 + t * (x2 - x1), cy = y1 + t * (y2 - y1), cz = z1 + t * (z2 - z1);
                    w += G;
                    double u = (double) (F(w) >>> 11) * 0x1.0p-53;
                    double prof = (double) sin(((float) j / (float) size) * PI);
                    double r = ((prof + 1.0) * (u * size / 16.0) + 1.0) / 2.0;
                    for (long bx = (long) Math.floor(cx - r); bx <= (long) Math.floor(cx + r); bx++)
                        for (long bz = (long) Math.floor(cz - r); bz <= (long) Math.floor(cz + r); bz++)
                            for (long by = Math.max((long) Math.floor(cy - r), -64); by <= Math.min((long) Math.floor(cy + r), 319); by++) {
                                double ddx = (bx + 0.5 - cx) / r, ddy = (by + 0.5 - cy) / r, ddz = (bz + 0.5 - cz) / r;
                                if (!(ddx * ddx + ddy * ddy + ddz * ddz < 1.0)) continue;
                                String key = String.format("%d %d %d", bx, by, bz);
                                String found = world.getOrDefault(key, "stone");
                                boolean stoneLike = found.equals("stone") || found.equals("granite") || found.equals("diorite") || found.equals("andesite");
                                String rep = null;
                                if (kind == 0) rep = stoneLike ? name + "_ore" : null;
                                else if (kind <= 3) rep = stoneLike ? KINDS[kind] : null;
                                else if (kind == 4) rep = stoneLike ? "tuff" : null;
                                else rep = (stoneLike || found.equals("tuff")) ? KINDS[kind] : null;
                                if (rep != null) world.put(key, rep);
                            }
                }
            }
        }
        for (var entry : world.entrySet()) if (!entry.getValue().equals("stone")) out.append(entry.getKey()).append(' ').append(entry.getValue()).append('\n');
    }

    public static void main(String[] args) {
        switch (args[0]) {
            case "plan":
                for (int i = 2; i + 1 < args.length; i += 2) {
                    out.append("plan ").append(args[i]).append(' ').append(args[i + 1]).append('\n');
                    plan(Long.parseLong(args[1]), Integer.parseInt(args[i]), Integer.parseInt(args[i + 1]));
                }
                break;
            case "trig":
                for (int i = 1; i < args.length; i++) {
                    float a = Float.intBitsToFloat((int) Long.parseLong(args[i], 16));
                    out.append(f(sin(a))).append(' ').append(f(cos(a))).append('\n');
                }
                break;
            case "nether":
                nether(Long.parseLong(args[1]), Integer.parseInt(args[2]), Integer.parseInt(args[3]));
                break;
            case "ores":
                ores(Long.parseLong(args[1]), Integer.parseInt(args[2]), Integer.parseInt(args[3]), args.length > 4 ? args[4] : "");
                break;
            default:
                throw new IllegalArgumentException(args[0]);
        }
        System.out.print(out);
    }
}
