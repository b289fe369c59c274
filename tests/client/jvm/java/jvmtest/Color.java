package jvmtest;

/** An enum with fields, a constructor, constant-specific bodies and a switch over it. */
public enum Color {
    RED(0xff0000) {
        @Override public Color next() { return GREEN; }
    },
    GREEN(0x00ff00) {
        @Override public Color next() { return BLUE; }
    },
    BLUE(0x0000ff) {
        @Override public Color next() { return RED; }
    };

    private final int rgb;

    Color(int rgb) { this.rgb = rgb; }

    public abstract Color next();

    public int rgb() { return rgb; }

    public static String warmth(Color c) {
        switch (c) {
            case RED: return "warm";
            case BLUE: return "cold";
            default: return "mild";
        }
    }
}
