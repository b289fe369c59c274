package jvmexec.edge;

import java.util.ArrayList;
import java.util.HashSet;
import java.util.Iterator;
import java.util.List;
import java.util.Set;
import java.util.TreeSet;

/** Lists, sets and iterators where the library departs from java by design, and elements that
 *  change the collection they sit in while it compares, hashes or prints them. */
public class CollectionEdges {
    public static String treeSetOrder() {
        TreeSet<String> set = new TreeSet<>();
        set.add("b");
        set.add("a");
        return set.toString();
    }

    static List<String> abc() {
        List<String> list = new ArrayList<>();
        list.add("a");
        list.add("b");
        list.add("c");
        return list;
    }

    public static String clampedAdds() {
        List<String> list = abc();
        list.add(-5, "first");
        list.add(99, "last");
        return list.toString();
    }

    public static String indexMessages() {
        List<String> list = abc();
        String out = "";
        try {
            list.set(3, "x");
        } catch (IndexOutOfBoundsException e) {
            out += e.getMessage();
        }
        try {
            list.remove(-1);
        } catch (IndexOutOfBoundsException e) {
            out += "|" + e.getMessage();
        }
        return out + "|" + list;
    }

    public static String toArrayUntouched() {
        List<String> list = abc();
        list.remove("c");
        Object[] given = new Object[10];
        Object[] got = list.toArray(given);
        return got.length + " " + (got == given) + " " + (given[0] == null) + " " + got[1];
    }

    public static String orderedSetHash() {
        Set<String> ab = new HashSet<>();
        ab.add("a");
        ab.add("b");
        Set<String> ba = new HashSet<>();
        ba.add("b");
        ba.add("a");
        return ab.hashCode() + " " + ba.hashCode();
    }

    public static String equalListsAsSetMembers() {
        List<String> one = new ArrayList<>();
        one.add("x");
        List<String> two = new ArrayList<>(one);
        Set<List<String>> set = new HashSet<>();
        set.add(one);
        set.add(two);
        return set.size() + " " + set.contains(one) + " " + set.contains(new ArrayList<>(one));
    }

    public static String iteratorSnapshot() {
        List<String> list = abc();
        Iterator<String> it = list.iterator();
        list.add("d");
        list.remove("a");
        StringBuilder seen = new StringBuilder();
        while (it.hasNext()) seen.append(it.next());
        StringBuilder looped = new StringBuilder();
        for (String s : list) {
            looped.append(s);
            if (list.size() < 6) list.add("z");
        }
        return seen + " " + looped + " " + list;
    }

    public static String factories() {
        Set<String> set = Set.of("x", "x");
        List<Object> nulls = List.of(null, null);
        List<String> fixed = List.of("p");
        fixed.add("q");
        return set.size() + " " + set + " " + nulls.size() + " " + nulls + " " + fixed;
    }

    public static String nullConsumerOnEmpty() {
        new ArrayList<String>().forEach(null);
        new HashSet<String>().forEach(null);
        return "nothing thrown";
    }

    public static List<Object> holdingItself() {
        List<Object> list = new ArrayList<>();
        list.add(list);
        return list;
    }

    /** An element whose equals empties the list it sits in, answering `answer`. */
    public static class Clearing {
        final List<Object> list;
        final boolean answer;
        Clearing(List<Object> list, boolean answer) {
            this.list = list;
            this.answer = answer;
        }
        @Override public boolean equals(Object o) {
            list.clear();
            return answer;
        }
        @Override public int hashCode() { return 3; }
    }

    public static String clearedWhileCompared() {
        String out = "";
        for (boolean answer : new boolean[] {false, true}) {
            List<Object> list = new ArrayList<>();
            for (int i = 0; i < 3; i++) list.add(new Clearing(list, answer));
            out += list.contains("x") + " " + list.size();
            for (int i = 0; i < 3; i++) list.add(new Clearing(list, answer));
            out += " " + list.indexOf("x") + " " + list.size();
            for (int i = 0; i < 3; i++) list.add(new Clearing(list, answer));
            out += " " + list.remove("x") + " " + list.size() + ";";
        }
        return out;
    }

    /** A set member whose equals adds new members to the set (a few at most). */
    public static class Growing {
        final Set<Object> set;
        int grown;
        Growing(Set<Object> set) { this.set = set; }
        @Override public boolean equals(Object o) {
            if (grown < 4) set.add("g" + ++grown);
            return false;
        }
        @Override public int hashCode() { return 5; }
    }

    public static String grownWhileAdding() {
        Set<Object> set = new HashSet<>();
        Growing g = new Growing(set);
        set.add(g);
        boolean added = set.add("new");
        return added + " " + set.size() + " " + set.contains("g1") + " " + set.contains("new");
    }

    /** An element whose hashCode and toString append to the list being hashed or printed. */
    public static class Appending {
        final List<Object> list;
        Appending(List<Object> list) { this.list = list; }
        @Override public int hashCode() {
            if (list.size() < 6) list.add("h");
            return 7;
        }
        @Override public String toString() {
            if (list.size() < 9) list.add("t");
            return "A";
        }
    }

    public static String grownWhileHashedAndPrinted() {
        List<Object> list = new ArrayList<>();
        list.add(new Appending(list));
        int hash = list.hashCode();
        String text = list.toString();
        return hash + " " + text + " " + list.size();
    }

    public static String doubling() {
        List<Object> list = new ArrayList<>();
        list.add("x");
        try {
            while (true) list.addAll(list);
        } catch (OutOfMemoryError e) {
            return "caught at " + list.size();
        }
    }
}
