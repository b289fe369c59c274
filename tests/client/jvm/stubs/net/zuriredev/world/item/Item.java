package net.zuriredev.world.item;

public class Item implements ItemLike {
    public Item(Properties properties) {}

    public static class Properties {
        public Properties stacksTo(int count) { throw new UnsupportedOperationException(); }
        public Properties durability(int uses) { throw new UnsupportedOperationException(); }
        public Properties fireResistant() { throw new UnsupportedOperationException(); }
        public Properties rarity(Rarity rarity) { throw new UnsupportedOperationException(); }
        public Properties food(net.zuriredev.world.food.FoodProperties food) { throw new UnsupportedOperationException(); }
    }
}
