package kitshare;

import net.drovik.Screens;

// Shares the kit mod's namespace and opens a screen on its command.
public final class Share {
    public void onInitializeClient() {
        net.drovik.Events.registerCommand("sharescreen", line -> {
            Screens.show(new Screens.Screen() {
                public boolean keyPressed(int key, int scan, int modifiers) { return true; }
            }, "Share");
            return 1;
        });
    }
}
