package net.zuriredev.client.gui;

import com.mojang.blaze3d.vertex.PoseStack;
import net.zuriredev.network.chat.Component;
import net.zuriredev.resources.Identifier;
import net.zuriredev.world.item.ItemStack;

public class GuiGraphics {
    public PoseStack pose() { throw new UnsupportedOperationException(); }
    public void fill(int x0, int y0, int x1, int y1, int color) { throw new UnsupportedOperationException(); }
    public void fill(int x0, int y0, int x1, int y1) { throw new UnsupportedOperationException(); }
    public void fill(Object renderType, int x0, int y0, int x1, int y1, int z, int color) { throw new UnsupportedOperationException(); }
    // More numbers than a drawing call holds in place: the colour is still the last.
    public void fill(int x0, int y0, int x1, int y1, int a, int b, int c, int d, int e, int f, int g, int h, int i, int j, int k,
                     int l, int m, int n, int o, int color) { throw new UnsupportedOperationException(); }
    public void fillGradient(int x0, int y0, int x1, int y1, int top, int bottom) { throw new UnsupportedOperationException(); }
    public void hLine(int x0, int x1, int y, int color) { throw new UnsupportedOperationException(); }
    public void vLine(int x, int y0, int y1, int color) { throw new UnsupportedOperationException(); }
    public void renderOutline(int x, int y, int width, int height, int color) { throw new UnsupportedOperationException(); }
    public int drawString(Font font, String text, int x, int y, int color) { throw new UnsupportedOperationException(); }
    public int drawString(Font font, String text, int x, int y, int color, boolean shadow) { throw new UnsupportedOperationException(); }
    public int drawString(Font font, Component text, int x, int y, int color) { throw new UnsupportedOperationException(); }
    public void drawCenteredString(Font font, String text, int x, int y, int color) { throw new UnsupportedOperationException(); }
    public void blit(Identifier texture, int x, int y, int u, int v, int width, int height, int textureWidth, int textureHeight) { throw new UnsupportedOperationException(); }
    public void blit(Identifier texture, int x, int y, float u, float v, int width, int height, int regionWidth, int regionHeight, int textureWidth, int textureHeight) { throw new UnsupportedOperationException(); }
    public void blit(Identifier texture, int x, int y, int width, int height, float u, float v, int regionWidth, int regionHeight, int textureWidth, int textureHeight) { throw new UnsupportedOperationException(); }
    public void blitSprite(Identifier sprite, int x, int y, int width, int height) { throw new UnsupportedOperationException(); }
    public void renderItem(ItemStack stack, int x, int y) { throw new UnsupportedOperationException(); }
    public void enableScissor(int x0, int y0, int x1, int y1) { throw new UnsupportedOperationException(); }
    public void disableScissor() { throw new UnsupportedOperationException(); }
    public int guiWidth() { throw new UnsupportedOperationException(); }
    public int guiHeight() { throw new UnsupportedOperationException(); }
}
