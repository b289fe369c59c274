// Prints what the JDK's own generators and hashes give, one line per argument, for the
// world-generation random tests to compare against. Modes:
//   legacy <bounds,...> <seed>...    java.util.Random draws per seed (two rounds of: nextInt,
//                                    nextInt(b) for each bound, nextLong, nextFloat bits,
//                                    nextDouble bits, nextBoolean)
//   legacy-fork <seed>...            new Random(r.nextLong()) from new Random(seed): three nextInt,
//                                    then the parent's next nextInt
//   legacy-name <seed> <hex>...      new Random(name.hashCode() ^ seed): nextLong, nextInt
//   spread <seed> <float bits>...    on one new Random(seed): (nextFloat - nextFloat) * nextFloat * x
//                                    per x, as float bits
//   hash <hex>...                    new String(bytes, UTF_8).hashCode()
//   splitmix <h>...                  new SplittableRandom(h).nextLong()
//   position <seed> <x> <z> <salt>   a column hash made of two SplittableRandom finalisers
//   xoroshiro <seed>...              Xoroshiro128PlusPlus(seed): nextLong, nextDouble bits,
//                                    nextFloat bits, nextLong, nextLong, nextLong
//   xoroshiro-pair <lo> <hi>         Xoroshiro128PlusPlus(lo, hi): the same six draws
import java.nio.charset.StandardCharsets;
import java.util.Random;
import java.util.SplittableRandom;

public class RandomOracle {
    static byte[] bytes(String hex) {
        byte[] out = new byte[hex.length() / 2];
        for (int i = 0; i < out.length; i++) out[i] = (byte) Integer.parseInt(hex.substring(2 * i, 2 * i + 2), 16);
        return out;
    }

    static String name(String hex) { return new String(bytes(hex), StandardCharsets.UTF_8); }

    static String xoroshiroDraws(jdk.random.Xoroshiro128PlusPlus x) {
        StringBuilder line = new StringBuilder();
        line.append(x.nextLong()).append(' ');
        line.append(Double.doubleToRawLongBits(x.nextDouble())).append(' ');
        line.append(Float.floatToRawIntBits(x.nextFloat())).append(' ');
        line.append(x.nextLong()).append(' ').append(x.nextLong()).append(' ').append(x.nextLong());
        return line.toString();
    }

    public static void main(String[] args) {
        String mode = args[0];
        switch (mode) {
        case "legacy": {
            String[] boundTexts = args[1].split(",");
            for (int a = 2; a < args.length; a++) {
                Random r = new Random(Long.parseLong(args[a]));
                StringBuilder line = new StringBuilder();
                for (int round = 0; round < 2; round++) {
                    line.append(r.nextInt()).append(' ');
                    for (String b : boundTexts) line.append(r.nextInt(Integer.parseInt(b))).append(' ');
                    line.append(r.nextLong()).append(' ');
                    line.append(Float.floatToRawIntBits(r.nextFloat())).append(' ');
                    line.append(Double.doubleToRawLongBits(r.nextDouble())).append(' ');
                    line.append(r.nextBoolean() ? 1 : 0).append(' ');
                }
                System.out.println(line.toString().trim());
            }
            break;
        }
        case "legacy-fork":
            for (int a = 1; a < args.length; a++) {
                Random parent = new Random(Long.parseLong(args[a]));
                Random child = new Random(parent.nextLong());
                System.out.println(child.nextInt() + " " + child.nextInt() + " " + child.nextInt() + " " + parent.nextInt());
            }
            break;
        case "legacy-name": {
            long seed = Long.parseLong(args[1]);
            for (int a = 2; a < args.length; a++) {
                Random r = new Random((long) name(args[a]).hashCode() ^ seed);
                System.out.println(r.nextLong() + " " + r.nextInt());
            }
            break;
        }
        case "spread": {
            Random r = new Random(Long.parseLong(args[1]));
            for (int a = 2; a < args.length; a++) {
                float x = Float.intBitsToFloat(Integer.parseInt(args[a]));
                System.out.println(Float.floatToRawIntBits((r.nextFloat() - r.nextFloat()) * r.nextFloat() * x));
            }
            break;
        }
        case "hash":
            for (int a = 1; a < args.length; a++) System.out.println(name(args[a]).hashCode());
            break;
        case "splitmix":
            for (int a = 1; a < args.length; a++) System.out.println(new SplittableRandom(Long.parseLong(args[a])).nextLong());
            break;
        case "position": {
            for (int a = 1; a + 3 < args.length; a += 4) {
                long seed = Long.parseLong(args[a]);
                long x = Integer.parseInt(args[a + 1]);
                long z = Integer.parseInt(args[a + 2]);
                long salt = Long.parseLong(args[a + 3]);
                long d = salt ^ (z * 0xC2B2AE3D27D4EB4FL) ^ (x * 0x9E3779B97F4A7C15L);
                d = new SplittableRandom(d).nextLong();
                System.out.println(new SplittableRandom(seed ^ d).nextLong());
            }
            break;
        }
        case "xoroshiro":
            for (int a = 1; a < args.length; a++)
                System.out.println(xoroshiroDraws(new jdk.random.Xoroshiro128PlusPlus(Long.parseLong(args[a]))));
            break;
        case "xoroshiro-pair":
            for (int a = 1; a + 1 < args.length; a += 2)
                System.out.println(xoroshiroDraws(
                    new jdk.random.Xoroshiro128PlusPlus(Long.parseUnsignedLong(args[a]), Long.parseUnsignedLong(args[a + 1]))));
            break;
        default:
            throw new IllegalArgumentException("unknown mode " + mode);
        }
    }
}
