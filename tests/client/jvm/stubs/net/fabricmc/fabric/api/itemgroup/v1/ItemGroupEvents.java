package net.fabricmc.fabric.api.itemgroup.v1;

import net.fabricmc.fabric.api.event.Event;
import net.zuriredev.resources.ResourceKey;
import net.zuriredev.world.item.CreativeModeTab;

public final class ItemGroupEvents {
    public static Event<ModifyEntries> modifyEntriesEvent(ResourceKey<CreativeModeTab> tab) { throw new UnsupportedOperationException(); }

    public interface ModifyEntries {
        void modifyEntries(FabricItemGroupEntries entries);
    }
}
