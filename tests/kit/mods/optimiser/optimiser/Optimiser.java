package optimiser;

// An optimisation mod's entry point: listed, never started.
public final class Optimiser {
    public void onInitializeClient() { net.drovik.Host.log(2, "optimiser: started"); }
}
