package jvmtest;

/** A string switch, concatenation of every kind of value, and texts outside ASCII. */
public class Strings {
    public static final String ESCAPES = "tab\there \"quoted\" back\\slash\nline";
    public static final String WIDE = "caf\u00e9 \u20ac \ud83d\ude00 \u0000 end";

    public static int code(String word) {
        switch (word) {
            case "alpha": return 1;
            case "beta": return 2;
            case "gamma": case "delta": return 3;
            case "Aa": return 4;   // "Aa" and "BB" share a hash code
            case "BB": return 5;
            default: return -1;
        }
    }

    public static String concat(int i, long l, char c, double d, float f, boolean b, Object o, String s) {
        return "i=" + i + " l=" + l + " c=" + c + " d=" + d + " f=" + f + " b=" + b + " o=" + o + " s=" + s + '!';
    }

    public static String build(int n) {
        StringBuilder sb = new StringBuilder();
        for (int i = 0; i < n; i++) sb.append(i).append(i % 2 == 0 ? "e" : "o");
        return sb.reverse().toString();
    }
}
