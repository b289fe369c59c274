package org.slf4j;

public final class LoggerFactory {
    public static Logger getLogger(String name) { throw new UnsupportedOperationException(); }
}
