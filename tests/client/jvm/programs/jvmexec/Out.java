package jvmexec;

import java.io.FileDescriptor;
import java.io.FileOutputStream;
import java.io.PrintStream;
import java.nio.charset.StandardCharsets;

/** The one way the test programs print, one value a line: integers in decimal, floats and doubles
 *  as their raw bits in hexadecimal, texts as UTF-8. Under our interpreter the test runner defines
 *  this class natively, so the same jar runs on both. */
public final class Out {
    private static final PrintStream OUT =
        new PrintStream(new FileOutputStream(FileDescriptor.out), true, StandardCharsets.UTF_8);

    private Out() {}

    public static void i(int v) { OUT.println(v); }
    public static void l(long v) { OUT.println(v); }
    public static void z(boolean v) { OUT.println(v); }
    public static void c(char v) { OUT.println(v); }
    public static void f(float v) { OUT.println(Integer.toHexString(Float.floatToRawIntBits(v))); }
    public static void d(double v) { OUT.println(Long.toHexString(Double.doubleToRawLongBits(v))); }
    public static void s(String v) { OUT.println(v); }
    /** String.valueOf of the object: its toString. */
    public static void text(Object v) { OUT.println(String.valueOf(v)); }
    /** The object's hashCode, 0 for null. */
    public static void hash(Object v) { OUT.println(v == null ? 0 : v.hashCode()); }
    /** Whether a equals b (a not null). */
    public static void same(Object a, Object b) { OUT.println(a.equals(b)); }
}
