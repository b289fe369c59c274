package net.fabricmc.fabric.api.client.screen.v1;

import java.util.List;
import net.zuriredev.client.gui.screens.Screen;

public final class Screens {
    public static List<Object> getButtons(Screen screen) { throw new UnsupportedOperationException(); }
}
