package jvmtest;

/** ConstantValue fields of every kind, the float and double edge values among them. */
public class Constants {
    public static final int INT = -123456789;
    public static final int SMALL = 3;
    public static final long LONG = 0x7fffffffffffffffL;
    public static final long NEGATIVE_LONG = -5000000000L;
    public static final float FLOAT = 3.25f;
    public static final float FLOAT_NAN = Float.NaN;
    public static final float FLOAT_INFINITY = Float.NEGATIVE_INFINITY;
    public static final float FLOAT_TINY = Float.MIN_VALUE;
    public static final double DOUBLE = -2.5e300;
    public static final double DOUBLE_NAN = Double.NaN;
    public static final double DOUBLE_INFINITY = Double.POSITIVE_INFINITY;
    public static final double NEGATIVE_ZERO = -0.0;
    public static final char CHAR = '\u00e9';
    public static final boolean BOOLEAN = true;
    public static final byte BYTE = -7;
    public static final short SHORT = 31000;
    public static final String TEXT = "constant \u2603 'single' \r\f\b\u007f";
    public static final String EMPTY = "";

    // Not constants: initialised in <clinit>.
    public static final Integer BOXED = 5;
    public static final int[] ARRAY = {1, 2, 3};
    public static int counter = INT;

    public static double sum() { return INT + LONG + FLOAT + DOUBLE + CHAR + BYTE + SHORT; }
}
