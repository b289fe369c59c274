package jvmtest;

import java.util.List;

/** A record with a compact constructor, a generic component and methods of its own. */
public record Point(int x, int y, List<String> tags) implements Comparable<Point> {
    public static final Point ORIGIN = new Point(0, 0, List.of());

    public Point {
        if (tags == null) throw new IllegalArgumentException("tags");
        tags = List.copyOf(tags);
    }

    public Point(int x, int y) {
        this(x, y, List.of("plain"));
    }

    public Point scaled(int factor) { return new Point(x * factor, y * factor, tags); }

    public Point moved(int dx, int dy) { return new Point(x + dx, y + dy, tags); }

    public double length() { return Math.sqrt((double) x * x + (double) y * y); }

    public String describe() { return "point " + x + "," + y + " " + tags; }

    @Override
    public int compareTo(Point other) {
        return x != other.x ? Integer.compare(x, other.x) : Integer.compare(y, other.y);
    }
}
