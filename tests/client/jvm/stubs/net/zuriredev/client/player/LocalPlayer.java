package net.zuriredev.client.player;

import net.zuriredev.core.BlockPos;
import net.zuriredev.network.chat.Component;
import net.zuriredev.world.phys.Vec3;

public class LocalPlayer {
    public void displayClientMessage(Component message, boolean overlay) { throw new UnsupportedOperationException(); }
    public void sendSystemMessage(Component message) { throw new UnsupportedOperationException(); }
    public double getX() { throw new UnsupportedOperationException(); }
    public double getY() { throw new UnsupportedOperationException(); }
    public float getYRot() { throw new UnsupportedOperationException(); }
    public float getYaw() { throw new UnsupportedOperationException(); }
    public float getXRot() { throw new UnsupportedOperationException(); }
    public float getPitch() { throw new UnsupportedOperationException(); }
    public float getHealth() { throw new UnsupportedOperationException(); }
    public BlockPos getBlockPos() { throw new UnsupportedOperationException(); }
    public BlockPos blockPosition() { throw new UnsupportedOperationException(); }
    public Vec3 position() { throw new UnsupportedOperationException(); }
    public Vec3 getEyePosition() { throw new UnsupportedOperationException(); }
}
