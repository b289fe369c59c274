package net.drovik;

/** Classes, fields and methods of the mod's interpreter, by internal class name ("a/b/C"). */
public final class Reflect {
    private Reflect() {}

    public static native String[] fields(String className);
    public static native Object get(Object object, String field);
    public static native void set(Object object, String field, Object value);
    public static native Object newInstance(String className);
    public static native Object enumValue(String className, String name);
    public static native boolean isEnum(String className);
    public static native boolean isRecord(String className);
    public static native String classSignature(Object object);
    public static native String className(Object object);
    public static native String methodInfo(String className, String name, String[] parameterTypes);
    public static native String fieldInfo(String className, String name);
    public static native String constructorInfo(String className, String[] parameterTypes);
    public static native Object invoke(String className, String name, String descriptor, Object target, Object[] arguments);
    public static native Object construct(String className, String descriptor, Object[] arguments);
    public static native Object getAny(String className, String field, Object target);
    public static native void setAny(String className, String field, Object target, Object value);
    public static native boolean isInterface(String className);
    public static native boolean isAssignable(String className, String other);
    public static native byte[] resource(String name);
}
