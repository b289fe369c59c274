package jvmexec;

/** tableswitch at its edges, sparse lookupswitch, switches on strings and on enums. */
public class Switches {
    enum Fruit { APPLE, PEAR, PLUM, FIG }

    static int dense(int k) {
        switch (k) {
            case -2: return 10;
            case -1: return 11;
            case 0: return 12;
            case 1: return 13;
            case 2: return 14;
            case 3: return 15;
            default: return -1;
        }
    }

    static int sparse(int k) {
        switch (k) {
            case Integer.MIN_VALUE: return 1;
            case -100000: return 2;
            case 7: return 3;
            case 1 << 20: return 4;
            case Integer.MAX_VALUE: return 5;
            default: return 0;
        }
    }

    static int none(int k) {
        switch (k) {
            default: return 42;
        }
    }

    static int word(String s) {
        switch (s) {
            case "alpha": return 1;
            case "beta": return 2;
            case "Aa": return 3;  // the same hash as "BB"
            case "BB": return 4;
            case "": return 5;
            default: return 0;
        }
    }

    static int fruit(Fruit f) {
        switch (f) {
            case PEAR: return 20;
            case FIG: return 40;
            default: return f.ordinal();
        }
    }

    static int fallthrough(int k) {
        int n = 0;
        switch (k) {
            case 1: n += 1;
            case 2: n += 10;
            case 3: n += 100; break;
            case 4: n += 1000;
            default: n += 10000;
        }
        return n;
    }

    public static void main(String[] args) {
        for (int k = -4; k <= 5; k++) {
            Out.i(dense(k));
            Out.i(fallthrough(k));
            Out.i(none(k));
        }
        int[] keys = {Integer.MIN_VALUE, Integer.MIN_VALUE + 1, -100000, -99999, 6, 7, 8, 1 << 20, Integer.MAX_VALUE, Integer.MAX_VALUE - 1, 0};
        for (int k : keys) Out.i(sparse(k));
        String[] words = {"alpha", "beta", "Aa", "BB", "", "gamma", "alph"};
        for (String w : words) Out.i(word(w));
        for (Fruit f : Fruit.values()) {
            Out.i(fruit(f));
            Out.s(f.name());
        }
    }
}
