package org.apache.logging.log4j;

public final class LogManager {
    public static Logger getLogger(String name) { throw new UnsupportedOperationException(); }
}
