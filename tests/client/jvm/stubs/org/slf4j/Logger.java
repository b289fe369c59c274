package org.slf4j;

public interface Logger {
    void info(String message);
    void info(String message, Object argument);
    void info(String message, Object first, Object second);
    void info(String message, Object... arguments);
    void info(String message, Throwable thrown);
    void warn(String message);
    void warn(String message, Object... arguments);
    void error(String message, Object... arguments);
    void debug(String message, Object argument);
    void trace(String message);
    void info(Object notAString);
}
