/*
 * Checks ComputeCrc32 against fixed values, including 0 for empty input, and checks that a running
 * value fed back as the seed continues the same checksum.
 */
#include "engine/Crc32.h"

#include <gtest/gtest.h>

TEST(Crc32, KnownValues) {
    struct Case { const char* text; uint32_t crc; };
    const Case cases[] = {
        {"", 0x00000000u},
        {"a", 0xE8B7BE43u},
        {"123456789", 0xCBF43926u},  // the CRC-32 check value
        {"The quick brown fox jumps over the lazy dog", 0x414FA339u},
    };
    for (const Case& c : cases) EXPECT_EQ(ComputeCrc32(c.text), c.crc) << c.text;
}

TEST(Crc32, RunningValueCanBeFedBack) {
    // Feeding "1234" and then "56789" must give the value of the whole "123456789".
    uint32_t part = ComputeCrc32(0, "1234", 4);
    EXPECT_EQ(ComputeCrc32(part, "56789", 5), 0xCBF43926u);
}
