package hostmod;

import net.drovik.Fs;
import net.drovik.Regex;

// A mod's use of its files and patterns: it reads its config, matches its lines, writes results,
// lists, moves and copies them.
public final class Files {
    public static String run() {
        StringBuilder out = new StringBuilder();
        byte[] config = Fs.read("config/hostmod.txt");
        if (config == null) return "no config";
        String text = new String(config);
        int line = Regex.compile("^(\\w+)\\s*=\\s*(\\d+)$", 2);
        int start = 0;
        int[] m;
        StringBuilder results = new StringBuilder();
        while ((m = Regex.find(line, text, start, false)) != null) {
            results.append(text.substring(m[2], m[3])).append(':').append(Integer.parseInt(text.substring(m[4], m[5])) * 2).append('\n');
            start = m[1] + 1;
        }
        out.append(Fs.write("results/doubled.txt", results.toString().getBytes(), false));
        out.append(Fs.write("results/doubled.txt", "end\n".getBytes(), true));
        out.append(Fs.copy("results/doubled.txt", "results/copy.txt", false));
        out.append(Fs.copy("results/doubled.txt", "results/copy.txt", false));  // exists: refused
        out.append(Fs.move("results/copy.txt", "archive/moved.txt", false));
        out.append('|');
        for (String name : Fs.list("results")) out.append(name).append(',');
        out.append('|').append(Fs.size("archive/moved.txt"));
        out.append('|').append(Fs.exists("../outside")).append(Fs.write("../outside", new byte[1], false));
        out.append('|').append(Regex.compile("(", 0));
        return out.toString();
    }
}
