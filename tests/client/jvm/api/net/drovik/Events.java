package net.drovik;

/** An events-like class of the API jar: static handlers the host calls by name. */
public final class Events {
    public static int ticks;

    private Events() {}

    public static void tick() { ticks++; }

    public static int ticked(int by) {
        ticks += by;
        return ticks;
    }
}
