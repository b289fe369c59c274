package shimtest;

import net.zuriredev.core.Registry;
import net.zuriredev.resources.Identifier;
import net.zuriredev.world.item.Item;
import org.slf4j.Logger;
import org.slf4j.LoggerFactory;

// Loops of shim calls for the benchmark: each returns something of the calls so nothing is idle.
public final class Bench {
    static final Logger LOG = LoggerFactory.getLogger("bench");

    public static int empty(int n) {
        int sum = 0;
        for (int i = 0; i < n; ++i) sum += i;
        return sum;
    }
    public static int identifier(int n) {
        int sum = 0;
        for (int i = 0; i < n; ++i) sum += Identifier.fromNamespaceAndPath("bench", "thing") == null ? 0 : 1;
        return sum;
    }
    public static int accessor(int n) {
        Identifier id = Identifier.of("bench:thing");
        int sum = 0;
        for (int i = 0; i < n; ++i) sum += id.getPath() == null ? 0 : 1;
        return sum;
    }
    public static int registry(int n) {
        Item item = new Item(new Item.Properties());
        int sum = 0;
        for (int i = 0; i < n; ++i) sum += Registry.register(Registry.ITEM, "bench:item", item) == null ? 0 : 1;
        return sum;
    }
    public static int logger(int n) {
        for (int i = 0; i < n; ++i) LOG.info("tick {}", "x");
        return n;
    }
    public static int unanswered(int n) {
        Item.Properties properties = new Item.Properties();
        int sum = 0;
        for (int i = 0; i < n; ++i) sum += properties.stacksTo(16) == null ? 0 : 1;
        return sum;
    }
}
