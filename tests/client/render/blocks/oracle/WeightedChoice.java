// Prints, for each argument ("x y z w1,w2,... w1,w2,..."), one line: the choice
// the game's position hash and java.util.Random pick from each weight list in turn (one
// generator continued over the lists; a list of one weight takes it without a draw), and the
// random model offset of that position.
import java.util.Random;

public class WeightedChoice {
    static long hash(int x, int y, int z) {
        long l = (long) (x * 3129871) ^ (long) z * 116129781L ^ (long) y;
        return l * l * 42317861L + l * 11L;
    }

    public static void main(String[] args) throws Exception {
        StringBuilder out = new StringBuilder();
        for (String line : args) {
            String[] f = line.trim().split(" ");
            int x = Integer.parseInt(f[0]), y = Integer.parseInt(f[1]), z = Integer.parseInt(f[2]);
            Random random = new Random(hash(x, y, z) >> 16);
            for (int p = 3; p < f.length; ++p) {
                String[] w = f[p].split(",");
                if (w.length == 1) {
                    out.append("0 ");
                    continue;
                }
                int total = 0;
                for (String s : w) total += Integer.parseInt(s);
                int n = random.nextInt(total);
                int chosen = 0;
                for (int i = 0; i < w.length; ++i) {
                    n -= Integer.parseInt(w[i]);
                    if (n < 0) { chosen = i; break; }
                }
                out.append(chosen).append(' ');
            }
            long h = hash(x, 0, z);
            double dx = Math.max(-0.25, Math.min(0.25, (((h >> 16) & 15L) / 15.0 - 0.5) * 0.5));
            double dz = Math.max(-0.25, Math.min(0.25, (((h >> 24) & 15L) / 15.0 - 0.5) * 0.5));
            out.append(dx).append(' ').append(dz).append('\n');
        }
        System.out.print(out);
    }
}
