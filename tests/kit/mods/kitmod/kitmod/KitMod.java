package kitmod;

import net.drovik.Events;
import net.drovik.Host;
import net.drovik.Screens;
import net.fabricmc.api.ClientModInitializer;

// The kit's mod: "/hello <name>" answers in chat, the first tick says so, the ping key's clicks
// are taken on the tick, and the mod registers an item with its own texture and a block.
public final class KitMod implements ClientModInitializer {
    static int ticks;
    static int joins;

    @Override
    public void onInitializeClient() {
        Host.registerKey("key.kitmod.ping", "key.categories.kitmod", 0, 71);
        Host.registerKey("key.kitmod.mouse", "key.categories.kitmod", 1, 0);
        Host.registerKey("key.kitmod.unbound", "key.categories.kitmod", 0, 0);
        Host.registerItem("kitmod:ruby", 16, 0, false, "rare", 0, 0f, "");
        Host.registerItem("kitmod:berry", 64, 0, false, "Rare", 4, 0.3f, "");
        Host.registerItem("kitmod:ruby_block", 64, 0, false, "", 0, 0f, "kitmod:ruby_block");
        Host.creativeTab("ingredients", "kitmod:ruby");
        Host.registerBlock("kitmod:ruby_block", 5f, 6f, 7, true, false, "metal");
        Host.registerBlock("kitmod:glow", 3f, 2f, 15, false, true, "glass");
        Events.registerCommand("hello", line -> {
            Host.chat("Hello, " + (line.length() > 6 ? line.substring(6) : "nobody") + "!");
            return 1;
        });
        Events.registerCommand("kitblock", line -> {
            Host.chat(Host.blockAt(0, -61, 0) + " " + Host.blockFlags(0, -61, 0));
            return 1;
        });
        Events.registerCommand("kitscreen", line -> {
            Screens.show(new Panel(), "Kit panel");
            return 1;
        });
        Events.onTick(() -> {
            if (++ticks == 1) Host.chat("ticking");
            if (ticks == 10) Host.log(1, "kitmod: block at 0,-60,0 is " + Host.blockAt(0, -60, 0));
            while (Host.consumeClick("key.kitmod.ping")) {
                Host.chat("ping taken");
                Host.log(1, "kitmod: ping taken");
            }
        });
        Events.onJoin(() -> Host.log(1, "kitmod: joined " + Host.worldName() + " in " + Host.dimension()));
        Events.onDisconnect(() -> Host.log(1, "kitmod: left, block below " + Host.blockAt(0, -1000, 0)));
        Events.onStart(() -> Host.log(1, "kitmod: started, width of 'abc' " + Host.textWidth("abc")));
    }

    // Takes the key A; C closes it; drags and sizes are logged.
    static final class Panel implements Screens.Screen {
        public boolean keyPressed(int key, int scan, int modifiers) {
            if (key == 67) Screens.hide();
            return key == 65 || key == 67;
        }
        public boolean mouseDragged(double x, double y, int button, double dragX, double dragY) {
            Host.log(1, "kitmod: drag " + button + " " + (int) dragX + " " + (int) dragY);
            return false;
        }
        public void resize(int width, int height) { Host.log(1, "kitmod: resize " + width + " " + height); }
    }
}
