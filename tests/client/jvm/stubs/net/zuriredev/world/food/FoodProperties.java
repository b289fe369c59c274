package net.zuriredev.world.food;

public class FoodProperties {
    public static class Builder {
        public Builder nutrition(int nutrition) { throw new UnsupportedOperationException(); }
        public FoodProperties build() { throw new UnsupportedOperationException(); }
    }
}
