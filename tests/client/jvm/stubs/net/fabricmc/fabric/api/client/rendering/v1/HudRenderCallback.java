package net.fabricmc.fabric.api.client.rendering.v1;
import net.fabricmc.fabric.api.event.Event;
import net.zuriredev.client.DeltaTracker;
import net.zuriredev.client.gui.GuiGraphics;
public interface HudRenderCallback {
    Event<HudRenderCallback> EVENT = null;
    void onHudRender(GuiGraphics graphics, DeltaTracker tracker);
}
