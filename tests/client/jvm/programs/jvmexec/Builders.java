package jvmexec;

import java.util.ArrayList;
import java.util.LinkedHashSet;
import java.util.List;

/** String.format, String.join, StringBuilder and StringBuffer where they agree with java: ASCII
 *  texts, integers, doubles away from ties and within 15 significant digits. */
public class Builders {
    static String shown(CharSequence s) { return "[" + s.toString().replace('\0', '#') + "]"; }

    static void format() {
        Out.s(String.format("%d|%5d|%-5d|", 42, 42, 42));
        Out.s(String.format("%d %d", Integer.valueOf(-7), Long.valueOf(1L << 40)));
        Out.s(String.format("%s|%-8s|%.3s|%S|%6s", "hi", "hi", "abcdef", "ab", "ab"));
        Out.s(String.format("%x %X %x", 255L, 255L, -1L));
        Out.s(String.format("%f|%.2f|%10.3f|%.1f", 1.5, 3.14159, 1234.5678, 0.26));
        Out.s(String.format("%.3f %.0f %f", 0.1, 42.0, 1e10));
        Out.s(String.format("100%% a%nb"));
        Out.s(String.format("(%d, %d)", 1, 2, 3, 4));
        Out.s(String.format("plain"));
        Out.s(String.format("%s and %s", null, Integer.valueOf(5)));
    }

    static void join() {
        Out.s(String.join(", ", "a", "b", "c"));
        Out.s(String.join(", ", "a", null, "c"));
        Out.s("[" + String.join("-", new String[0]) + "]");
        Out.s(String.join("", new String[] {"x", "y"}));
        List<String> list = new ArrayList<>();
        list.add("one");
        list.add(null);
        list.add("three");
        Out.s(String.join("/", list));
        Out.s("[" + String.join("/", new ArrayList<String>()) + "]");
        LinkedHashSet<String> set = new LinkedHashSet<>();
        set.add("z");
        set.add("a");
        set.add("z");
        set.add("m");
        Out.s(String.join("+", set));
        Out.s(String.join(new StringBuilder("<>"), "p", "q"));
    }

    static void builders() {
        StringBuilder a = new StringBuilder();
        StringBuilder b = new StringBuilder(100);
        StringBuilder c = new StringBuilder("abc");
        Out.s(shown(a) + shown(b) + shown(c));
        Out.z(a.isEmpty());
        Out.z(c.isEmpty());
        String nothing = null;
        Object box = Integer.valueOf(7);
        CharSequence cs = c;
        a.append("s").append(box).append(cs).append(12).append(-7L).append('q').append(true).append(false)
            .append(0.5f).append(1.5).append(nothing).append((Object) null);
        Out.s(a.toString());
        Out.i(a.length());
        Out.c(a.charAt(0));
        Out.c(a.charAt(a.length() - 1));
        Out.s(new StringBuilder("hello").reverse().toString());
        StringBuilder d = new StringBuilder("abcdef");
        d.setLength(3);
        Out.s(shown(d));
        d.setLength(5);
        Out.s(shown(d));
        Out.i(d.length());
        StringBuilder e = new StringBuilder("mid");
        e.insert(0, "<").insert(2, "-").insert(e.length(), ">").insert(0, (String) null);
        Out.s(e.toString());
        StringBuilder f = new StringBuilder("abcde");
        f.deleteCharAt(0).deleteCharAt(2).deleteCharAt(f.length() - 1);
        Out.s(f.toString());
        StringBuilder g = new StringBuilder("ab");
        g.append(g).append((CharSequence) g);
        Out.s(g.toString());
        Out.z("xxabyy".contains(new StringBuilder("ab")));
        Out.z("xxabyy".contains(new StringBuilder("ba")));
        Out.s("a.b.c".replace(new StringBuilder("."), new StringBuilder("::")));
        Out.s("sb " + new StringBuilder("in concat"));
        Out.s(String.valueOf((Object) new StringBuilder("valueOf")));
    }

    static void buffers() {
        StringBuffer a = new StringBuffer();
        StringBuffer b = new StringBuffer(8);
        StringBuffer c = new StringBuffer("xyz");
        Out.s(shown(a) + shown(b) + shown(c));
        a.append("s").append((Object) "o").append((CharSequence) "q").append(1).append(2L).append('c').append(true)
            .append(0.5f).append(2.5).append(c).append(new StringBuilder("!"));
        Out.s(a.toString());
        Out.s(new StringBuffer("abc").reverse().insert(1, "-").deleteCharAt(0).toString());
        StringBuilder sb = new StringBuilder("sb:");
        sb.append(new StringBuffer("buf"));
        Out.s(sb.toString());
        c.setLength(1);
        Out.s(c + "|" + c.length() + "|" + c.charAt(0));
    }

    // Every index and offset each editing method refuses, and the edges it takes: java's exception
    // (class and message), caught by the program, with the text unchanged.
    static void ranges() {
        int[] at = {-1, 0, 2, 3, 4, 100};
        for (int i : at) {
            for (int op = 0; op < 4; ++op) {
                StringBuilder b = new StringBuilder("abc");
                String result;
                try {
                    switch (op) {
                        case 0: result = "charAt " + (int) b.charAt(i); break;
                        case 1: b.insert(i, "x"); result = "insert"; break;
                        case 2: b.deleteCharAt(i); result = "deleteCharAt"; break;
                        default: b.setCharAt(i, 'z'); result = "setCharAt"; break;
                    }
                } catch (IndexOutOfBoundsException e) {
                    result = "caught " + e;
                }
                Out.s(i + " " + result + " [" + b + "]");
            }
        }
        StringBuffer f = new StringBuffer("xy");
        f.setCharAt(1, 'q');
        try {
            f.setCharAt(2, 'q');
        } catch (StringIndexOutOfBoundsException e) {
            Out.s("buffer " + e.getMessage());
        }
        Out.s(f.toString());
    }

    public static void main(String[] args) {
        format();
        join();
        builders();
        buffers();
        ranges();
    }
}
