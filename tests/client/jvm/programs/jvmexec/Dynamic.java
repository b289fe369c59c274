package jvmexec;

import java.util.function.BiFunction;
import java.util.function.Function;
import java.util.function.IntBinaryOperator;
import java.util.function.IntFunction;
import java.util.function.Supplier;
import java.util.function.ToIntFunction;

/** Dynamic call sites: string concatenation of every kind of value, lambdas capturing nothing,
 *  locals or this, our interfaces with default methods and the JDK's functional interfaces,
 *  boxing and unboxing through generic interfaces, every kind of method reference, and records. */
public class Dynamic {
    interface Op {
        int apply(int x);
        default int twice(int x) { return apply(apply(x)); }
    }

    interface Fn<T, R> {
        R apply(T t);
        default <V> Fn<T, V> then(Fn<R, V> next) { return t -> next.apply(apply(t)); }
    }

    interface ToInt<T> {
        int of(T t);
    }

    interface LongOp {
        long apply(long a, double b);
    }

    static class Counter {
        int count;
        final String name;
        Counter(String name) { this.name = name; }
        Counter() { this("made"); }
        Op adder() { return x -> x + count; }
        Supplier<String> namer() { return this::label; }
        String label() { return name + "#" + count; }
        int bump(int by) { count += by; return count; }
    }

    record Inner(int v) {}
    record Outer(int i, long l, boolean b, String s, Inner in) {}
    record Pair(String a, Integer b) {}
    record Empty() {}

    static int square(int x) { return x * x; }
    static int seven() { return 7; }
    static String join(String a, int b) { return a + ":" + b; }

    static void concat() {
        byte by = -8;
        short sh = 300;
        char c = 'q';
        int i = -2147483648;
        long l = 9223372036854775807L;
        float f = 1.5f;
        double d1 = 0.1, d2 = 1.5, d3 = 100.0;
        boolean t = true, no = false;
        String nothing = null;
        Object none = null;
        Out.s("b" + by + " s" + sh + " c" + c + " i" + i + " l" + l + " f" + f);
        Out.s("d" + d1 + "," + d2 + "," + d3 + " z" + t + no + " n" + nothing + none);
        char e = '\u00e9', euro = '\u20ac', high = '\uffee';
        Out.s("chars " + e + euro + high + " text \u00fcber " + "\u4e2d" + c);
        Out.s("marks \u0001 and \u0002 " + i + " \u0001\u0002");
        Out.s(c + "" + c);
        Out.s("" + 'x');
        String a = "a";
        char b = 'b';
        long three = 3;
        Out.s(a + b + three + t + nothing);
        int v = 1;
        String big = "" + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + v + "!";
        Out.s(big);
        Out.i(big.length());
        String mixed = "";
        for (int k = 0; k < 5; k++) mixed = mixed + k + ",";
        Out.s(mixed);
        Out.s(new Counter("n").label() + " " + new Inner(4) + " " + Integer.valueOf(12));
    }

    static void lambdas() {
        Op inc = x -> x + 1;
        Out.i(inc.apply(41));
        Out.i(inc.twice(5));
        int base = 10;
        long wide = 1L << 40;
        Op plusBase = x -> x + base;
        Out.i(plusBase.apply(5));
        Out.i(plusBase.twice(5));
        LongOp lop = (p, q) -> p + wide + (long) q;
        Out.l(lop.apply(2, 3.9));
        Counter counter = new Counter("c");
        counter.count = 3;
        Op adder = counter.adder();
        Out.i(adder.apply(4));
        counter.count = 100;
        Out.i(adder.apply(4));
        Out.s(counter.namer().get());
        Runnable r = () -> counter.bump(5);
        r.run();
        r.run();
        Out.i(counter.count);
        IntBinaryOperator mul = (x, y) -> x * y;
        Out.i(mul.applyAsInt(6, 7));
        Function<Integer, Integer> boxed = x -> x * 3;
        Out.i(boxed.apply(14));
        Out.text(boxed.apply(-5));
        Fn<Integer, Integer> plus = x -> x + 1;
        Fn<Integer, String> shown = plus.then(x -> "=" + x);
        Out.s(shown.apply(9));
        ToInt<String> len = s -> s.length() * 2;
        Out.i(len.of("abcd"));
        BiFunction<String, Integer, String> joiner = Dynamic::join;
        Out.s(joiner.apply("k", 5));
        Op[] ops = {x -> x - 1, x -> x * x, inc};
        int acc = 3;
        for (Op op : ops) acc = op.apply(acc);
        Out.i(acc);
        Supplier<Supplier<String>> nested = () -> () -> "inner";
        Out.s(nested.get().get());
    }

    static void references() {
        Fn<Integer, Object> sq = Dynamic::square;
        Out.text(sq.apply(12));
        Supplier<Object> seven = Dynamic::seven;
        Object o = seven.get();
        Out.text(o);
        Out.z(o instanceof Integer);
        String word = "hello";
        Supplier<Integer> bound = word::length;
        Out.i(bound.get());
        ToIntFunction<String> unbound = String::length;
        Out.i(unbound.applyAsInt("four"));
        Counter k = new Counter("k");
        Op bump = k::bump;
        bump.apply(2);
        Out.i(bump.apply(3));
        Supplier<Counter> make = Counter::new;
        Counter made = make.get();
        Out.s(made.label());
        Out.z(made != make.get());
        Function<String, Counter> named = Counter::new;
        Out.s(named.apply("x").label());
        IntFunction<int[]> arrays = int[]::new;
        int[] arr = arrays.apply(4);
        Out.i(arr.length);
        IntFunction<String[][]> grids = String[][]::new;
        Out.i(grids.apply(3).length);
        Fn<String, Integer> parse = String::hashCode;
        Out.i(parse.apply("abc"));
        Fn<Integer, Integer> unboxing = Integer::intValue;
        Out.i(unboxing.apply(77));
        ToInt<Integer> toInt = Dynamic::square;
        Out.i(toInt.of(9));
    }

    static void records() {
        Inner in = new Inner(3);
        Outer full = new Outer(1, -2L, true, "s", in);
        Outer nulls = new Outer(0, 0, false, null, null);
        Out.text(full);
        Out.text(nulls);
        Out.text(in);
        Out.text(new Pair("a", 5));
        Out.text(new Pair(null, null));
        Out.s("" + new Empty());
        Out.z(full.equals(new Outer(1, -2L, true, "s", new Inner(3))));
        Out.z(full.equals(new Outer(1, -2L, true, "t", new Inner(3))));
        Out.z(full.equals(new Outer(2, -2L, true, "s", new Inner(3))));
        Out.z(full.equals(null));
        Out.z(full.equals("full"));
        Out.z(in.equals(new Inner(3)));
        Out.z(in.equals(new Inner(4)));
        Out.z(new Empty().equals(new Empty()));
        Out.z(new Pair(null, 1).equals(new Pair(null, 1)));
        Out.i(full.i() + (int) full.l());
        Out.s(full.s() + full.in().v());
    }

    public static void main(String[] args) {
        concat();
        lambdas();
        references();
        records();
    }
}
