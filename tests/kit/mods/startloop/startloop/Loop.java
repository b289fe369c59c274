package startloop;

// A start-up that never ends: the budget stops it.
public final class Loop {
    static long sink;
    public void onInitializeClient() {
        for (;;) ++sink;
    }
}
