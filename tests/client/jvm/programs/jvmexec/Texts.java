package jvmexec;

import java.nio.charset.StandardCharsets;

/** The String, boxed number, Character and Math natives on values where they agree with java:
 *  ASCII texts, hashes of any text, parsing both accept or both refuse, and pinned Math results. */
public class Texts {
    static int sign(int x) { return x < 0 ? -1 : x > 0 ? 1 : 0; }

    /** The next line may differ from java's by one ulp (java allows it for these). */
    static void ulp(double x) {
        Out.s("~ulp");
        Out.d(x);
    }

    static void show(String[] parts) {
        String out = parts.length + ":";
        for (String p : parts) out = out + "[" + p + "]";
        Out.s(out);
    }

    static void strings() {
        char[] chars = {'h', 'i', '!'};
        byte[] bytes = {65, 66, 67, 68};
        Out.s(new String(chars));
        Out.s(new String(bytes));
        Out.s(new String(bytes, StandardCharsets.UTF_8));
        Out.s(new String(bytes, 1, 2));
        Out.s(new String("copy"));
        Out.s("[" + new String() + "]");
        String s = "Hello, World";
        Out.i(s.length());
        Out.z(s.isEmpty());
        Out.z("".isEmpty());
        Out.z(" \t\n".isBlank());
        Out.z(" x ".isBlank());
        Out.c(s.charAt(4));
        Out.z(s.equals("Hello, World"));
        Out.z(s.equals(new StringBuilder("Hello, World")));
        Out.z(s.equals(null));
        Out.z(s.equalsIgnoreCase("hello, world"));
        Out.z(s.equalsIgnoreCase(null));
        Out.i(sign("a".compareTo("ab")));
        Out.i("a".compareTo("ab"));
        Out.i("abc".compareTo("a"));
        Out.i(sign("b".compareTo("a")));
        Out.i(sign("apple".compareTo("apricot")));
        Out.i("abc".compareTo("abc"));
        Out.i(s.indexOf("World"));
        Out.i(s.indexOf("xyz"));
        Out.i(s.indexOf(""));
        Out.i(s.indexOf('o'));
        Out.i(s.lastIndexOf('o'));
        Out.i(s.indexOf('z'));
        Out.z(s.contains("lo, W"));
        Out.z(s.contains(""));
        Out.z(s.startsWith("Hell"));
        Out.z(s.startsWith(""));
        Out.z(s.endsWith("ld"));
        Out.z(s.endsWith("Hello"));
        Out.s("[" + " \t x y \r\n".trim() + "]");
        Out.s("[" + " \t x y \r\n".strip() + "]");
        Out.s("[" + "   ".trim() + "]");
        Out.s(s.substring(7));
        Out.s(s.substring(0, 5));
        Out.s("[" + s.substring(12) + "]");
        Out.s("ab".concat("cd"));
        Out.s(s.toLowerCase());
        Out.s(s.toUpperCase());
        Out.s(s.replace('l', 'L'));
        Out.s("aaa".replace("aa", "b"));
        Out.s("a.b.c".replace(".", "::"));
        Out.s("xyz".replace("q", "r"));
        Out.s("ab".repeat(3));
        Out.s("[" + "ab".repeat(0) + "]");
        show("a,b,,".split(","));
        show(",a".split(","));
        show("".split(","));
        show("a--b--c".split("--"));
        show("abc".split(";"));
        String built = new String("inter");
        Out.z(built.intern() == "inter");
        Out.z(built.intern() == built.intern());
        Out.s(String.valueOf(42) + String.valueOf(-7L) + String.valueOf(true) + String.valueOf('c'));
        Out.s(String.valueOf(1.5) + " " + String.valueOf(0.1) + " " + String.valueOf(100.0) + " " + String.valueOf(-0.0));
        Out.s(String.valueOf(Double.NaN) + " " + String.valueOf(Double.POSITIVE_INFINITY) + " " + String.valueOf(1.5f));
        Out.s(String.valueOf((Object) null));
        Out.s(String.valueOf(Long.MIN_VALUE));
        Out.s("done".toString());
    }

    static void hashes() {
        String[] texts = {"hello", "Aa", "BB", "", "\u00e9", "caf\u00e9", "\u4e2d\u6587", "\ud83d\ude00", "a\ud83d\ude00b"};
        for (String t : texts) Out.i(t.hashCode());
        Out.z("\u00e9".equals("\u00e9"));
        Out.z("\ud83d\ude00".equals("\ud83d\ude00"));
        Out.z("\u4e2d".equals("\u6587"));
        for (String t : new String[] {"caf\u00e9", "\u4e2d\u6587", "plain", "\ud83d\ude00"}) {
            switch (t) {
                case "caf\u00e9": Out.s("cafe"); break;
                case "\u4e2d\u6587": Out.s("zhongwen"); break;
                case "\ud83d\ude00": Out.s("smile"); break;
                default: Out.s("other");
            }
        }
        byte[] utf8 = "caf\u00e9 \u4e2d".getBytes(StandardCharsets.UTF_8);
        String line = "";
        for (byte b : utf8) line = line + b + " ";
        Out.s(line);
    }

    static void boxes() {
        Integer i = Integer.valueOf(-12);
        Long l = Long.valueOf(1L << 40);
        Short sh = Short.valueOf((short) 300);
        Byte by = Byte.valueOf((byte) -5);
        Character ch = Character.valueOf('q');
        Boolean yes = Boolean.valueOf(true);
        Out.i(i.intValue());
        Out.l(l.longValue());
        Out.i(sh.shortValue());
        Out.i(by.byteValue());
        Out.c(ch.charValue());
        Out.z(yes.booleanValue());
        Out.s(i.toString() + " " + l.toString() + " " + sh.toString() + " " + by.toString() + " " + ch.toString() + " " + yes.toString());
        Out.s(Integer.toString(77) + " " + Long.toString(-88L) + " " + Short.toString((short) 9) + " " + Byte.toString((byte) 8)
              + " " + Character.toString('z') + " " + Boolean.toString(false));
        Out.i(i.hashCode());
        Out.i(l.hashCode());
        Out.i(Long.valueOf(-1L).hashCode());
        Out.i(sh.hashCode());
        Out.i(by.hashCode());
        Out.i(ch.hashCode());
        Out.i(sign(i.compareTo(5)));
        Out.i(sign(l.compareTo(1L)));
        Out.i(sign(yes.compareTo(false)));
        Out.i(sign(Boolean.FALSE.compareTo(true)));
        Out.i(sign(ch.compareTo('a')));
        Double d = Double.valueOf(2.5);
        Float f = Float.valueOf(-0.5f);
        Out.d(d.doubleValue());
        Out.f(f.floatValue());
        Out.i(sign(d.compareTo(3.0)));
        Out.i(sign(f.compareTo(-1.0f)));
        Out.z(Double.valueOf(0.0).equals(-0.0));
        Out.z(Double.valueOf(0.0).equals(0.0));
        Out.z(Float.valueOf(1.5f).equals(1.5f));
        Out.z(Integer.valueOf(5).equals(Long.valueOf(5)));
        Out.z(Integer.valueOf(5).equals(5));
        Out.z(i.equals(null));
        Out.z(Boolean.TRUE.booleanValue());
        Out.z(Boolean.FALSE.booleanValue());
        Out.s(Boolean.TRUE + " " + Boolean.FALSE);
        Out.z(Boolean.TRUE.equals(true));
        Object boxed = Boolean.TRUE;
        Out.z((Boolean) boxed);
    }

    static void parse(String text) {
        String out = "[" + text + "]";
        try {
            out += " int " + Integer.parseInt(text);
        } catch (NumberFormatException e) {
            out += " int refused";
        }
        try {
            out += " long " + Long.parseLong(text);
        } catch (NumberFormatException e) {
            out += " long refused";
        }
        Out.s(out);
    }

    static void parsing() {
        for (String t : new String[] {"0", "-0", "+7", "-42", "2147483647", "-2147483648", "", "abc", "42 ", "1.5", "0x10"})
            parse(t);
        Out.l(Long.parseLong("9223372036854775807"));
        Out.l(Long.parseLong("-9223372036854775808"));
        for (String t : new String[] {"1.5", "-0.25", "1e3", "0x1p3", "4.9e-324", "1e400", "-1e400", "Infinity",
                                      "-Infinity", "NaN", "1.5d", "  2.5"}) {
            Out.d(Double.parseDouble(t));
            Out.f(Float.parseFloat(t));
        }
        Out.z(Boolean.parseBoolean("true"));
        Out.z(Boolean.parseBoolean("yes"));
        Out.z(Boolean.parseBoolean(null));
        Out.s(Integer.toHexString(255) + " " + Integer.toHexString(-1) + " " + Integer.toHexString(0));
        Out.i(Integer.compare(3, 9));
        Out.i(Integer.compare(9, 3));
        Out.i(Integer.compare(4, 4));
        Out.i(Double.compare(1.5, 2.5));
        Out.i(Double.compare(2.5, 1.5));
        Out.i(Double.compare(1.0, 1.0));
        String tests = "";
        for (char c = 32; c < 127; c++)
            tests = tests + (Character.isDigit(c) ? 'd' : '.') + (Character.isLetter(c) ? 'l' : '.')
                    + Character.toUpperCase(c) + Character.toLowerCase(c);
        Out.s(tests);
    }

    static void math() {
        double[] ds = {0.0, -0.0, 0.5, -0.5, 2.5, -2.5, 1e300, -7.25, Double.NaN, Double.POSITIVE_INFINITY};
        for (double x : ds) {
            Out.d(Math.sqrt(x));
            Out.d(Math.floor(x));
            Out.d(Math.ceil(x));
            if (x == x) Out.d(Math.abs(x));
        }
        Out.i(Math.abs(-5));
        Out.i(Math.abs(Integer.MIN_VALUE));
        Out.l(Math.abs(-5L));
        Out.f(Math.abs(-2.5f));
        Out.i(Math.max(3, -4));
        Out.i(Math.min(3, -4));
        Out.l(Math.max(3L, 1L << 40));
        Out.l(Math.min(3L, 1L << 40));
        Out.d(Math.max(1.5, 2.5));
        Out.d(Math.min(1.5, 2.5));
        Out.f(Math.max(1.5f, -2.5f));
        Out.f(Math.min(1.5f, -2.5f));
        Out.i(Math.floorMod(-7, 3));
        Out.i(Math.floorMod(7, -3));
        Out.i(Math.floorMod(Integer.MIN_VALUE, -1));
        try {
            Math.floorMod(5, 0);
        } catch (ArithmeticException e) {
            Out.s(e.getMessage());
        }
        Out.i(Math.round(2.5f));
        Out.i(Math.round(-2.5f));
        Out.l(Math.round(0.5));
        Out.l(Math.round(-0.5));
        Out.l(Math.round(7.5));
        Out.d(Math.pow(2.0, 10.0));
        Out.d(Math.pow(3.0, 0.0));
        Out.d(Math.pow(Double.NaN, 0.0));
        Out.d(Math.pow(2.0, -1.0));
        Out.d(Math.pow(10.0, 3.0));
        Out.d(Math.pow(-8.0, 3.0));
        ulp(Math.sin(0.5));
        ulp(Math.cos(0.5));
        ulp(Math.pow(1.1, 2.5));
        ulp(Math.sin(-3.0));
    }

    public static void main(String[] args) {
        strings();
        hashes();
        boxes();
        parsing();
        math();
    }
}
