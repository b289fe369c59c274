package jvmexec.bench;

import jvmexec.Out;

/** The sieve of Eratosthenes up to a million, ten times. */
public class Sieve {
    public static void main(String[] args) {
        long checksum = 0;
        for (int round = 0; round < 10; round++) {
            int n = 1000000;
            boolean[] composite = new boolean[n + 1];
            int count = 0;
            for (int i = 2; i <= n; i++) {
                if (composite[i]) continue;
                count++;
                for (long j = (long) i * i; j <= n; j += i) composite[(int) j] = true;
            }
            checksum = checksum * 31 + count;
        }
        Out.l(checksum);
    }
}
