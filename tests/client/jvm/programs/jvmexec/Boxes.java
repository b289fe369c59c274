package jvmexec;

import java.util.ArrayList;
import java.util.HashMap;
import java.util.List;
import java.util.Map;

/** Box identity: valueOf and autoboxing hand out one box per small value (Integer, Long, Short and
 *  Byte of -128..127, Character of 0..127, Boolean's two) and new boxes past that range. */
public class Boxes {
    static int sameRun(int from, int to) {
        int same = 0;
        for (int i = from; i <= to; i++)
            if (Integer.valueOf(i) == Integer.valueOf(i)) same++;
        return same;
    }

    static Object boxed(Object o) { return o; }

    public static void main(String[] args) {
        Out.z(Integer.valueOf(5) == Integer.valueOf(5));
        Out.z(Integer.valueOf(127) == Integer.valueOf(127));
        Out.z(Integer.valueOf(-128) == Integer.valueOf(-128));
        Out.z(Integer.valueOf(128) == Integer.valueOf(128));
        Out.z(Integer.valueOf(-129) == Integer.valueOf(-129));
        Out.i(sameRun(-200, 200));
        Out.z(Long.valueOf(127L) == Long.valueOf(127L));
        Out.z(Long.valueOf(-128L) == Long.valueOf(-128L));
        Out.z(Long.valueOf(128L) == Long.valueOf(128L));
        Out.z(Long.valueOf(0x100000005L) == Long.valueOf(0x100000005L));
        Out.z(Short.valueOf((short) -128) == Short.valueOf((short) -128));
        Out.z(Short.valueOf((short) 128) == Short.valueOf((short) 128));
        Out.z(Byte.valueOf((byte) -128) == Byte.valueOf((byte) -128));
        Out.z(Byte.valueOf((byte) 127) == Byte.valueOf((byte) 127));
        Out.z(Character.valueOf('a') == Character.valueOf('a'));
        Out.z(Character.valueOf((char) 127) == Character.valueOf((char) 127));
        Out.z(Character.valueOf((char) 128) == Character.valueOf((char) 128));
        Out.z(Character.valueOf('\u00e9') == Character.valueOf('\u00e9'));
        Out.z(Boolean.valueOf(true) == Boolean.TRUE);
        Out.z(Boolean.valueOf(false) == Boolean.FALSE);
        Out.z(Boolean.valueOf(true) == Boolean.valueOf(false));
        Out.z(Double.valueOf(1.0) == Double.valueOf(1.0));
        Out.z(Float.valueOf(1.0f) == Float.valueOf(1.0f));

        // Boxes of the same value but different types are different objects, never equal.
        Object i = boxed(7), l = boxed(7L), s = boxed((short) 7), b = boxed((byte) 7), c = boxed((char) 7);
        Out.z(i == l);
        Out.z(i == s);
        Out.z(s == b);
        Out.z(b == c);
        Out.z(i.equals(l));
        Out.text(i);
        Out.text(l);
        Out.text(c.getClass().getName());

        // Autoboxing goes through valueOf: boxes out of a collection keep their identity.
        Map<Integer, Integer> squares = new HashMap<>();
        for (int k = 0; k < 20; k++) squares.put(k, k * k);
        Out.z(squares.get(3) == squares.get(3));
        Out.z(squares.get(10) == Integer.valueOf(100));
        Out.z(squares.get(12) == Integer.valueOf(144));
        Out.z(squares.get(12).equals(Integer.valueOf(144)));
        List<Integer> list = new ArrayList<>();
        list.add(42);
        list.add(1000);
        Integer small = 42, large = 1000;
        Out.z(list.get(0) == small);
        Out.z(list.get(1) == large);
        Out.z(list.indexOf(1000) == 1);
        Integer counter = 0;
        for (int k = 0; k < 100; k++) counter++;
        Out.z(counter == Integer.valueOf(100));
        Out.i(System.identityHashCode(Integer.valueOf(9)) == System.identityHashCode(Integer.valueOf(9)) ? 1 : 0);
    }
}
