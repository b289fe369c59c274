package net.fabricmc.fabric.api.client.keybinding.v1;

import net.zuriredev.client.KeyMapping;

public final class KeyBindingHelper {
    public static KeyMapping registerKeyBinding(KeyMapping mapping) { throw new UnsupportedOperationException(); }
}
