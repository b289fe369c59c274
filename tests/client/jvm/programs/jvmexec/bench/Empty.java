package jvmexec.bench;

import jvmexec.Out;

/** Start-up alone: what the benchmark takes off the other programs' times. */
public class Empty {
    public static void main(String[] args) {
        Out.l(0L);
    }
}
