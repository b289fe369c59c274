package org.apache.logging.log4j;

public interface Logger {
    void info(String message, Object... arguments);
    void info(String message, int number, long big, double real);
    void warn(String message);
}
