package jvmexec.edge;

/** A native the tests give a body: it calls back into Java. */
public class Back {
    public static native void nest(int n);
}
