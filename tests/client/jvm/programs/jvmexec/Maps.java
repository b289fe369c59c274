package jvmexec;

import java.util.ArrayList;
import java.util.Arrays;
import java.util.Collections;
import java.util.HashMap;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.NoSuchElementException;
import java.util.Objects;
import java.util.Optional;
import java.util.TreeMap;

/** Maps, Optional, Objects, Arrays.asList and Collections where the library agrees with java:
 *  LinkedHashMap in its order, other maps through lookups only, maps on both sides of the index. */
public class Maps {
    static void entries(Map<String, Integer> map) {
        StringBuilder out = new StringBuilder();
        for (Map.Entry<String, Integer> e : map.entrySet()) out.append(e.getKey()).append('=').append(e.getValue()).append(' ');
        Out.s(out.toString());
    }

    static void linked() {
        Map<String, Integer> map = new LinkedHashMap<>();
        Out.z(map.isEmpty());
        Out.text(map.put("a", 1));
        Out.text(map.put("b", 2));
        Out.text(map.put("a", 3));
        map.put("c", null);
        Out.text(map.keySet());
        Out.text(map.values());
        entries(map);
        Out.text(map.get("a"));
        Out.text(map.get("zz"));
        Out.text(map.getOrDefault("c", 99));
        Out.text(map.getOrDefault("zz", 99));
        Out.z(map.containsKey("c"));
        Out.z(map.containsKey("zz"));
        Out.i(map.size());
        Out.text(map.remove("b"));
        Out.text(map.remove("b"));
        Out.text(map.keySet());
        Out.text(map.putIfAbsent("d", 4));
        Out.text(map.putIfAbsent("d", 5));
        Out.text(map.computeIfAbsent("e", k -> k.length() + 10));
        Out.text(map.computeIfAbsent("a", k -> 100));
        entries(map);
        Map<String, Integer> more = new LinkedHashMap<>();
        more.put("e", 50);
        more.put("f", 60);
        map.putAll(more);
        map.putAll(map);
        entries(map);
        StringBuilder visited = new StringBuilder();
        map.forEach((k, v) -> visited.append(k).append(v));
        Out.s(visited.toString());
        Map.Entry<String, Integer> entry = Map.entry("key", 7);
        Out.text(entry.getKey());
        Out.text(entry.getValue());
        Map<String, Integer> copy = new LinkedHashMap<>(map);
        map.clear();
        Out.z(map.isEmpty());
        Out.i(map.size());
        Out.text(map.get("a"));
        Out.i(copy.size());
        Out.text(copy.keySet());
        map.put("again", 1);
        Out.text(map.keySet());
    }

    static void lookups(Map<Object, Object> map, int count, boolean strings) {
        for (int i = 0; i < count; i++) map.put(strings ? "key" + i : (Object) Integer.valueOf(i * 7), i);
        int before = 0;
        for (int i = 0; i < count + 3; i++) if (map.get(strings ? "key" + i : (Object) Integer.valueOf(i * 7)) != null) before++;
        Out.i(before);
        int removed = 0;
        for (int i = 0; i < count; i += 5) {
            if (map.remove(strings ? "key" + i : (Object) Integer.valueOf(i * 7)) != null) removed++;
        }
        long sum = 0;
        int found = 0;
        for (int i = -2; i < count + 2; i++) {
            Object key = strings ? "key" + i : (Object) Integer.valueOf(i * 7);
            Object v = map.get(key);
            if (v != null) {
                found++;
                sum += (Integer) v;
            }
            if (map.containsKey(key) != (v != null)) Out.s("containsKey disagrees at " + i);
        }
        Out.s(count + (strings ? " strings: " : " ints: ") + map.size() + " " + removed + " " + found + " " + sum);
        map.put(strings ? "key1" : (Object) Integer.valueOf(7), -1);
        Out.text(map.get(strings ? "key1" : (Object) Integer.valueOf(7)));
        Out.i(map.size());
    }

    static void maps() {
        linked();
        for (int count : new int[] {12, 13, 20, 1000}) {
            lookups(new HashMap<>(), count, true);
            lookups(new TreeMap<>(), count, false);
            lookups(new LinkedHashMap<>(), count, false);
        }
        Map<String, Integer> tree = new TreeMap<>();
        tree.put("x", 1);
        Out.text(tree.get("x"));
        Out.z(tree.containsKey("y"));
        Map<String, Integer> twenty = new LinkedHashMap<>();
        for (int i = 0; i < 20; i++) twenty.put("k" + i, i);
        twenty.remove("k4");
        int hits = 0;
        for (int i = 0; i < 20; i++) if (twenty.containsKey("k" + i)) hits++;
        Out.i(hits);
        Out.text(twenty.keySet());
    }

    static void optional() {
        Optional<String> none = Optional.ofNullable(null);
        Optional<String> some = Optional.of("a");
        Out.z(none.isPresent());
        Out.z(none.isEmpty());
        Out.z(some.isPresent());
        Out.z(some.isEmpty());
        Out.text(some.get());
        Out.text(none.orElse("x"));
        Out.text(some.orElse("x"));
        some.ifPresent(v -> Out.s("present " + v));
        none.ifPresent(v -> Out.s("never"));
        Out.z(Optional.empty().isPresent());
        try {
            none.get();
        } catch (NoSuchElementException e) {
            Out.s(e.getMessage());
        }
        try {
            Optional.of(null);
        } catch (NullPointerException e) {
            Out.s("NullPointerException");
        }
    }

    static void objects() {
        Out.text(Objects.requireNonNull("v"));
        Out.text(Objects.requireNonNull("w", "unused"));
        try {
            Objects.requireNonNull(null);
        } catch (NullPointerException e) {
            Out.text(e.getMessage());
        }
        try {
            Objects.requireNonNull(null, "id");
        } catch (NullPointerException e) {
            Out.text(e.getMessage());
        }
        Out.z(Objects.equals(null, null));
        Out.z(Objects.equals("a", null));
        Out.z(Objects.equals(null, "a"));
        Out.z(Objects.equals("a", "a"));
        Out.z(Objects.equals(1, 1));
        Out.z(Objects.equals(1, 1L));
        Out.i(Objects.hashCode(null));
        Out.i(Objects.hashCode("abc"));
        Out.i(Objects.hash("a"));
        Out.i(Objects.hash());
        Out.i(Objects.hash("a", 2, null, "long text"));
        Out.s(Objects.toString(null));
        Out.s(Objects.toString(42));
        Out.z(Objects.isNull(null));
        Out.z(Objects.nonNull(null));
        Out.z(Objects.nonNull("x"));
    }

    static void utilities() {
        String[] array = {"a", "b", "c"};
        List<String> list = Arrays.asList(array);
        Out.text(list);
        Out.i(list.size());
        Out.text(list.get(1));
        Out.i(list.indexOf("c"));
        List<Object> single = Collections.singletonList(null);
        Out.i(single.size());
        Out.text(single);
        Out.text(Collections.singletonList("s"));
        Out.i(Collections.emptyList().size());
        Out.z(Collections.emptySet().isEmpty());
        Out.i(Collections.emptyMap().size());
        Out.text(Collections.emptyMap().get("k"));
        List<String> source = new ArrayList<>(list);
        Out.text(Collections.unmodifiableList(source).get(0));
        Out.i(Collections.unmodifiableCollection(source).size());
        Out.z(Collections.unmodifiableSet(new java.util.HashSet<>(source)).contains("b"));
        Map<String, String> m = new HashMap<>();
        m.put("k", "v");
        Out.text(Collections.unmodifiableMap(m).get("k"));
        try {
            new HashMap<String, String>().putAll(null);
        } catch (NullPointerException e) {
            Out.s("NullPointerException");
        }
        try {
            Arrays.asList((Object[]) null);
        } catch (NullPointerException e) {
            Out.s("NullPointerException");
        }
        Out.i(Objects.hash((Object[]) null));
    }

    public static void main(String[] args) {
        maps();
        optional();
        objects();
        utilities();
    }
}
