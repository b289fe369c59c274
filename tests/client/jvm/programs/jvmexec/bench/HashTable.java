package jvmexec.bench;

import jvmexec.Out;

/** An open-addressing hash table of int keys written in Java: half a million inserts, updates and
 *  lookups, with growth. */
public class HashTable {
    int[] keys = new int[16];
    int[] values = new int[16];
    boolean[] used = new boolean[16];
    int size;

    static int mix(int k) {
        int h = k * 0x9E3779B9;
        return h ^ (h >>> 16);
    }

    void put(int key, int value) {
        if (2 * (size + 1) > keys.length) grow();
        int mask = keys.length - 1;
        int at = mix(key) & mask;
        while (used[at] && keys[at] != key) at = (at + 1) & mask;
        if (!used[at]) {
            used[at] = true;
            keys[at] = key;
            size++;
        }
        values[at] = value;
    }

    int get(int key, int missing) {
        int mask = keys.length - 1;
        for (int at = mix(key) & mask; used[at]; at = (at + 1) & mask)
            if (keys[at] == key) return values[at];
        return missing;
    }

    void grow() {
        int[] oldKeys = keys, oldValues = values;
        boolean[] oldUsed = used;
        keys = new int[oldKeys.length * 2];
        values = new int[oldKeys.length * 2];
        used = new boolean[oldKeys.length * 2];
        size = 0;
        for (int i = 0; i < oldKeys.length; i++)
            if (oldUsed[i]) put(oldKeys[i], oldValues[i]);
    }

    public static void main(String[] args) {
        HashTable table = new HashTable();
        long checksum = 0;
        for (int i = 0; i < 500000; i++) table.put(i * 7919, i);
        for (int i = 0; i < 500000; i += 3) table.put(i * 7919, -i);
        for (int i = 0; i < 1000000; i++) checksum += table.get(i * 7919, 1);
        Out.l(checksum + table.size);
    }
}
