package com.mojang.blaze3d.vertex;

public class PoseStack {
    public PoseStack pushPose() { throw new UnsupportedOperationException(); }
    public Object popPose() { throw new UnsupportedOperationException(); }
    public PoseStack translate(float x, float y, float z) { throw new UnsupportedOperationException(); }
    public PoseStack translate(double x, double y) { throw new UnsupportedOperationException(); }
    public PoseStack scale(float x, float y, float z) { throw new UnsupportedOperationException(); }
    public PoseStack scale(float uniform) { throw new UnsupportedOperationException(); }
}
