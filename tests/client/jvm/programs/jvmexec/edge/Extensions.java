package jvmexec.edge;

import java.util.function.BiPredicate;
import java.util.function.IntSupplier;

/** Calls that the API jar's extension classes answer under our interpreter (and the JDK under
 *  java), and a few lambda and record cases whose results differ from java by design. */
public class Extensions {
    public static String indented() { return "ab".indent(3); }

    public static int floorDiv() { return Math.floorDiv(-7, 3); }

    public static int compared() { return "a".compareToIgnoreCase("B"); }

    record Named() {}

    record Letters(char c, double d) {}

    static class Same {
        @Override public String toString() { return "same"; }
    }

    record Holder(Object o) {}

    /** A default method the library leaves unbound, on a lambda and on a method reference: the
     *  unanswered-call road (java negates). */
    public static String unboundDefault() {
        BiPredicate<String, String> same = String::equals;
        BiPredicate<String, String> negated = same.negate();
        BiPredicate<String, String> shorter = (a, b) -> a.length() < b.length();
        return (negated == null) + " " + negated.test("a", "b") + " " + (shorter.negate() == null) + " "
                + same.test("a", "a") + " " + shorter.test("a", "bb");
    }

    public static int emptyHash() { return new Named().hashCode(); }

    public static String emptyText() { return new Named().toString(); }

    public static String letters() { return new Letters('A', 1e20).toString(); }

    public static int lettersHash() { return new Letters('A', 0.5).hashCode(); }

    /** Equal by text under ours: two different objects that print alike. */
    public static boolean sameByText() { return new Holder(new Same()).equals(new Holder(new Same())); }

    public static String bigDouble() {
        double d = 1e20;
        float f = 0.25f;
        return "" + d + " " + f;
    }

    public static int viaSupplier(IntSupplier s) { return s.getAsInt(); }
}
