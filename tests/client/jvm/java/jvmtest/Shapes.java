package jvmtest;

import java.util.List;

/** Classes that implement Shape and override some of its defaults. */
public final class Shapes {
    private Shapes() {}

    public static final class Circle implements Shape {
        private final double radius;
        public Circle(double radius) { this.radius = radius; }
        @Override public double area() { return Math.PI * radius * radius; }
    }

    public static final class Square implements Shape {
        private final double side;
        public Square(double side) { this.side = side; }
        @Override public double area() { return side * side; }
        @Override public String name() { return "square of " + side; }
    }

    public static List<Shape> all() { return List.of(new Circle(1.5), new Square(2)); }
}
