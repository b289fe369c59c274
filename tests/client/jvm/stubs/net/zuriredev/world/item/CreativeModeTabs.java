package net.zuriredev.world.item;

import net.zuriredev.resources.ResourceKey;

public final class CreativeModeTabs {
    public static ResourceKey<CreativeModeTab> TOOLS_AND_UTILITIES;
    public static ResourceKey<CreativeModeTab> INGREDIENTS;
}
