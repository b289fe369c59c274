package hostmod;

import java.util.List;
import net.fabricmc.fabric.api.client.screen.v1.Screens;
import net.zuriredev.client.KeyMapping;
import net.zuriredev.client.Other;
import net.zuriredev.client.Zuriredev;
import net.zuriredev.client.gui.components.Button;
import net.zuriredev.client.gui.screens.Screen;
import net.zuriredev.client.player.LocalPlayer;
import net.zuriredev.network.chat.Component;
import net.zuriredev.network.chat.MutableComponent;
import net.zuriredev.world.food.FoodProperties;

// The game objects a mod reads, one text per case.
public final class Objects {
    static LocalPlayer player() { return Zuriredev.getInstance().player; }

    public static String position() {
        LocalPlayer p = player();
        return p.getBlockPos().getX() + "|" + p.getX() + "|" + p.blockPosition().getY() + "|" + p.position().z() + "|"
                + p.getEyePosition().x() + "|" + p.getEyePosition().y();
    }
    public static String rotations() {
        LocalPlayer p = player();
        return p.getYRot() + "|" + p.getYaw() + "|" + p.getXRot() + "|" + p.getPitch() + "|" + p.getHealth();
    }
    public static String gui() {
        Zuriredev z = Zuriredev.getInstance();
        return z.getWindow().getGuiScaledWidth() + "x" + z.getWindow().getGuiScaledHeight() + "|" + (z == Zuriredev.getInstance());
    }
    public static Object notTheClient() { return Other.getInstance(); }
    public static String fonts() {
        Zuriredev z = Zuriredev.getInstance();
        return z.font.width("abcde") + "|" + z.font.width(Component.literal("xy")) + "|" + z.font.width((String) null);
    }
    public static String components() {
        MutableComponent c = Component.translatable("key.hello");
        String before = c.getString();
        c.append(Component.literal(" world"));
        return before + "|" + c.getString();
    }
    public static Object button(Component label, Button.OnPress onPress) { return Button.builder(label, onPress).bounds(1, 2, 3, 4).build(); }
    public static Object food() {
        FoodProperties.Builder b = new FoodProperties.Builder();
        return b.nutrition(4).build();
    }

    static final class MenuScreen extends Screen {
        Object add(Object widget) { return addRenderableWidget(widget); }
    }

    public static String widgets() {
        MenuScreen menu = new MenuScreen();
        List<Object> a = Screens.getButtons(menu);
        List<Object> b = Screens.getButtons(menu);
        Object w = new Object();
        Object answer = menu.add(w);
        Object none = menu.add(null);
        return (a == b) + "|" + (answer == w) + "|" + a.size() + "|" + (none == null ? "null" : "object");
    }

    public static String keys() {
        KeyMapping named = new KeyMapping("key.hostmod.zoom", 90, "cat");
        KeyMapping unnamed = new KeyMapping(null, 90, (KeyMapping.Category) null);
        return named.consumeClick() + "|" + unnamed.consumeClick() + "|" + named.isDown();
    }
}
