package shimtest;

import net.zuriredev.world.item.Item;

// Unanswered calls in loops on one live object: a String's method the library leaves unbound, and
// a game object's, each the same call n times or n different ones.
public final class Repeats {
    public static Object properties() { return new Item.Properties(); }
    public static int sameOnString(String s, int n) {
        int sum = 0;
        for (int i = 0; i < n; ++i) sum += s.indexOf("an", 1);
        return sum;
    }
    public static int variedOnString(String s, int n) {
        int sum = 0;
        for (int i = 0; i < n; ++i) sum += s.indexOf("an", i);
        return sum;
    }
    public static int sameOnGameObject(Item.Properties properties, int n) {
        int sum = 0;
        for (int i = 0; i < n; ++i) sum += properties.stacksTo(16) == null ? 0 : 1;
        return sum;
    }
    public static int variedOnGameObject(Item.Properties properties, int n) {
        int sum = 0;
        for (int i = 0; i < n; ++i) sum += properties.stacksTo(i) == null ? 0 : 1;
        return sum;
    }
}
