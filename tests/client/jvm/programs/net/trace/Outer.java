package net.trace;

/** A class under net/ that calls classes outside it, for the trace filter. */
public class Outer {
    public static void run() {
        inner();
        try {
            jvmexec.edge.Stops.a();
        } catch (IllegalStateException e) {
            jvmexec.Out.s(e.getMessage());
        }
    }

    static void inner() {}
}
