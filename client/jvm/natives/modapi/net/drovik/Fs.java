package net.drovik;

/** Files inside the game folder (paths relative to it); a refused or failed request gives false, null or 0. */
public final class Fs {
    private Fs() {}

    public static native boolean exists(String path);
    public static native boolean isDirectory(String path);
    public static native boolean isRegularFile(String path);
    public static native byte[] read(String path);
    public static native boolean write(String path, byte[] data, boolean append);
    public static native String[] list(String path);
    public static native boolean mkdirs(String path);
    public static native boolean delete(String path);
    public static native boolean move(String source, String target, boolean replace);
    public static native boolean copy(String source, String target, boolean replace);
    public static native long size(String path);
    public static native long lastModified(String path);
    public static native String absolute(String path);
}
