// Skipping (or, where the data must be there, failing) tests that read the
// real spectra when the folder is absent. Include it after gtest or QTest.
#pragma once

#include "VelotraTestSupport.h"

#ifdef GTEST_SKIP
// A macro because FAIL and GTEST_SKIP return from the function they stand in: inside a helper they
// would end the helper and the test would run on. Use it directly in a test body, before anything
// that reads the spectra. The do/while makes it one statement that takes a semicolon.
#define VELOTRA_REQUIRE_SPECTRA()                                           \
  do {                                                                      \
    if (::velotra_test::spectraDir().isEmpty()) {                           \
      if (::velotra_test::spectraRequired())                                \
        FAIL() << ::velotra_test::missingSpectraMessage();                  \
      else                                                                  \
        GTEST_SKIP() << ::velotra_test::missingSpectraMessage();            \
    }                                                                       \
  } while (0)
#endif

#ifdef QSKIP
// QFAIL and QSKIP return from the current function as well, so this too belongs in the test
// function itself. The message is a temporary string that lives until the call it is passed to has
// ended.
#define VELOTRA_QREQUIRE_SPECTRA()                                          \
  do {                                                                      \
    if (::velotra_test::spectraDir().isEmpty()) {                           \
      if (::velotra_test::spectraRequired())                                \
        QFAIL(::velotra_test::missingSpectraMessage().c_str());             \
      else                                                                  \
        QSKIP(::velotra_test::missingSpectraMessage().c_str());             \
    }                                                                       \
  } while (0)
#endif
