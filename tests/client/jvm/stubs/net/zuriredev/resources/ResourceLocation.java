package net.zuriredev.resources;

public final class ResourceLocation {
    public static ResourceLocation fromNamespaceAndPath(String namespace, String path) { throw new UnsupportedOperationException(); }
    public static ResourceLocation of(String text) { throw new UnsupportedOperationException(); }
    public static ResourceLocation of(String namespace, String path) { throw new UnsupportedOperationException(); }
    public static ResourceLocation parse(String text) { throw new UnsupportedOperationException(); }
    public static ResourceLocation tryParse(String text) { throw new UnsupportedOperationException(); }
    public static ResourceLocation withDefaultNamespace(String path) { throw new UnsupportedOperationException(); }
    public String getNamespace() { throw new UnsupportedOperationException(); }
    public String getPath() { throw new UnsupportedOperationException(); }
    public ResourceLocation withSuffix(String suffix) { throw new UnsupportedOperationException(); }
    public java.util.List<String> parts() { throw new UnsupportedOperationException(); }
    public net.zuriredev.world.item.Item asItem() { throw new UnsupportedOperationException(); }
}
