package runmod;
public final class StaticInit {
    public static int runs;
    public static void init() { ++runs; }
}
