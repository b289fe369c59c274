package jvmexec.bench;

import jvmexec.Out;

/** A million calls through lambdas: a capturing one of our interface and a boxed generic one. */
public class LambdaCalls {
    interface IntOp {
        int apply(int x);
    }

    interface Fn<T, R> {
        R apply(T t);
    }

    public static void main(String[] args) {
        int step = 7;
        IntOp add = x -> x + step;
        long sum = 0;
        for (int i = 0; i < 900000; i++) sum += add.apply(i);
        Fn<Integer, Integer> twice = x -> x * 2;
        for (int i = 0; i < 100000; i++) sum += twice.apply(i & 1023);
        Out.l(sum);
    }
}
