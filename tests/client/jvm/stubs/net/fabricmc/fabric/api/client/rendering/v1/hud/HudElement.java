package net.fabricmc.fabric.api.client.rendering.v1.hud;

public interface HudElement {
    void render(Object graphics, Object tickCounter);
}
