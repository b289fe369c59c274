package jvmexec.edge;

import java.util.ArrayList;
import java.util.HashMap;
import java.util.List;
import java.util.Map;
import java.util.function.IntFunction;
import jvmexec.Out;

/** Library calls whose request does not fit until what the program let go of is collected. The
 *  test runs each under our interpreter and under java with the same heap limit (main takes the
 *  method's name). */
public class NativeHeap {
    static final String CHUNK = "0123456789abcdef".repeat(64);  // 1 KiB

    /** The library calls that are, in each round, the first request after a handler let go of a
     *  builder that filled the heap. */
    static final String[] KINDS = {"repeat", "concat", "toCharArray", "split", "append", "add", "put", "format",
                                   "copy"};

    static int first(String kind, StringBuilder builder, List<Object> list, Map<Integer, String> map) {
        switch (kind) {
        case "repeat": return CHUNK.repeat(256).length();
        case "concat": return (kind + CHUNK + CHUNK + CHUNK + CHUNK + kind).length();
        case "toCharArray": return CHUNK.toCharArray().length;
        case "split": return CHUNK.split("a").length;
        case "append":
            for (int i = 0; i < 64; i++) builder.append(CHUNK);
            return builder.length();
        case "add":
            for (int i = 0; i < 8192; i++) list.add(CHUNK);
            return list.size();
        case "put":
            for (int i = 0; i < 2048; i++) map.put(1000 + i, CHUNK);
            return map.size();
        case "format": return String.format("%s%s%s%s", CHUNK, CHUNK, CHUNK, CHUNK).length();
        default: return new ArrayList<>(List.of(CHUNK, CHUNK, kind)).toArray().length;
        }
    }

    /** Three rounds of each kind: the heap filled through a builder in a local, the handler sets
     *  the local to null, then the kind's call. */
    public static void afterDrop() {
        for (String kind : KINDS) {
            for (int round = 0; round < 3; round++) {
                StringBuilder builder = new StringBuilder();
                List<Object> list = new ArrayList<>();
                Map<Integer, String> map = new HashMap<>();
                StringBuilder fill = new StringBuilder();
                try {
                    while (true) fill.append(CHUNK);
                } catch (OutOfMemoryError e) {
                    fill = null;
                }
                Out.s(kind + " " + first(kind, builder, list, map));
            }
        }
    }

    /** A loop of concatenations, each making a text of six sixteenths of the heap (16 MiB) once
     *  the one before is let go of: a quarter of the heap stays held. */
    public static void concatenations() {
        String m = CHUNK.repeat(1024);
        String m3 = m + m + m;
        String s = "";
        long total = 0;
        for (int i = 0; i < 20; i++) {
            s = null;
            s = m3 + m3 + i;
            total += s.length();
        }
        Out.l(total);
    }

    /** Calls whose natives make several objects, or get an object only they hold: the test runs
     *  them with every amount of room up to a few KiB, so that a request collects at each point of
     *  the native's work. */
    public static String pieces(String text) {
        String[] parts = text.split(",");
        return parts.length + parts[parts.length - 1];
    }

    /** The int boxed for List.of(Object) on the way to the native, held by nothing else. */
    public static String boxedArgument(int n) {
        IntFunction<List<Integer>> of = List::of;
        return String.valueOf(of.apply(n).get(0));
    }

    public static int entries(Map<String, Integer> map) {
        int total = 0;
        for (Map.Entry<String, Integer> e : map.entrySet()) total += e.getKey().length() + e.getValue();
        return total;
    }

    /** The function hands the map an object that only it held. */
    public static String handedOver(Object[] holder) {
        Map<String, Object> map = new HashMap<>();
        try {
            map.computeIfAbsent("k", k -> {
                Object o = holder[0];
                holder[0] = null;
                return o;
            });
        } catch (OutOfMemoryError e) {
            return "out of memory";
        }
        return "got " + map.get("k");
    }

    public static void main(String[] args) {
        if (args[0].equals("afterDrop")) afterDrop();
        if (args[0].equals("concatenations")) concatenations();
    }
}
