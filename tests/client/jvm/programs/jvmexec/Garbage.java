package jvmexec;

import java.util.ArrayList;
import java.util.HashMap;
import java.util.HashSet;
import java.util.List;
import java.util.Map;

/** Library calls that run Java while they work (hashCode, equals, toString, lambdas), each making
 *  garbage, so that an interpreter collecting inside calls meets natives in the middle of theirs. */
public class Garbage {
    static final class Key {
        final int n;
        Key(int n) { this.n = n; }
        @Override public int hashCode() { return ("k" + (n % 37)).hashCode() + new int[4].length; }
        @Override public boolean equals(Object o) {
            return o instanceof Key && String.valueOf(((Key) o).n).equals(String.valueOf(n));
        }
        @Override public String toString() { return new StringBuilder("Key(").append(n).append(')').toString(); }
    }

    public static void main(String[] args) {
        Map<Key, String> map = new HashMap<>();
        for (int i = 0; i < 300; ++i) map.put(new Key(i % 120), "v" + i);
        int found = 0;
        for (int i = 0; i < 300; ++i) found += map.get(new Key(i)) != null ? 1 : 0;
        Out.i(map.size());
        Out.i(found);
        {
            HashSet<Key> set = new HashSet<>();
            for (int i = 0; i < 200; ++i) set.add(new Key(i % 50));
            Out.i(set.size());
            Out.z(set.contains(new Key(49)));
        }
        StringBuilder text = new StringBuilder();
        for (int i = 0; i < 100; ++i) text.append(new Key(i)).append(String.valueOf(new Key(-i)));
        Out.i(text.length());
        String formatted = "";
        for (int i = 0; i < 50; ++i) formatted = String.format("%s/%s", new Key(i), new Key(i + 1)) + formatted.length();
        Out.s(formatted);
        List<Key> list = new ArrayList<>();
        for (int i = 0; i < 40; ++i) list.add(new Key(i));
        Out.s(list.toString().substring(0, 40));
        Map<String, List<String>> groups = new HashMap<>();
        for (int i = 0; i < 200; ++i)
            groups.computeIfAbsent("g" + (i % 7), k -> new ArrayList<>()).add(new Key(i).toString());
        Out.i(groups.get("g3").size());
        Out.s(groups.get("g3").get(5));
        int[] total = {0};
        list.forEach(k -> total[0] += new Key(k.n * 2).toString().length());
        Out.i(total[0]);
        StringBuilder visited = new StringBuilder();
        groups.forEach((k, v) -> visited.append(k.length() + v.get(0).length()));
        Out.i(visited.length());
    }
}
