package jvmtest.mixin;

import org.spongepowered.asm.mixin.Mixin;
import org.spongepowered.asm.mixin.gen.Accessor;

/** An accessor aimed at a game class that no jar provides. */
@Mixin(targets = "net.zuriredev.client.gui.screens.Screen")
public interface ScreenAccessor {
    @Accessor
    String getTitle();
}
