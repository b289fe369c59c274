package net.fabricmc.fabric.api.client.screen.v1;
import net.fabricmc.fabric.api.event.Event;
import net.zuriredev.client.Zuriredev;
import net.zuriredev.client.gui.screens.Screen;
public final class ScreenEvents {
    public static Event<AfterInit> AFTER_INIT;
    public interface AfterInit {
        void afterInit(Zuriredev client, Screen screen, int width, int height);
    }
}
