package jvmexec.edge;

/** Frames nested through a native: each toString converts its own object again through
 *  String.valueOf, a native that calls the toString back. Only the call-depth stop ends it. Not
 *  run under java. */
public class Deep {
    static int depth;

    @Override
    public String toString() {
        depth++;
        return String.valueOf(this);
    }

    public static void convert() {
        String.valueOf(new Deep());
    }
}
