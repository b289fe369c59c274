package jvmexec.bench;

import jvmexec.Out;

/** Naive recursion: fib(30), 1.6 million calls. */
public class Fib {
    static int fib(int n) { return n < 2 ? n : fib(n - 1) + fib(n - 2); }

    public static void main(String[] args) {
        Out.l(fib(30));
    }
}
