/*
 * Runs ParseContentRange over a table of header values: an accepted value must give the expected
 * first, last and total, with -1 standing for "*", and a refused value need only make it return
 * false.
 */
#include "engine/xldl/ContentRange.h"

#include <gtest/gtest.h>

TEST(ContentRange, WhatServersWriteAndWhatIsRefused) {
    struct Case {
        const char* value;
        bool ok;
        // Refused cases leave these three at zero through aggregate initialisation, and they are
        // never compared.
        int64_t first, last, total;
    };
    const Case cases[] = {
        {"bytes 0-499/1234", true, 0, 499, 1234},
        {"bytes 500-1233/1234", true, 500, 1233, 1234},
        {"  bytes 0-0/1 ", true, 0, 0, 1},
        {"bytes 0-499/*", true, 0, 499, -1},
        {"bytes */1234", true, -1, -1, 1234},
        {"bytes */0", true, -1, -1, 0},
        {"bytes 0-1234/1234", false},          // ends beyond the file
        {"bytes 500-499/1234", false},         // backwards
        {"bytes */*", false},
        {"bytes -1-5/10", false},
        {"bytes 0-+5/10", false},
        {"bytes 0 - 5/10", false},
        {"items 0-5/10", false},
        {"bytes 0-5", false},
        {"bytes 0-5/10/20", false},
        {"bytes 0-999999999999999999/*", true, 0, 999999999999999999, -1},
        {"bytes 0-9999999999999999999/*", false},  // 19 digits: could overflow, refused
        {"", false},
    };
    for (const Case& c : cases) {
        xldl::ContentRange r;
        // ASSERT ends the test at the first wrong verdict, so the fields of a misparsed value are
        // never checked; the streamed value names the case.
        ASSERT_EQ(xldl::ParseContentRange(c.value, &r), c.ok) << c.value;
        if (!c.ok) continue;
        EXPECT_EQ(r.first, c.first) << c.value;
        EXPECT_EQ(r.last, c.last) << c.value;
        EXPECT_EQ(r.total, c.total) << c.value;
    }
}
