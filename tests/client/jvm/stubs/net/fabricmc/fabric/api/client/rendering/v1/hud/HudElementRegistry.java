package net.fabricmc.fabric.api.client.rendering.v1.hud;

import net.zuriredev.resources.Identifier;

public final class HudElementRegistry {
    public static void addLast(Identifier id, HudElement element) { throw new UnsupportedOperationException(); }
    public static void addFirst(Identifier id, HudElement element) { throw new UnsupportedOperationException(); }
    public static void attachElementBefore(Identifier before, Identifier id, HudElement element) { throw new UnsupportedOperationException(); }
    public static void attachElementAfter(Identifier after, Identifier id, HudElement element) { throw new UnsupportedOperationException(); }
}
