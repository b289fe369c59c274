package button;

import net.drovik.Fs;
import net.fabricmc.api.ClientModInitializer;
import net.fabricmc.fabric.api.client.screen.v1.ScreenEvents;
import net.fabricmc.fabric.api.client.screen.v1.Screens;
import net.zuriredev.client.gui.components.Button;
import net.zuriredev.client.gui.screens.TitleScreen;
import net.zuriredev.network.chat.Component;

// A loader-style mod: a button on the title screen whose press writes a file through Fs and opens
// the mod's panel, a screen of the mod API that draws a box and takes the key A.
public final class ButtonMod implements ClientModInitializer {
    static int presses;

    @Override
    public void onInitializeClient() {
        net.drovik.Host.log(1, "kitbutton: initialised");
        ScreenEvents.AFTER_INIT.register((client, screen, width, height) -> {
            if (!(screen instanceof TitleScreen)) return;
            Screens.getButtons(screen).add(Button.builder(Component.literal("Kit"), b -> {
                ++presses;
                Fs.write("kitbutton.txt", ("pressed " + presses).getBytes(), false);
                net.drovik.Screens.show(new Panel(), "Kit panel");
            }).bounds(4, 4, 60, 20).build());
        });
    }

    static final class Panel implements net.drovik.Screens.Screen {
        public void render(int mouseX, int mouseY, float partialTick) {
            net.drovik.Host.drawFill(100, 60, 300, 180, 0xFF203040);
            net.drovik.Host.drawText("Kit panel", 200, 70, 0xFFFFFFFF, true, true, 1f);
        }
        public boolean keyPressed(int key, int scan, int modifiers) {
            if (key != 65) return false;
            net.drovik.Host.log(1, "kitbutton: panel took A");
            return true;
        }
    }
}
