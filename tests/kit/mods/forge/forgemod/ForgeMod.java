package forgemod;

// A Forge mod's class: listed, never started.
public final class ForgeMod {
    public ForgeMod() { throw new IllegalStateException("a Forge mod was started"); }
}
