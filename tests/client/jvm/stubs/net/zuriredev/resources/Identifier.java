package net.zuriredev.resources;

public final class Identifier {
    public static Identifier fromNamespaceAndPath(String namespace, String path) { throw new UnsupportedOperationException(); }
    public static Identifier of(String text) { throw new UnsupportedOperationException(); }
    public static Identifier of(String namespace, String path) { throw new UnsupportedOperationException(); }
    public static Identifier parse(String text) { throw new UnsupportedOperationException(); }
    public static Identifier tryParse(String text) { throw new UnsupportedOperationException(); }
    public static Identifier withDefaultNamespace(String path) { throw new UnsupportedOperationException(); }
    public String getNamespace() { throw new UnsupportedOperationException(); }
    public String getPath() { throw new UnsupportedOperationException(); }
    public Identifier withSuffix(String suffix) { throw new UnsupportedOperationException(); }
    public java.util.List<String> parts() { throw new UnsupportedOperationException(); }
    public net.zuriredev.world.item.Item asItem() { throw new UnsupportedOperationException(); }
}
