// Oracle for the end spikes and the decoration hashes. Modes:
//   spikes <seed>...   per seed one line: ten spikes "x,z,radius,height,caged" separated by blanks
//   lodcolour <t> <d>...  per pair "grass r,g,b foliage r,g,b darkforest r,g,b" of the float blends
//   netherores <seed> <cx> <cz>  the ore cells of a chunk of solid netherrack, "x,y,z,ore" sorted,
//                    ore 0 quartz, 1 gold, 2 magma (the chunk stream drawn from SplittableRandom)
//   tree <kind> <g>...  per tree value the blocks of a tree at (0, 0, 0): "dx,dy,dz,L" (log) or
//                    "...,F" (leaf), sorted and joined by blanks; the chain is SplittableRandom's
//   patch <seed> <nx> <nz> <salt> <count> <tries> <spread>  the patch count of a chunk and the
//                    world columns "x,z" of every try of its patches (sorted, one per line after
//                    the count); the chains are SplittableRandom's
//   lodwater <c> <rgb>...  per ground height c the far-terrain water tint of colour rgb (decimal)
// The mix64 chain is drawn from java.util.SplittableRandom (its nextLong is mix64 of the seed
// advanced by the golden gamma), the positions from Math.cos, Math.sin and Math.floor.
import java.util.SplittableRandom;

public final class DecorationOracle {
    static final long GOLDEN = 0x9e3779b97f4a7c15L;

    static String spikes(long seed) {
        int[] a = new int[10];
        for (int k = 0; k < 10; k++) a[k] = k;
        long s = (seed ^ 0xe4d5f0a1L) + 0x3c6ef372fe94f82aL;
        SplittableRandom chain = new SplittableRandom(s - GOLDEN);
        for (int i = 10; i >= 2; i--) {
            int r = (int) Long.remainderUnsigned(chain.nextLong(), i);
            int t = a[i - 1];
            a[i - 1] = a[r];
            a[r] = t;
        }
        StringBuilder out = new StringBuilder();
        for (int j = 0; j < 10; j++) {
            int n = a[j];
            int x = 42, z = 0;
            if (j > 0) {
                double theta = 2.0 * (j * 0.3141592653589793 - 3.141592653589793);
                x = (int) Math.floor(42.0 * Math.cos(theta));
                z = (int) Math.floor(42.0 * Math.sin(theta));
            }
            if (j > 0) out.append(' ');
            out.append(x).append(',').append(z).append(',').append(n / 3 + 2).append(',').append(76 + 3 * n)
                    .append(',').append(n == 1 || n == 2 ? 1 : 0);
        }
        return out.toString();
    }

    static int round(float c) {
        float v = c + 0.5f;
        return (int) Math.max(0.0f, Math.min(255.0f, v));
    }

    static float[] blend(float t, float d, int[] cold, int[] warm, int[] wet) {
        t = Math.max(0.0f, Math.min(1.0f, t));
        d = Math.max(0.0f, Math.min(1.0f, d)) * t;
        float[] out = new float[3];
        for (int k = 0; k < 3; k++) out[k] = cold[k] * (1.0f - t) + warm[k] * (t - d) + wet[k] * d;
        return out;
    }

    static String rgb(float[] c) { return round(c[0]) + "," + round(c[1]) + "," + round(c[2]); }

    static void netherOres(long seed, int cx, int cz) {
        long key = ((long) cx << 32) | (cz & 0xFFFFFFFFL);
        // mix64((key ^ seed) + golden) is the first value of a SplittableRandom seeded there.
        long s0 = new SplittableRandom(key ^ seed).nextLong();
        java.util.function.LongUnaryOperator v = n -> new SplittableRandom(s0 + (n - 1) * GOLDEN).nextLong();
        int[][][] cell = new int[16][128][16];
        for (int[][] a : cell) for (int[] b : a) java.util.Arrays.fill(b, -1);
        int[][] rows = {{16, 14, 2, 45, 108, 10}, {10, 10, 722, 33, 108, 10}, {4, 24, 1052, 75, 10, 27}};
        for (int ore = 0; ore < 3; ore++) {
            int[] r = rows[ore];
            for (int i = 0; i < r[0]; i++) {
                long p = r[2] + (long) r[3] * i;
                long cz0 = Long.remainderUnsigned(v.applyAsLong(p), 14) + 1;
                long cy0 = Long.remainderUnsigned(v.applyAsLong(p + 1), r[4]) + r[5];
                long cx0 = Long.remainderUnsigned(v.applyAsLong(p + 2), 14) + 1;
                for (int j = 0; j < r[1]; j++) {
                    long q = p + 3 + 3L * j;
                    long x = cx0 + Long.remainderUnsigned(v.applyAsLong(q), 5) - 2;
                    long y = cy0 + Long.remainderUnsigned(v.applyAsLong(q + 1), 3) - 1;
                    long z = cz0 + Long.remainderUnsigned(v.applyAsLong(q + 2), 5) - 2;
                    if (x < 0 || x > 15 || z < 0 || z > 15) continue;
                    if (cell[(int) x][(int) y][(int) z] < 0) cell[(int) x][(int) y][(int) z] = ore;
                }
            }
        }
        java.util.List<String> out = new java.util.ArrayList<>();
        for (int x = 0; x < 16; x++)
            for (int y = 0; y < 128; y++)
                for (int z = 0; z < 16; z++)
                    if (cell[x][y][z] >= 0) out.add(x + "," + y + "," + z + "," + cell[x][y][z]);
        java.util.Collections.sort(out);
        for (String line : out) System.out.println(line);
    }

    static long chainValue;

    static long step() { return chainValue = new SplittableRandom(chainValue).nextLong(); }

    static void leafLayer(java.util.TreeSet<String> out, int x, int ly, int z, int r) {
        for (int dz = -r; dz <= r; dz++)
            for (int dx = -r; dx <= r; dx++) {
                if (Math.abs(dx) == r && Math.abs(dz) == r) {
                    if (r == 1) continue;
                    if (((step() >>> 33) & 1) == 0) continue;
                }
                out.add((x + dx) + "," + ly + "," + (z + dz) + ",F");
            }
    }

    static String tree(int kind, long g) {
        java.util.TreeSet<String> out = new java.util.TreeSet<>();
        chainValue = g;
        step();
        long r0 = step();
        long top = 0, r2 = 0, r3 = 0;
        switch (kind) {
        case 1: top = 4 + Long.remainderUnsigned(r0 >>> 33, 3); break;
        case 2: top = 5 + Long.remainderUnsigned(step() >>> 33, 3); break;
        case 3: top = 6 + ((step() >>> 33) & 3); break;
        case 4: { long r1 = step(); r2 = step(); r3 = step(); top = 5 + Long.remainderUnsigned(r1 >>> 33, 3); break; }
        case 5: top = 8 + Long.remainderUnsigned(step() >>> 33, 6); break;
        case 6: top = 5 + ((step() >>> 33) & 1); break;
        case 7: top = 6 + Long.remainderUnsigned(step() >>> 33, 3); break;
        }
        int x = 0, z = 0, bx = 0, bz = 0;
        long bend = Long.MAX_VALUE;
        if (kind == 4) {
            int[][] dirs = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
            int d = (int) ((r2 >>> 33) & 3);
            bx = dirs[d][0];
            bz = dirs[d][1];
            bend = 3 + ((r3 >>> 33) & 1);
        }
        for (long ly = 1; ly <= top; ly++) {
            if (ly > bend) { x += bx; z += bz; }
            out.add(x + "," + ly + "," + z + ",L");
        }
        int t = (int) top;
        switch (kind) {
        case 1: case 2:
            leafLayer(out, x, t - 2, z, 2); leafLayer(out, x, t - 1, z, 2); leafLayer(out, x, t, z, 1); leafLayer(out, x, t + 1, z, 1);
            break;
        case 5:
            leafLayer(out, x, t - 2, z, 2); leafLayer(out, x, t - 1, z, 3); leafLayer(out, x, t, z, 3);
            leafLayer(out, x, t + 1, z, 2); leafLayer(out, x, t + 2, z, 1);
            break;
        case 6: case 7:
            leafLayer(out, x, t - 2, z, 2); leafLayer(out, x, t - 1, z, 3); leafLayer(out, x, t, z, 3); leafLayer(out, x, t + 1, z, 2);
            break;
        case 3:
            for (int ly = t + 1; ly >= 3; ly--) {
                int i = t + 1 - ly;
                int reach = i == 0 ? 0 : i <= 2 ? 1 : i <= 4 ? 2 : 3, limit = i == 0 ? 0 : i <= 2 ? 1 : i <= 4 ? 3 : 4;
                for (int dz = -reach; dz <= reach; dz++)
                    for (int dx = -reach; dx <= reach; dx++)
                        if (Math.abs(dx) + Math.abs(dz) <= limit) out.add((x + dx) + "," + ly + "," + (z + dz) + ",F");
            }
            break;
        case 4:
            for (int dz = -3; dz <= 3; dz++)
                for (int dx = -3; dx <= 3; dx++)
                    if (Math.abs(dx) + Math.abs(dz) <= 4) out.add((x + dx) + "," + t + "," + (z + dz) + ",F");
            for (int dz = -2; dz <= 2; dz++)
                for (int dx = -2; dx <= 2; dx++)
                    if (Math.abs(dx) != 2 || Math.abs(dz) != 2) out.add((x + dx) + "," + (t + 1) + "," + (z + dz) + ",F");
            break;
        }
        return String.join(" ", out);
    }

    static long positionSeed(long seed, int x, int z, long salt) {
        long h = salt ^ ((long) z * 0xc2b2ae3d27d4eb4fL) ^ ((long) x * GOLDEN);
        h = new SplittableRandom(h).nextLong();
        return new SplittableRandom(seed ^ h).nextLong();
    }

    static double uniform(long v) { return (v >>> 11) * 0x1.0p-53; }

    static void patch(long seed, int nx, int nz, long salt, float count, int tries, int spread) {
        long s0 = positionSeed(seed, nx, nz, salt) + GOLDEN;
        float whole = (float) Math.floor(count);
        // mix64(s0) is the first value of a SplittableRandom seeded at s0 - golden.
        int n = (int) whole + ((double) (count - whole) > uniform(new SplittableRandom(s0 - GOLDEN).nextLong()) ? 1 : 0);
        System.out.println(n);
        java.util.TreeSet<String> out = new java.util.TreeSet<>();
        long m = spread + 1;
        for (int k = 0; k < n; k++) {
            chainValue = new SplittableRandom(s0 + k * GOLDEN - GOLDEN).nextLong();
            int px = nx * 16 + (int) ((step() >>> 33) & 15), pz = nz * 16 + (int) ((step() >>> 33) & 15);
            for (int t = 0; t < tries; t++) {
                long a = step() >>> 33, b = step() >>> 33, c = step() >>> 33, d = step() >>> 33;
                step();
                int dx = (int) (a % m + b % m) - spread, dz = (int) (c % m + d % m) - spread;
                out.add((px + dx) + "," + (pz + dz));
            }
        }
        for (String line : out) System.out.println(line);
    }

    public static void main(String[] args) {
        switch (args[0]) {
        case "patch":
            patch(Long.parseLong(args[1]), Integer.parseInt(args[2]), Integer.parseInt(args[3]), Long.parseLong(args[4]),
                  Float.parseFloat(args[5]), Integer.parseInt(args[6]), Integer.parseInt(args[7]));
            break;
        case "tree":
            for (int a = 2; a < args.length; a++) System.out.println(tree(Integer.parseInt(args[1]), Long.parseUnsignedLong(args[a])));
            break;
        case "netherores":
            netherOres(Long.parseLong(args[1]), Integer.parseInt(args[2]), Integer.parseInt(args[3]));
            break;
        case "lodcolour":
            for (int a = 1; a + 1 < args.length; a += 2) {
                float t = Float.parseFloat(args[a]), d = Float.parseFloat(args[a + 1]);
                float[] g = blend(t, d, new int[] {128, 180, 151}, new int[] {191, 183, 85}, new int[] {89, 201, 60});
                float[] f = blend(t, d, new int[] {96, 161, 123}, new int[] {174, 164, 42}, new int[] {72, 181, 24});
                float[] dark = {g[0] / 2.0f + 20.0f, g[1] / 2.0f + 26.0f, g[2] / 2.0f + 5.0f};
                System.out.println("grass " + rgb(g) + " foliage " + rgb(f) + " darkforest " + rgb(dark));
            }
            break;
        case "lodwater":
            for (int a = 1; a + 1 < args.length; a += 2) {
                int c = Integer.parseInt(args[a]), w = Integer.parseInt(args[a + 1]);
                float depth = Math.max(0.0f, Math.min(1.0f, (63 - c) * 0.03125f));
                float g = (1.0f - depth * 0.15f) * 0.78f;
                float[] ch = {((w >> 16) & 255) * g, ((w >> 8) & 255) * g, (w & 255) * g};
                System.out.println(rgb(ch));
            }
            break;
        case "spikes":
            for (int a = 1; a < args.length; a++) System.out.println(spikes(Long.parseLong(args[a])));
            break;
        default:
            throw new IllegalArgumentException(args[0]);
        }
    }
}
