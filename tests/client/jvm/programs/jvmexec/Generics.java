package jvmexec;

import java.util.ArrayList;
import java.util.Comparator;
import java.util.List;
import java.util.Map;
import java.util.TreeMap;
import java.util.function.BiFunction;
import java.util.function.Consumer;
import java.util.function.Function;
import java.util.function.Predicate;

/** Generic code over the library's types: comparisons through Comparable's erased method (a sort,
 *  a search tree and a TreeMap of Integer and String keys), and predicates, functions, consumers
 *  and comparators composed through their interfaces' default and static methods. */
public class Generics {
    enum Size { SMALL, MEDIUM, LARGE }

    record Item(String name, int weight) {}

    /** Insertion sort through Comparable. */
    static <T extends Comparable<T>> void sort(List<T> list) {
        for (int i = 1; i < list.size(); i++) {
            T x = list.get(i);
            int j = i - 1;
            while (j >= 0 && list.get(j).compareTo(x) > 0) {
                list.set(j + 1, list.get(j));
                j--;
            }
            list.set(j + 1, x);
        }
    }

    /** Insertion sort through a comparator. */
    static <T> List<T> sorted(List<T> list, Comparator<T> order) {
        List<T> out = new ArrayList<>(list);
        for (int i = 1; i < out.size(); i++) {
            T x = out.get(i);
            int j = i - 1;
            while (j >= 0 && order.compare(out.get(j), x) > 0) {
                out.set(j + 1, out.get(j));
                j--;
            }
            out.set(j + 1, x);
        }
        return out;
    }

    static <T extends Comparable<? super T>> T max(List<T> list) {
        T best = list.get(0);
        for (T t : list) if (t.compareTo(best) > 0) best = t;
        return best;
    }

    static <T extends Comparable<T>> int sign(T a, T b) {
        int c = a.compareTo(b);
        return c < 0 ? -1 : c > 0 ? 1 : 0;
    }

    /** A binary search tree keyed through Comparable. */
    static final class Tree<K extends Comparable<K>, V> {
        final class Node {
            final K key;
            V value;
            Node left, right;
            Node(K key, V value) { this.key = key; this.value = value; }
        }

        Node root;
        int size;

        void put(K key, V value) {
            if (root == null) { root = new Node(key, value); size++; return; }
            Node at = root;
            for (;;) {
                int c = key.compareTo(at.key);
                if (c == 0) { at.value = value; return; }
                Node next = c < 0 ? at.left : at.right;
                if (next == null) {
                    if (c < 0) at.left = new Node(key, value); else at.right = new Node(key, value);
                    size++;
                    return;
                }
                at = next;
            }
        }

        V get(K key) {
            for (Node at = root; at != null;) {
                int c = key.compareTo(at.key);
                if (c == 0) return at.value;
                at = c < 0 ? at.left : at.right;
            }
            return null;
        }

        void walk(Node at, StringBuilder out) {
            if (at == null) return;
            walk(at.left, out);
            out.append(at.key).append('=').append(at.value).append(' ');
            walk(at.right, out);
        }

        String text() {
            StringBuilder out = new StringBuilder();
            walk(root, out);
            return out.toString().trim();
        }
    }

    static String entries(Map<?, ?> map) {
        StringBuilder out = new StringBuilder();
        for (Map.Entry<?, ?> e : map.entrySet()) out.append(e.getKey()).append('=').append(e.getValue()).append(' ');
        return out.toString().trim();
    }

    static void comparisons() {
        List<Integer> ints = new ArrayList<>(List.of(42, -7, 1000, 0, 13, -7, 2147483647, -2147483648));
        sort(ints);
        Out.text(ints);
        List<String> words = new ArrayList<>(List.of("pear", "apple", "Zebra", "fig", "apples", "", "app"));
        sort(words);
        Out.text(words);
        List<Long> longs = new ArrayList<>(List.of(5L, -9000000000L, 9000000000L, 0L));
        sort(longs);
        Out.text(longs);
        List<Double> doubles = new ArrayList<>(List.of(2.5, -0.5, 100.0, 0.25));
        sort(doubles);
        Out.text(doubles);
        List<Character> chars = new ArrayList<>(List.of('q', 'a', 'Z', '0'));
        sort(chars);
        Out.text(chars);
        List<Size> sizes = new ArrayList<>(List.of(Size.LARGE, Size.SMALL, Size.MEDIUM));
        sort(sizes);
        Out.text(sizes);
        Out.text(max(List.of(3, 9, -1)));
        Out.text(max(List.of("b", "c", "a")));
        Out.i(sign(Boolean.TRUE, Boolean.FALSE));
        Out.i(sign((short) 3, (short) 3));
        Out.i(sign((byte) -1, (byte) 1));
        Out.i(sign(1.5f, -1.5f));

        Tree<Integer, String> byNumber = new Tree<>();
        for (int k : new int[] {50, 20, 80, 10, 30, 70, 90, 20}) byNumber.put(k, "v" + k);
        Out.s(byNumber.text());
        Out.i(byNumber.size);
        Out.text(byNumber.get(70));
        Out.text(byNumber.get(71));
        Tree<String, Integer> byName = new Tree<>();
        for (String k : "the quick brown fox jumps over the lazy dog".split(" ")) {
            Integer seen = byName.get(k);
            byName.put(k, seen == null ? 1 : seen + 1);
        }
        Out.s(byName.text());

        // Keys put in their natural order, so the map's order is the same whatever it sorts by.
        TreeMap<Integer, String> numbers = new TreeMap<>();
        for (int k = -3; k <= 3; k++) numbers.put(k * 7, "n" + k);
        Out.s(entries(numbers));
        Out.text(max(new ArrayList<>(numbers.keySet())));
        TreeMap<String, Integer> names = new TreeMap<>();
        for (String k : List.of("alpha", "beta", "delta", "gamma")) names.put(k, k.length());
        Out.s(entries(names));
        Out.text(max(new ArrayList<>(names.keySet())));

        // The erased method casts: another type is a ClassCastException, null a NullPointerException.
        @SuppressWarnings({"rawtypes", "unchecked"})
        Comparable raw = "text";
        try {
            raw.compareTo(Integer.valueOf(1));
            Out.s("no exception");
        } catch (ClassCastException e) {
            Out.s("ClassCastException");
        }
        @SuppressWarnings({"rawtypes", "unchecked"})
        Comparable number = Integer.valueOf(5);
        try {
            number.compareTo(null);
            Out.s("no exception");
        } catch (NullPointerException e) {
            Out.s("NullPointerException");
        }
    }

    static void composed() {
        Predicate<Integer> even = x -> x % 2 == 0;
        Predicate<Integer> positive = x -> x > 0;
        Predicate<Integer> odd = even.negate();
        Predicate<Integer> evenAndPositive = even.and(positive);
        Predicate<Integer> evenOrPositive = even.or(positive);
        Predicate<Integer> neither = evenOrPositive.negate();
        StringBuilder out = new StringBuilder();
        for (int x = -3; x <= 3; x++) {
            out.append(x).append(':').append(odd.test(x) ? 'o' : '-').append(evenAndPositive.test(x) ? 'a' : '-')
               .append(evenOrPositive.test(x) ? 'r' : '-').append(neither.test(x) ? 'n' : '-').append(' ');
        }
        Out.s(out.toString().trim());
        Predicate<String> empty = String::isEmpty;
        Out.z(empty.negate().test(""));
        Out.z(empty.negate().negate().test(""));

        Function<Integer, Integer> plusOne = x -> x + 1;
        Function<Integer, Integer> twice = x -> x * 2;
        Out.text(plusOne.andThen(twice).apply(5));
        Out.text(plusOne.compose(twice).apply(5));
        Out.text(plusOne.andThen(twice).andThen(String::valueOf).apply(-4));
        Function<String, String> same = Function.identity();
        Out.text(same.andThen(String::length).apply("seven"));

        StringBuilder seen = new StringBuilder();
        Consumer<String> first = s -> seen.append('[').append(s).append(']');
        Consumer<String> second = s -> seen.append(s.length());
        first.andThen(second).andThen(first).accept("ab");
        Out.s(seen.toString());
        BiFunction<Integer, Integer, Integer> sum = (p, q) -> p + q;
        Out.text(sum.andThen(x -> "sum " + x).apply(20, 22));

        List<Item> items = List.of(new Item("b", 2), new Item("a", 2), new Item("c", 1), new Item("a", 3));
        Comparator<Item> byWeight = (p, q) -> Integer.compare(p.weight(), q.weight());
        Out.text(sorted(items, byWeight));
        Out.text(sorted(items, byWeight.reversed()));
        Out.text(sorted(items, byWeight.thenComparing(Item::name)));
        Out.text(sorted(items, byWeight.reversed().thenComparing(Item::name)));
        Out.text(sorted(items, Comparator.comparing(Item::name).thenComparing(byWeight.reversed())));
        Out.text(sorted(List.of(3, 1, 2), Comparator.naturalOrder()));
        Out.text(sorted(List.of("b", "c", "a"), Comparator.reverseOrder()));
        Out.text(sorted(List.of("bb", "a", "ccc"), Comparator.<String>naturalOrder().reversed()));
        try {
            even.and(null);
            Out.s("no exception");
        } catch (NullPointerException e) {
            Out.s("NullPointerException");
        }
    }

    public static void main(String[] args) {
        comparisons();
        composed();
    }
}
