package jvmtest;

/** The target of the accessor mixins: instance and static fields, and a private method. */
public class Panel {
    String title = "main";
    int width = 3;
    static int made = 2;

    private int area(int height) { return width * height; }

    public static class Dialog extends Panel {
        public Dialog() { title = "dialog"; }
    }
}
