// The seed of a world's seed text as Java reads it: Long.parseLong of the trimmed text when it
// parses, else String.hashCode widened to a long. Each argument is a text as the hex of its UTF-8
// bytes; one seed a line.
import java.nio.charset.StandardCharsets;

public class SeedOracle {
    public static void main(String[] args) {
        StringBuilder out = new StringBuilder();
        for (String hex : args) {
            byte[] bytes = new byte[hex.length() / 2];
            for (int i = 0; i < bytes.length; i++) bytes[i] = (byte) Integer.parseInt(hex.substring(2 * i, 2 * i + 2), 16);
            String text = new String(bytes, StandardCharsets.UTF_8);
            int a = 0, b = text.length();
            while (a < b && text.charAt(a) <= ' ') a++;
            while (b > a && text.charAt(b - 1) <= ' ') b--;
            String t = text.substring(a, b);
            long seed;
            try { seed = Long.parseLong(t); } catch (NumberFormatException e) { seed = t.hashCode(); }
            out.append(seed).append('\n');
        }
        System.out.print(out);
    }
}
