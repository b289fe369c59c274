package jvmtest;

import java.util.ArrayList;
import java.util.List;
import java.util.function.BiFunction;
import java.util.function.Function;
import java.util.function.IntBinaryOperator;
import java.util.function.Supplier;

/** Lambdas capturing locals and fields, method references of every kind, a functional interface
 *  with wide parameters. */
public class Lambdas {
    @FunctionalInterface
    interface Mixer {
        double mix(long a, double b, int c);
    }

    private int base = 10;

    static int twice(int x) { return 2 * x; }

    int addBase(int x) { return x + base; }

    public static List<String> run() {
        List<String> out = new ArrayList<>();
        int captured = 7;
        long wide = 1L << 40;
        Function<Integer, Integer> f = Lambdas::twice;
        Function<Integer, Integer> g = x -> x + captured;
        out.add("compose " + f.andThen(g).apply(5));
        Lambdas self = new Lambdas();
        Function<Integer, Integer> bound = self::addBase;
        out.add("bound " + bound.apply(1));
        Supplier<StringBuilder> make = StringBuilder::new;
        out.add("constructed " + make.get().append("sb").length());
        BiFunction<String, Integer, Character> at = String::charAt;
        out.add("unbound " + at.apply("hello", 1));
        IntBinaryOperator max = Math::max;
        out.add("max " + max.applyAsInt(3, 9));
        Mixer mixer = (a, b, c) -> a / 1024.0 + b * c + wide;
        out.add("mix " + mixer.mix(2048L, 0.5, 4));
        Runnable r = () -> out.add("ran " + captured);
        r.run();
        return out;
    }
}
