package runmod;
public final class Throws {
    public void onInitialize() { throw new IllegalStateException("no start"); }
}
