package jvmexec.bench;

/** bench_jvm_collections' rows timed under java (-Xint) on the same loops of CollectionCalls, each
 *  row a line: its label, a tab, nanoseconds per call. The argument, when given, keeps only the
 *  rows whose label holds it. */
public class CollectionTimes {
    static String only = "";

    /** Best of `rounds` runs of the loop with n, per call of `per` (n when 0). */
    interface Loop { int run(int n); }

    static double measure(Loop loop, int n, int rounds, int per) {
        long best = Long.MAX_VALUE;
        for (int round = 0; round < rounds; round++) {
            long start = System.nanoTime();
            loop.run(n);
            best = Math.min(best, System.nanoTime() - start);
        }
        return (double) best / (per != 0 ? per : n);
    }

    static void row(String label, double ns) {
        if (label.contains(only)) System.out.println(label + "\t" + ns);
    }

    public static void main(String[] args) {
        if (args.length > 0) only = args[0];
        int boxed = 100000;
        CollectionCalls.prepareList(boxed);
        double empty = measure(CollectionCalls::empty, 2000000, 3, 0);
        row("ArrayList.get (empty loop taken off)", measure(CollectionCalls::listGets, 2000000, 3, 0) - empty);
        row("ArrayList.add, 100,000 boxed ints", measure(CollectionCalls::listAdds, boxed, 3, 0));
        row("iteration step, 100,000 boxed ints", measure(CollectionCalls::listIteration, boxed, 3, boxed));
        for (int n : new int[] {1000, 10000, 100000})
            row("HashSet.add building " + n, measure(CollectionCalls::setAdds, n, n > 1000 ? 1 : 3, 0));
        for (int kind : new int[] {0, 1})
            for (int n : new int[] {12, 13, 1000, 100000}) {
                CollectionCalls.prepareKeys(n, kind);
                String what = (kind == 1 ? "Integer" : "String") + " keys, " + n;
                int calls = Math.max(n, 200000);
                int times = n < 1000 ? 2000 : 1;
                row("HashMap.put, " + what, measure(k -> CollectionCalls.mapPutsRepeated(k, times), n, n < 100000 ? 5 : 1, n * times));
                row("HashMap.get, " + what, measure(CollectionCalls::mapGets, calls, 3, 0) - empty);
            }
        CollectionCalls.prepareKeys(100000, 0);
        CollectionCalls.mapPuts(100000);
        row("remove then get, 100,000 String keys", measure(CollectionCalls::removeThenGet, 2000, 1, 0));
        CollectionCalls.prepareKeys(10000, 2);
        row("HashMap.put, 10,000 Double keys", measure(CollectionCalls::mapPuts, 10000, 1, 0));
        row("HashMap.get, 10,000 Double keys", measure(CollectionCalls::mapGets, 10000, 1, 0));
    }
}
