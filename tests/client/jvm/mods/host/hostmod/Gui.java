package hostmod;

import com.mojang.blaze3d.vertex.PoseStack;
import net.zuriredev.client.gui.Font;
import net.zuriredev.client.gui.GuiGraphics;
import net.zuriredev.network.chat.Component;
import net.zuriredev.resources.Identifier;
import net.zuriredev.world.item.ItemStack;
import net.zuriredev.world.item.Items;

// The GUI object's drawing calls, one case each; the test reads the draw list.
public final class Gui {
    public static int strings(GuiGraphics g, Font font, int times) {
        int width = 0;
        for (int i = 0; i < times; ++i) width = g.drawString(font, "abcde", 1, 2, 0x00FF0000);
        return width;
    }
    public static void colours(GuiGraphics g, Font font) {
        g.drawString(font, "a", 0, 0, 0x00FF0000);
        g.drawString(font, "b", 0, 0, 0x80FF0000);
        g.drawString(font, "c", 0, 0, 0x12345678, false);
        g.drawCenteredString(font, "d", 50, 9, -1);
        g.drawString(font, Component.translatable("key.x"), 0, 0, -1);
    }
    public static void lines(GuiGraphics g) {
        g.hLine(10, 20, 5, 1);
        g.vLine(10, 5, 20, 2);
        g.renderOutline(0, 0, 10, 10, 3);
    }
    public static void posed(GuiGraphics g) {
        PoseStack pose = g.pose();
        pose.pushPose();
        pose.translate(5f, 7f, 0f);
        pose.scale(2f, 3f, 1f);
        g.fill(1, 1, 2, 2, 4);
        pose.popPose();
        g.fill(1, 1, 2, 2, 5);
        Object popped = pose.popPose();  // one entry left: stays
        g.fill(0, 0, 1, 1, popped == null ? 6 : 7);
        pose.scale(3f);                   // one factor: changes nothing
        g.fill(0, 0, 1, 1, 8);
    }
    public static boolean pushAnswersItself(GuiGraphics g) {
        PoseStack pose = g.pose();
        boolean same = pose.pushPose() == pose;
        pose.popPose();
        return same;
    }
    public static void textures(GuiGraphics g) {
        Identifier t = Identifier.of("m:tex.png");
        g.blit(t, 1, 2, 3, 4, 5, 6, 64, 32);
        g.blit(t, 1, 2, 3f, 4f, 5, 6, 7, 8, 64, 32);
        g.blit(t, 1, 2, 5, 6, 3f, 4f, 7, 8, 64, 32);
        g.blitSprite(Identifier.of("m:hud/bar"), 1, 2, 3, 4);
        g.renderItem(new ItemStack(Items.DIAMOND), 4, 5);
        g.enableScissor(1, 2, 3, 4);
        g.disableScissor();
        g.fillGradient(0, 0, 4, 4, 9, 10);
    }
    public static void shortFill(GuiGraphics g) { g.fill(1, 2, 3, 4); }
    public static void longFill(GuiGraphics g) { g.fill(null, 1, 2, 3, 4, 0, 11); }
    public static void spilledFill(GuiGraphics g) { g.fill(1, 2, 3, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 12); }
    public static int sizes(GuiGraphics g) { return g.guiWidth() * 1000 + g.guiHeight(); }
    // Not a GUI object: a plain shim object of another class.
    public static void notGui(Object other) { ((GuiGraphics) other).fill(1, 1, 2, 2, 1); }

    public static void bigTexts(GuiGraphics g, Font font, String text, int times) {
        for (int i = 0; i < times; ++i) g.drawString(font, text, 0, 0, -1);
    }
}
