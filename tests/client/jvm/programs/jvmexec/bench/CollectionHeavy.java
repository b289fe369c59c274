package jvmexec.bench;

import java.util.ArrayList;
import jvmexec.Out;
import java.util.HashMap;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.Objects;
import java.util.Optional;

/** A collection-heavy program: an ArrayList, a LinkedHashMap and a HashMap of 100,000 boxed ints
 *  and ASCII strings through put, get, containsKey, remove, iteration, keySet, values, Optional
 *  and Objects.hash. HashMap results are summed, so that its order does not count. Prints one
 *  checksum. */
public class CollectionHeavy {
    public static void main(String[] args) {
        final int n = 100000;
        long check = 0;
        List<Integer> ints = new ArrayList<>();
        List<String> words = new ArrayList<>();
        for (int i = 0; i < n; i++) {
            ints.add(i * 3);
            words.add("w" + i);
        }
        Map<Integer, String> byInt = new HashMap<>();
        Map<String, Integer> byWord = new LinkedHashMap<>();
        for (int i = 0; i < n; i++) {
            byInt.put(ints.get(i), words.get(i));
            byWord.put(words.get(i), i);
        }
        for (int i = 0; i < n; i++) {
            String w = byInt.get(i * 3);
            check += w.length();
            if (byWord.containsKey(w)) check++;
            if (byInt.containsKey(i * 3 + 1)) check += 1000;
            check += byWord.get("w" + (int) ((i * 7L) % n));
            check += Optional.ofNullable(byInt.get(i)).orElse("").length();
            check = 31 * check + Objects.hash(i, w);
        }
        // Removals: each shifts the later entries and the next lookup rebuilds the index.
        for (int i = 0; i < 100; i++) {
            check += byInt.remove(i * 3 * 997).length();
            check += byWord.remove("w" + (i * 991));
            if (byWord.get("w" + (i * 991)) == null) check++;
        }
        for (int v : ints) check += v & 7;
        for (String w : words) check += w.charAt(w.length() - 1);
        for (Integer k : byInt.keySet()) check += k;
        for (String v : byInt.values()) check += v.length();
        int position = 0;
        for (Map.Entry<String, Integer> e : byWord.entrySet()) {
            if (position++ % 1000 == 0) check = 31 * check + e.getKey().hashCode() + e.getValue();
        }
        for (String k : byWord.keySet()) check += k.length();
        long valueSum = 0;
        for (int v : byWord.values()) valueSum += v;
        check += valueSum + byInt.size() + byWord.size();
        Out.l(check);
    }
}
