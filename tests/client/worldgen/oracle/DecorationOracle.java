// Oracle for the end spikes and the decoration hashes. Modes:
//   spikes <seed>...   per seed one line: ten spikes "x,z,radius,height,caged" separated by blanks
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

    public static void main(String[] args) {
        switch (args[0]) {
        case "spikes":
            for (int a = 1; a < args.length; a++) System.out.println(spikes(Long.parseLong(args[a])));
            break;
        default:
            throw new IllegalArgumentException(args[0]);
        }
    }
}
