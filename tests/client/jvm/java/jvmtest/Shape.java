package jvmtest;

/** An interface with abstract, default, static and private methods. */
public interface Shape {
    double area();

    default String name() { return getClass().getSimpleName().toLowerCase(); }

    default String summary() { return name() + " " + format(area()); }

    static Shape unit() { return () -> 1.0; }

    static String format(double value) { return String.valueOf(Math.round(value * 100) / 100.0); }

    private int secret() { return 42; }
}
