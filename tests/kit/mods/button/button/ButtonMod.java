package button;

import net.drovik.Fs;
import net.fabricmc.api.ClientModInitializer;
import net.fabricmc.fabric.api.client.screen.v1.ScreenEvents;
import net.fabricmc.fabric.api.client.screen.v1.Screens;
import net.zuriredev.client.gui.components.Button;
import net.zuriredev.client.gui.screens.TitleScreen;
import net.zuriredev.network.chat.Component;

// A loader-style mod: a button on the title screen whose press writes a file through Fs.
public final class ButtonMod implements ClientModInitializer {
    static int presses;

    @Override
    public void onInitializeClient() {
        ScreenEvents.AFTER_INIT.register((client, screen, width, height) -> {
            if (!(screen instanceof TitleScreen)) return;
            Screens.getButtons(screen).add(Button.builder(Component.literal("Kit"), b -> {
                ++presses;
                Fs.write("kitbutton.txt", ("pressed " + presses).getBytes(), false);
            }).bounds(4, 4, 60, 20).build());
        });
    }
}
