package net.zuriredev.client.player;

import net.zuriredev.network.chat.Component;

public class LocalPlayer {
    public void displayClientMessage(Component message, boolean overlay) { throw new UnsupportedOperationException(); }
    public void sendSystemMessage(Component message) { throw new UnsupportedOperationException(); }
}
