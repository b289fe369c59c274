// Oracle for the end spikes and the decoration hashes. Modes:
//   spikes <seed>...   per seed one line: ten spikes "x,z,radius,height,caged" separated by blanks
//   lodcolour <t> <d>...  per pair "grass r,g,b foliage r,g,b darkforest r,g,b" of the float blends
//   netherores <seed> <cx> <cz>  the ore cells of a chunk of solid netherrack, "x,y,z,ore" sorted,
//                    ore 0 quartz, 1 gold, 2 magma (the chunk stream drawn from SplittableRandom)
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

    public static void main(String[] args) {
        switch (args[0]) {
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
