/*
 * Pins the exact product strings; a version bump has to change two expectations.
 */
#include "client/app/core/product.h"

#include <gtest/gtest.h>

TEST(Product, VersionLineNamesProductAndGame) {
    EXPECT_EQ(drovik::productName(), "Drovik");
    EXPECT_EQ(drovik::productVersion(), "1.4.0");
    EXPECT_EQ(drovik::versionLine(), "Drovik 1.4.0 (Zuriredev Java 26.3)");
}
