package net.zuriredev.world.level.block.state;
import java.util.function.ToIntFunction;
import net.zuriredev.world.level.block.SoundType;
public abstract class BlockBehaviour {
    public static class Properties {
        public static Properties of() { throw new UnsupportedOperationException(); }
        public Properties strength(float both) { throw new UnsupportedOperationException(); }
        public Properties strength(float hardness, float resistance) { throw new UnsupportedOperationException(); }
        public Properties instabreak() { throw new UnsupportedOperationException(); }
        public Properties requiresCorrectToolForDrops() { throw new UnsupportedOperationException(); }
        public Properties noOcclusion() { throw new UnsupportedOperationException(); }
        public Properties lightLevel(ToIntFunction<BlockState> light) { throw new UnsupportedOperationException(); }
        public Properties sound(SoundType sound) { throw new UnsupportedOperationException(); }
    }
}
