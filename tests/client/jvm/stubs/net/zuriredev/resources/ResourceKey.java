package net.zuriredev.resources;

public final class ResourceKey<T> {
    public static <T> ResourceKey<T> create(ResourceKey<? extends Object> registry, Identifier location) { throw new UnsupportedOperationException(); }
    public static <T> ResourceKey<T> createRegistryKey(Identifier location) { throw new UnsupportedOperationException(); }
}
