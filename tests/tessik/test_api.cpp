// The JNUC function API: handle checks and forwarding to the store.
#include "JNUC.h"
#include "support_tessik.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

// Each call sits in a lambda so that one loop can check them all, and the printed k is the
// position in the list of the call that failed. They share their output variables, which a call
// that stops at the handle does not need.
TEST(Api, NullHandleGivesMinus102Everywhere)
{
    CNUC* h = nullptr;
    int i = 0;
    double d = 0;
    bool b = false;
    char t[256];
    std::vector<std::function<int()>> calls = {
        [&] { return JNUCLoadXML(h, "x"); },
        [&] { return JNUCSaveXML(h, nullptr, nullptr, 0); },
        [&] { return JNUCCloseXML(h); },
        [&] { return JNUCLoadNUDAT(h, "a", "b"); },
        [&] { return JNUCFileIsOpenXml(h, &i); },
        [&] { return JNUCSetVersion(h, "v"); },
        [&] { return JNUCGetNUDATDate(h, t); },
        [&] { return JNUCGetElementSymbol(h, 1, t, t); },
        [&] { return JNUCGetElementNumber(h, "H", &i); },
        [&] { return JNUCAddElement(h, 1, "H", "Hydrogen", &i); },
        [&] { return JNUCGetElement(h, -1, &i, t, t); },
        [&] { return JNUCDelElement(h, -1); },
        [&] { return JNUCGetElementKey(h, -1); },
        [&] { return JNUCGetNuclideKey(h, -1); },
        [&] { return JNUCGetDecayModeKey(h, -1); },
        [&] { return JNUCAddNuclide(h, 1, 1, 0, 0, 0, 0, 0, &i); },
        [&] { return JNUCGetNuclide(h, -1, &i, &i, &i, &d, &d, &d, &d); },
        [&] { return JNUCAddDecayMode(h, 1, 3, 1, 0, 100, 2, 3, 1, 0, "", "", &i); },
        [&] { return JNUCAddRadiation(h, 1, 3, 1, 0, 1, 1, 0, 1, 0, 0, 0, 1, &i); },
        [&] { return JNUCGetRadiationKeyline(h, 1, &b); },
        [&] { return JNUCSearchRAD(h, nullptr, 0, &i, 1, &i, 10, nullptr, 0, nullptr, 0); },
        [&] { return JNUCFilterRadiation(h, nullptr, 0); },
        [&] { return JNUCSearchFlagAdd(h, 1, "a", "b"); },
        [&] { return JNUCSearchFlagGetIndex(h, 0, &i, t, t); },
    };
    for (size_t k = 0; k < calls.size(); ++k) EXPECT_EQ(calls[k](), -102) << k;
    // These two take the address of the handle, so a null address is tried for both, and for the
    // delete also the address of a handle that is null.
    EXPECT_EQ(JNUCAddNUC(nullptr), -102);
    EXPECT_EQ(JNUCDelNUC(&h), -102);
    EXPECT_EQ(JNUCDelNUC(nullptr), -102);
}

// One store goes through its whole life here. The Co-60 line added near the start is the one that
// the later getters, the search and the delete work on, so the order matters.
TEST(Api, ForwardsToTheStore)
{
    CNUC* h = nullptr;
    ASSERT_EQ(JNUCAddNUC(&h), 0);
    ASSERT_NE(h, nullptr);
    int key = 0, id = 0;
    EXPECT_EQ(JNUCAddElement(h, 27, "CO", "Cobalt", &key), 0);
    // A second element with the same number is refused with -100; a missing symbol gives -102, the
    // same code as a null handle.
    EXPECT_EQ(JNUCAddElement(h, 27, "CO", "Cobalt", &key), -100);
    EXPECT_EQ(JNUCAddElement(h, 28, nullptr, "Nickel", &key), -102);
    EXPECT_EQ(JNUCAddNuclide(h, 27, 60, 0, 0, 0, -61.6, 0, &key), 0);
    EXPECT_EQ(JNUCAddDecayMode(h, 27, 60, 1, 0, 100, 28, 60, 1.66e8, 1e4, "5.27 Y", "5+", &key), 0);
    EXPECT_EQ(JNUCAddRadiation(h, 27, 60, 1, 0, 1, 1173.228, 0.003, 99.85, 0.03, 0, 0, 256, &id), 0);
    // Starts as true so that the false must be written by the call. The line was added with 256 =
    // 0x100, whose low byte is 0; 0x101 below has the low byte 1.
    bool kl = true;
    EXPECT_EQ(JNUCGetRadiationKeyline(h, id, &kl), 0);
    EXPECT_FALSE(kl); // only the low byte of the int counts
    EXPECT_EQ(JNUCSetRadiationKeyline(h, id, 0x101), 0);
    EXPECT_EQ(JNUCGetRadiationKeyline(h, id, &kl), 0);
    EXPECT_TRUE(kl);
    EXPECT_EQ(JNUCGetRadiationKeyline(h, id, nullptr), -102);
    int Z = 0;
    char sym[8];
    // The id of a radiation line also leads to its element, and an output that is not wanted may
    // be null.
    EXPECT_EQ(JNUCGetElement(h, id, &Z, sym, nullptr), 0);
    // Added as "CO"; the getter gives the symbol back with a small second letter.
    EXPECT_STREQ(sym, "Co");
    // Keys hold the neutron number, not the mass number: 60 - 27 = 33.
    EXPECT_EQ(JNUCGetNuclideKey(h, id), int(MakeNuclideKey(27, 33)));
    char name[32];
    // Iron was never added to this store, so names do not depend on the stored elements.
    EXPECT_EQ(JNUCGetElementSymbol(h, 26, sym, name), 0);
    EXPECT_STREQ(name, "Iron");
    EXPECT_EQ(JNUCGetElementNumber(h, nullptr, &Z), 0);
    EXPECT_EQ(Z, 0);
    // The bounds of the search, each passed by address with its size of 8 bytes; 1173.228 lies
    // between them.
    double lo = 1000, hi = 1200;
    int res[4], n = 0;
    EXPECT_EQ(JNUCSearchRAD(h, nullptr, 0, res, 4, &n, 200, &lo, 8, &hi, 8), 0);
    ASSERT_EQ(n, 1);
    EXPECT_EQ(res[0], id);
    EXPECT_EQ(JNUCSearchFlagAdd(h, 5, "Calib", "calibration"), 0);
    EXPECT_EQ(JNUCSearchFlagAdd(h, 5, "Calib", "calibration"), -12);
    // One flag is stored, at index 0, so index 1 is past the end.
    EXPECT_EQ(JNUCSearchFlagGetIndex(h, 1, nullptr, nullptr, nullptr), -999);

    TempDir dir;
    std::string p = dir.file("lib.xml");
    EXPECT_EQ(JNUCSetVersion(h, "0.5.95"), 0);
    EXPECT_EQ(JNUCSaveXML(h, p.c_str(), nullptr, 0), 0);
    EXPECT_EQ(JNUCLoadXML(h, p.c_str()), 0);
    int open = 0;
    EXPECT_EQ(JNUCFileIsOpenXml(h, &open), 0);
    EXPECT_EQ(open, 1);
    char v[256];
    EXPECT_EQ(JNUCGetVersion(h, v), 0);
    EXPECT_STREQ(v, "0.5.95");
    EXPECT_EQ(JNUCSaveXML(h, nullptr, nullptr, 0), 0); // to the file it was loaded from
    // Deleted by key and then looked up by id, which shows that no entry is left under the id
    // either.
    EXPECT_EQ(JNUCDelRadiation(h, MakeNuclideKey(27, 33, 1, 0, 1)), 0);
    EXPECT_EQ(JNUCGetRadiation(h, id, &Z, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr, nullptr), -102);
    // Closing the file keeps the handle usable; JNUCDelNUC ends the store and sets the handle to
    // null, so that a second delete is refused with -102.
    EXPECT_EQ(JNUCCloseXML(h), 0);
    EXPECT_EQ(JNUCFileIsOpenXml(h, &open), 0);
    EXPECT_EQ(open, 0);
    EXPECT_EQ(JNUCDelNUC(&h), 0);
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(JNUCDelNUC(&h), -102);
}
