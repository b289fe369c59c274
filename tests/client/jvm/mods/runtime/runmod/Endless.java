package runmod;
public final class Endless {
    static long n;
    public void onInitialize() { for (;;) ++n; }
}
