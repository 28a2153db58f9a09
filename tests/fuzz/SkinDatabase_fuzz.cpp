// A skin container from outside (a file the user picks) through the reader. Beyond memory safety it checks
// the reader's promise: a blob is either accepted, and then writing the database gives back exactly the
// same bytes (the reader accepts only canonical containers), or refused with the database unchanged.
#include "skin/SkinDatabase.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#define FUZZ_CHECK(condition) \
    do { if (!(condition)) { fprintf(stderr, "check failed: %s\n", #condition); abort(); } } while (0)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string blob(reinterpret_cast<const char*>(data), size);

    SkinDatabase db;
    FUZZ_CHECK(db.SetComment("previous"));
    FUZZ_CHECK(db.Insert("kept", 1, 2, std::string("\0data", 5)));
    const ByteSet before = db.ToBytes();

    if (db.LoadBytes(blob)) {
        FUZZ_CHECK(db.ToBytes() == blob);
        // every entry is reachable by position and the first-match lookup agrees with the list
        for (int i = 1; i <= db.Count() && i <= 64; ++i) {
            const SkinDatabaseEntry& e = db.Entries()[i - 1];
            FUZZ_CHECK(db.Name(SkinSelector::At(i)) == e.name);
            FUZZ_CHECK(db.Data(SkinSelector::At(i)) == e.data);
            FUZZ_CHECK(e.name.find('\0') == std::string::npos);
            const ByteSet* first = db.FindData(e.name);
            FUZZ_CHECK(first != nullptr);
            FUZZ_CHECK(db.Data(SkinSelector::Named(e.name)) == *first);
        }
        // and editing keeps it a valid container
        if (db.Count() > 0) {
            FUZZ_CHECK(db.Delete(SkinSelector::At(1)));
            SkinDatabase again;
            FUZZ_CHECK(again.LoadBytes(db.ToBytes()));
            FUZZ_CHECK(again.Entries() == db.Entries());
        }
    } else {
        FUZZ_CHECK(db.ToBytes() == before);
    }
    return 0;
}
