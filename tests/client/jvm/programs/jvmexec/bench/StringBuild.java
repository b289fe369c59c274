package jvmexec.bench;

import jvmexec.Out;

/** String building by concatenation in a loop: a text grown and restarted, 200,000 parts. */
public class StringBuild {
    public static void main(String[] args) {
        long checksum = 0;
        String text = "";
        for (int i = 0; i < 200000; i++) {
            text = text + i + ',';
            if (text.length() > 200) {
                checksum = checksum * 31 + text.hashCode();
                text = "";
            }
        }
        Out.l(checksum);
    }
}
