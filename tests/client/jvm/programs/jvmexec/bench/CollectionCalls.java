package jvmexec.bench;

import java.util.ArrayList;
import java.util.HashMap;
import java.util.HashSet;
import java.util.List;
import java.util.Map;
import java.util.Set;

/** The loops of bench_jvm_collections: list, set and map natives called from Java, each loop
 *  over prepared data so that it times one kind of call. */
public class CollectionCalls {
    static List<Integer> list = new ArrayList<>();
    static Map<Object, Object> map = new HashMap<>();
    static Object[] keys = new Object[1];

    /** The loop of listGets without the call. */
    public static int empty(int n) {
        int s = 0;
        int size = list.size();
        for (int i = 0; i < n; i++) s += i % size;
        return s;
    }

    public static int prepareList(int n) {
        list = new ArrayList<>();
        for (int i = 0; i < n; i++) list.add(i);
        return n;
    }

    public static int listGets(int n) {
        int s = 0;
        int size = list.size();
        for (int i = 0; i < n; i++) s += list.get(i % size);
        return s;
    }

    public static int listAdds(int n) {
        List<Integer> l = new ArrayList<>();
        for (int i = 0; i < n; i++) l.add(i);
        return l.size();
    }

    public static int listIteration(int n) {
        int s = 0;
        for (int v : list) s += v;
        return s;
    }

    public static int setAdds(int n) {
        Set<Integer> set = new HashSet<>();
        for (int i = 0; i < n; i++) set.add(i);
        return set.size();
    }

    /** n keys: kind 0 Strings, 1 Integers, 2 Doubles (one hash group here). */
    public static int prepareKeys(int n, int kind) {
        keys = new Object[n];
        for (int i = 0; i < n; i++) keys[i] = kind == 0 ? (Object) ("key" + i) : kind == 1 ? (Object) Integer.valueOf(i) : Double.valueOf(i + 1.0);
        return n;
    }

    public static int mapPuts(int n) {
        Map<Object, Object> m = new HashMap<>();
        for (int i = 0; i < n; i++) m.put(keys[i], keys[i]);
        map = m;
        return m.size();
    }

    /** mapPuts of n keys done `times` times: a small map's puts over a loop long enough to time. */
    public static int mapPutsRepeated(int n, int times) {
        int sum = 0;
        for (int t = 0; t < times; t++) sum += mapPuts(n);
        return sum;
    }

    public static int mapGets(int n) {
        int found = 0;
        int size = keys.length;
        for (int i = 0; i < n; i++) if (map.get(keys[i % size]) != null) found++;
        return found;
    }

    public static int removeThenGet(int n) {
        int found = 0;
        int last = keys.length - 1;
        for (int i = 0; i < n; i++) {
            map.remove(keys[i]);
            if (map.get(keys[last - i]) != null) found++;
        }
        return found;
    }
}
