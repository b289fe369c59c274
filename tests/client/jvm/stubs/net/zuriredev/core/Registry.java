package net.zuriredev.core;

import net.zuriredev.resources.Identifier;
import net.zuriredev.resources.ResourceKey;

// Compile-only stand-in: the interpreter answers these through its shims.
public class Registry<T> {
    public static Registry<Object> ITEM;
    public static Registry<Object> BLOCK;

    public static <V, T extends V> T register(Registry<V> registry, Identifier id, T value) { throw new UnsupportedOperationException(); }
    public static <V, T extends V> T register(Registry<V> registry, ResourceKey<V> key, T value) { throw new UnsupportedOperationException(); }
    public static <V, T extends V> T register(Registry<V> registry, String id, T value) { throw new UnsupportedOperationException(); }
    public static <T> Holder.Reference<T> registerForHolder(Registry<T> registry, Identifier id, T value) { throw new UnsupportedOperationException(); }
    public static Object register(int notARegistry, Identifier id, Object value) { throw new UnsupportedOperationException(); }
}
