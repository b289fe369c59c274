package jvmexec.bench;

import jvmexec.Out;

/** Text work as mods do it: ASCII lines built with a StringBuilder, then split, searched, cut,
 *  replaced, case-mapped, compared and hashed, integers formatted and the lines joined again. */
public class StringHeavy {
    static final int ITERATIONS = 2000;

    public static void main(String[] args) {
        long checksum = 0;
        for (int it = 0; it < ITERATIONS; it++) {
            StringBuilder sb = new StringBuilder();
            for (int j = 0; j < 8; j++)
                sb.append("Line ").append(it).append(':').append(j).append(" alpha,Beta,gamma,DELTA").append('\n');
            String[] lines = sb.toString().split("\n");
            for (String line : lines) {
                int colon = line.indexOf(":");
                String head = line.substring(0, colon);
                String[] parts = line.substring(colon + 1).replace(" ", ",").split(",");
                for (String p : parts) {
                    checksum = checksum * 31 + p.toUpperCase().hashCode();
                    if (p.toLowerCase().equals("beta")) checksum += 7;
                }
                checksum += head.hashCode();
            }
            checksum = checksum * 31 + String.format("%d-%5d|%x", it, it * 3, (long) it).hashCode();
            checksum = checksum * 31 + String.join(",", lines).length();
        }
        Out.l(checksum);
    }
}
