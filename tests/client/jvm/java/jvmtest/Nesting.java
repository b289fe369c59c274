package jvmtest;

import java.util.ArrayList;
import java.util.Comparator;
import java.util.List;

/** Inner, static nested, anonymous and local classes reaching each other's private members. */
public class Nesting {
    private int total;

    private static int secret(int value) { return value * 3 + 1; }

    public static class Counter {
        private int count;
        public int increment() { return ++count; }
    }

    public class Adder {
        private final int step;
        public Adder(int step) { this.step = step; }
        public int add() { total += step; return total; }
    }

    public List<String> run() {
        List<String> out = new ArrayList<>();
        Adder adder = new Adder(5);
        adder.add();
        out.add("inner " + adder.add());
        Counter counter = new Counter();
        counter.increment();
        out.add("nested " + counter.increment());
        int offset = 100;
        class Local {
            int shifted(int v) { return v + offset + total; }
        }
        out.add("local " + new Local().shifted(1));
        Comparator<String> byLength = new Comparator<String>() {
            @Override public int compare(String a, String b) { return a.length() - b.length(); }
        };
        List<String> words = new ArrayList<>(List.of("ccc", "a", "bb"));
        words.sort(byLength);
        out.add("anonymous " + words);
        out.add("secret " + secret(total));
        return out;
    }
}
