package jvmexec.edge;

import java.util.ArrayList;
import java.util.Arrays;
import java.util.Collections;
import java.util.HashMap;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.Objects;
import java.util.Optional;
import java.util.Set;
import java.util.TreeMap;

/** Maps and the small utility classes where the library departs from java by design, and keys
 *  that change the map while it compares or hashes them. */
public class MapEdges {
    public static String insertionOrders() {
        Map<String, Integer> tree = new TreeMap<>();
        tree.put("b", 1);
        tree.put("a", 2);
        Map<String, Integer> hash = new HashMap<>();
        for (String k : new String[] {"zeta", "alpha", "mid", "beta"}) hash.put(k, k.length());
        Map<String, Integer> access = new LinkedHashMap<>(16, 0.75f, true);
        access.put("a", 1);
        access.put("b", 2);
        access.get("a");
        return tree.keySet() + " " + hash.keySet() + " " + access.keySet();
    }

    public static String mapOf() {
        Map<String, Integer> repeated = Map.of("k", 1, "k", 2);
        Map<String, String> nulls = Map.of(null, "n", "v", null);
        repeated.put("z", 3);
        return repeated.size() + " " + repeated.get("k") + " " + nulls.get(null) + " " + nulls.containsKey("v") + " "
            + nulls.get("v") + " " + repeated.values();
    }

    public static String presentNulls() {
        Map<String, String> map = new HashMap<>();
        map.put("k", null);
        int[] calls = {0};
        String put = map.putIfAbsent("k", "v");
        String computed = map.computeIfAbsent("k", key -> { calls[0]++; return "w"; });
        String kept = map.computeIfAbsent("n", key -> null);
        return put + " " + computed + " " + calls[0] + " " + map.get("k") + " " + kept + " " + map.containsKey("n") + " "
            + map.size() + " " + map.getOrDefault("n", "default");
    }

    public static String copies() {
        Map<String, Integer> map = new LinkedHashMap<>();
        map.put("a", 1);
        map.put("b", 2);
        Set<String> keys = map.keySet();
        keys.remove("a");
        Map.Entry<String, Integer> first = map.entrySet().iterator().next();
        map.put("a", 10);
        map.remove("b");
        return keys + " " + map.size() + " " + first.getKey() + "=" + first.getValue() + " " + map.get("a");
    }

    @SuppressWarnings("unchecked")
    public static String objectProtocol() {
        HashMap<String, Integer> map = new HashMap<>();
        map.put("a", 1);
        HashMap<String, Integer> clone = (HashMap<String, Integer>) map.clone();
        HashMap<String, Integer> other = new HashMap<>(map);
        return clone.size() + " " + (clone.getClass() == HashMap.class) + " " + map.toString().startsWith("HashMap@")
            + " " + map.equals(other) + " " + other.get("a") + " " + Optional.empty().equals(Optional.empty()) + " "
            + Optional.of("x").equals(Optional.of("x"));
    }

    public static String utilities() {
        List<String> empty = Collections.emptyList();
        empty.add("x");
        List<String> again = Collections.emptyList();
        List<String> list = new ArrayList<>();
        List<String> view = Collections.unmodifiableList(list);
        view.add("y");
        String[] array = {"a", "b"};
        List<String> asList = Arrays.asList(array);
        asList.set(0, "z");
        asList.add("c");
        array[1] = "B";
        Map<String, String> emptyMap = Collections.emptyMap();
        emptyMap.put("k", "v");
        return empty + " " + again.size() + " " + (empty != again) + " " + (view == list) + " " + list + " "
            + String.join(",", array) + " " + asList + " " + emptyMap.get("k") + " " + Collections.emptySet().size();
    }

    /** A key that, once armed, clears the map or puts into it from its equals or its hashCode. */
    public static class Hostile {
        final Map<Object, Object> map;
        final int id;
        int mode;  // 0 quiet, 1 equals clears, 2 equals grows, 3 hashCode clears, 4 hashCode grows
        int grown;
        Hostile(Map<Object, Object> map, int id) {
            this.map = map;
            this.id = id;
        }
        @Override public boolean equals(Object o) {
            if (mode == 1) map.clear();
            if (mode == 2 && grown < 3) map.put("e" + id + "." + ++grown, 0);
            return o == this;
        }
        @Override public int hashCode() {
            if (mode == 3) map.clear();
            if (mode == 4 && grown < 3) map.put("h" + id + "." + ++grown, 0);
            return id;
        }
    }

    /** A map of `count` hostile keys (quiet while it is filled), then armed. */
    static Map<Object, Object> hostileMap(int count, int mode, List<Hostile> keys) {
        Map<Object, Object> map = new HashMap<>();
        for (int i = 0; i < count; i++) {
            Hostile h = new Hostile(map, i);
            keys.add(h);
            map.put(h, i);
        }
        for (Hostile h : keys) h.mode = mode;
        return map;
    }

    public static String hostileKeys() {
        StringBuilder out = new StringBuilder();
        for (int count : new int[] {5, 20}) {
            for (int mode = 1; mode <= 4; mode++) {
                List<Hostile> keys = new ArrayList<>();
                Map<Object, Object> map = hostileMap(count, mode, keys);
                Object got = map.get("absent");
                Object put = map.put("new", -1);
                Object removed = map.remove(keys.get(count - 1));
                Object again = map.get("new");
                out.append(count).append('/').append(mode).append(": ").append(got).append(' ').append(put).append(' ')
                    .append(removed).append(' ').append(again).append(' ').append(map.size()).append('\n');
            }
        }
        // The index build hashes the keys put before it: 12 quiet keys armed, then a 13th put.
        for (int mode = 3; mode <= 4; mode++) {
            List<Hostile> keys = new ArrayList<>();
            Map<Object, Object> map = hostileMap(12, mode, keys);
            map.put("thirteenth", 13);
            out.append("build/").append(mode).append(": ").append(map.size()).append(' ').append(map.get("thirteenth"))
                .append(' ').append(map.containsKey(keys.get(0))).append('\n');
        }
        return out.toString();
    }

    public static String computeIfAbsentPutsTheKey() {
        Map<String, String> map = new HashMap<>();
        String result = map.computeIfAbsent("k", key -> {
            map.put(key, "inner");
            return "outer";
        });
        String removed = map.remove("k");
        return result + " " + removed + " " + map.size() + " " + map.get("k");
    }

    public static String holdingItself() {
        Map<Object, Object> map = new HashMap<>();
        map.put(map, map);
        map.putAll(map);
        String text = String.valueOf(map);
        return map.size() + " " + (map.get(map) == map) + " " + text.startsWith("HashMap@") + " "
            + (map.hashCode() == System.identityHashCode(map) || map.hashCode() != 0);
    }

    /** Puts until the heap is full; the handler allocates nothing (the heap has no room left). */
    public static String filling() {
        String caught = "caught";
        String wrong = "lost entries";
        Map<Integer, Integer> map = new HashMap<>();
        Integer probe = null;
        int i = 0;
        try {
            while (true) {
                Integer key = i;
                if (i == 1000) probe = key;
                map.put(key, key);
                i++;
            }
        } catch (OutOfMemoryError e) {
            return map.size() == i && map.get(probe) == probe ? caught : wrong;
        }
    }

    public static String nulls() {
        String out = "";
        try {
            new HashMap<String, String>().putAll(null);
        } catch (NullPointerException e) {
            out += "putAll ";
        }
        try {
            Arrays.asList((Object[]) null);
        } catch (NullPointerException e) {
            out += "asList ";
        }
        return out + Objects.hash((Object[]) null) + " " + new HashMap<String, String>(null).size();
    }
}
