package net.fabricmc.fabric.api.client.rendering.v1.hud;

import net.zuriredev.resources.Identifier;

public final class OtherRegistry {
    public static void addLast(Identifier id, HudElement element) { throw new UnsupportedOperationException(); }
}
