package jvmtest;

import java.util.ArrayList;
import java.util.HashMap;
import java.util.List;
import java.util.Map;
import java.util.function.Function;

/** Generic classes, fields, methods, bounds and wildcards: their Signature attributes. */
public class Generics<K extends Comparable<K>, V> implements Comparable<Generics<K, V>> {
    public Map<K, List<V>> groups = new HashMap<>();
    public List<? extends Number> numbers = new ArrayList<>();
    public List<? super Integer> sink = new ArrayList<>();
    public Function<? super K, ? extends V>[] functions;
    public K[] keys;
    public int plain;

    public void put(K key, V value) { groups.computeIfAbsent(key, k -> new ArrayList<>()).add(value); }

    public <T extends Number & Comparable<T>> T largest(List<T> items) {
        T best = null;
        for (T item : items) if (best == null || item.compareTo(best) > 0) best = item;
        return best;
    }

    @Override
    public int compareTo(Generics<K, V> other) { return Integer.compare(groups.size(), other.groups.size()); }

    public static class Pair<A, B> {
        public final A first;
        public final B second;
        public Pair(A first, B second) { this.first = first; this.second = second; }
        public <C> Pair<A, C> withSecond(C value) { return new Pair<>(first, value); }
    }
}
