package jvmexec;

import java.util.ArrayList;
import java.util.HashSet;
import java.util.Iterator;
import java.util.LinkedHashSet;
import java.util.LinkedList;
import java.util.List;
import java.util.NoSuchElementException;
import java.util.Set;
import java.util.Vector;
import java.util.function.Consumer;

/** Lists, sets and iterators where the library agrees with java: insertion orders, texts, hashes
 *  of String and Integer lists, the iterator's end and the index messages of ArrayList. */
public class Collections {
    static class Printer implements Consumer<Object> {
        int calls;
        public void accept(Object o) {
            calls++;
            Out.text(o);
        }
    }

    static void lists(List<Object> list) {
        Out.z(list.isEmpty());
        list.add("b");
        list.add(0, "a");
        list.add(2, "d");
        list.add(2, "c");
        list.add(null);
        Out.text(list);
        Out.i(list.size());
        Out.z(list.isEmpty());
        Out.text(list.get(0));
        Out.text(list.get(3));
        Out.text(list.set(1, "B"));
        Out.text(list);
        Out.text(list.remove(0));
        Out.z(list.remove("c"));
        Out.z(list.remove("zz"));
        Out.text(list);
        Out.i(list.indexOf("d"));
        Out.i(list.indexOf(null));
        Out.i(list.indexOf("q"));
        Out.z(list.contains(null));
        Out.z(list.contains("B"));
        Out.z(list.contains("b"));
        Out.z(list.addAll(list));
        Out.text(list);
        Object[] array = list.toArray();
        Out.i(array.length);
        Out.text(array[3]);
        Out.z(list.addAll(new ArrayList<Object>()));
        list.clear();
        Out.i(list.size());
        Out.text(list);
    }

    static void integers() {
        List<Integer> list = new ArrayList<>();
        for (int i = 10; i < 16; i++) list.add(i);
        Out.text(list.remove(1));
        Out.z(list.remove(Integer.valueOf(14)));
        Out.text(list);
        Out.i(list.hashCode());
        Out.i(list.indexOf(15));
        Out.z(list.contains(12));
        List<String> words = new ArrayList<>();
        words.add("alpha");
        words.add("beta");
        words.add(null);
        Out.i(words.hashCode());
        Out.i(new ArrayList<String>().hashCode());
        List<Object> nested = new ArrayList<>();
        List<Object> inner = new ArrayList<>();
        inner.add(1);
        inner.add(2);
        nested.add(inner);
        nested.add(new ArrayList<Object>());
        nested.add("x");
        nested.add(2.5);
        Out.text(nested);
        Out.s("nested " + nested + " and " + inner);
        List<Object> copy = new ArrayList<>(nested);
        copy.add('c');
        Out.text(copy);
        Out.i(nested.size());
    }

    static void iteration() {
        List<String> list = new ArrayList<>();
        for (String s : new String[] {"one", "two", "three"}) list.add(s);
        StringBuilder joined = new StringBuilder();
        for (String s : list) joined.append(s).append(';');
        Out.s(joined.toString());
        Iterator<String> it = list.iterator();
        while (it.hasNext()) Out.s(it.next());
        Out.z(it.hasNext());
        try {
            it.next();
            Out.s("no exception");
        } catch (NoSuchElementException e) {
            Out.s("NoSuchElementException");
        }
        list.forEach(s -> Out.s("lambda " + s));
        Printer printer = new Printer();
        list.forEach(printer);
        Out.i(printer.calls);
        int[] total = {0};
        new ArrayList<String>().forEach(s -> total[0]++);
        list.forEach(s -> total[0] += s.length());
        Out.i(total[0]);
        Iterable<String> iterable = list;
        iterable.forEach(printer);
        Out.i(printer.calls);
    }

    static void sets() {
        Set<String> linked = new LinkedHashSet<>();
        Out.z(linked.add("z"));
        Out.z(linked.add("a"));
        Out.z(linked.add("z"));
        linked.add("m");
        linked.add(null);
        Out.z(linked.add(null));
        Out.text(linked);
        Out.i(linked.size());
        Out.z(linked.remove("a"));
        Out.text(linked);
        for (String s : linked) Out.text(s);
        List<String> source = new ArrayList<>();
        source.add("a");
        source.add("b");
        source.add("a");
        Set<String> fromList = new LinkedHashSet<>(source);
        Out.text(fromList);
        Out.z(fromList.add("a"));
        Out.z(fromList.addAll(source));

        Set<Integer> hashed = new HashSet<>();
        for (int i = 0; i < 50; i++) hashed.add(i % 20);
        Out.i(hashed.size());
        Out.z(hashed.contains(19));
        Out.z(hashed.contains(20));
        int sum = 0;
        for (int v : hashed) sum += v;
        Out.i(sum);
        Out.z(hashed.isEmpty());
        hashed.clear();
        Out.z(hashed.isEmpty());
    }

    static void factories() {
        List<String> of = List.of("p", "q", "r");
        Out.text(of);
        Out.i(of.size());
        Out.text(List.of());
        Out.text(List.of(1, 2, 3, 4, 5, 6, 7, 8, 9, 10));
        Out.text(List.of(new String[] {"x", "y"}));
        Set<String> set = Set.of("u", "v", "w");
        Out.i(set.size());
        Out.z(set.contains("v"));
        Out.z(set.contains("x"));
        List<String> source = new ArrayList<>();
        source.add("k");
        List<String> copy = List.copyOf(source);
        source.add("l");
        Out.text(copy);
        Out.text(source);
    }

    static void failures() {
        List<String> list = new ArrayList<>();
        list.add("a");
        list.add("b");
        list.add("c");
        try {
            list.get(3);
        } catch (IndexOutOfBoundsException e) {
            Out.s(e.getMessage());
        }
        try {
            list.get(-1);
        } catch (IndexOutOfBoundsException e) {
            Out.s(e.getMessage());
        }
        try {
            new ArrayList<String>((List<String>) null);
        } catch (NullPointerException e) {
            Out.s("NullPointerException");
        }
        try {
            list.addAll(null);
        } catch (NullPointerException e) {
            Out.s("NullPointerException");
        }
        try {
            list.forEach(null);
        } catch (NullPointerException e) {
            Out.s("NullPointerException");
        }
    }

    static void cycles() {
        List<Object> self = new ArrayList<>();
        self.add(self);
        Out.text(self);
        self.add("tail");
        Out.text(self);
        List<Object> a = new ArrayList<>();
        List<Object> b = new ArrayList<>();
        a.add(b);
        b.add(a);
        try {
            Out.text(a);
        } catch (StackOverflowError e) {
            Out.s("StackOverflowError");
        }
        try {
            Out.s("joined " + String.join(",", List.of("x", a.toString())));
        } catch (StackOverflowError e) {
            Out.s("StackOverflowError again");
        }
        Out.s("after " + a.size());
    }

    public static void main(String[] args) {
        lists(new ArrayList<Object>());
        lists(new LinkedList<Object>());
        lists(new Vector<Object>());
        integers();
        iteration();
        sets();
        factories();
        failures();
        cycles();
    }
}
