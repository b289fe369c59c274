package net.fabricmc.loader.api;

public interface FabricLoader {
    static FabricLoader getInstance() { throw new UnsupportedOperationException(); }
    boolean isModLoaded(String id);
}
