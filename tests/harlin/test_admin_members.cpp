// Procedure, QA/QC and certificate members, and bounded copies into
// caller buffers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "CGammaDoc.h"

// Both records follow one pattern: reading before anything is set gives a failure code, -71 for
// the procedure and -21 for QA/QC. Clearing the procedure brings its -71 back.
TEST(AdminMembers, ProcedureAndQa) {
  CGammaDoc doc;
  stProcedureData p;
  EXPECT_EQ(doc.hdProcGetData(&p), -71);
  p.id = QStringLiteral("P1");
  ASSERT_EQ(doc.hdProcSetData(p), 0);
  stProcedureData out;
  ASSERT_EQ(doc.hdProcGetData(&out), 0);
  EXPECT_EQ(out.id, QStringLiteral("P1"));
  ASSERT_EQ(doc.hdProcClearData(), 0);
  EXPECT_EQ(doc.hdProcGetData(&out), -71);
  stQAQC q;
  EXPECT_EQ(doc.hdQAQCGetData(&q), -21);
  q.id = QStringLiteral("Q");
  doc.hdQAQCSetData(q);
  EXPECT_EQ(doc.hdQAQCGetData(&q), 0);
}

TEST(AdminMembers, CertificateDecayAndBuffers) {
  CGammaDoc doc;
  stCertificateLine line;
  // A line is refused as long as the document has no certificate.
  EXPECT_EQ(doc.hdCertAddLine(line), -70);
  // The blanks around the date are deliberate; the date read back below has none.
  ASSERT_EQ(doc.hdCertSetData("CERT-0001", "Mixed source", "none", " 2026-01-01T00:00:00 "), 0);
  const QDateTime start(QDate(2026, 3, 1), QTime(0, 0));
  // Activities are decayed to this start date, so it is set before the lines are added.
  doc.hdMeasSetStartDate(start);
  // The reference lies 1000000 s before the start, which equals the half-life below, so 1000 falls
  // to 500.
  line.referenceDate = start.addSecs(-1000000);
  line.activity = {1000, 10};
  line.halfLife = {1000000, 0};
  ASSERT_EQ(doc.hdCertAddLine(line), 0);
  stCertificateLine later = line;
  later.referenceDate = start.addSecs(60);
  later.activityAtMeasurement = {7, 0};
  ASSERT_EQ(doc.hdCertAddLine(later), 0);
  stCertificateLine got;
  ASSERT_EQ(doc.hdCertGetLine(0, &got), 0);
  EXPECT_NEAR(got.activityAtMeasurement.value, 500.0, 1e-6);  // one half-life
  ASSERT_EQ(doc.hdCertGetLine(1, &got), 0);
  EXPECT_EQ(got.activityAtMeasurement.value, 7.0);  // reference after the start: kept
  // Two lines were added, so index 2 is the first one out of range.
  EXPECT_EQ(doc.hdCertGetLine(2, &got), -70);

  char id[5], date[40];
  // Filling with 'x' makes a missing terminator show. Five bytes leave room for "CERT" and the
  // closing zero.
  std::memset(id, 'x', sizeof(id));
  EXPECT_EQ(doc.hdCertGetData(id, nullptr, nullptr, nullptr, sizeof(id)), 0);
  EXPECT_STREQ(id, "CERT");
  EXPECT_EQ(doc.hdCertGetData(nullptr, nullptr, nullptr, date, sizeof(date)), 0);
  EXPECT_STREQ(date, "2026-01-01T00:00:00");
  // A call that offers no buffer at all is an error, while single null buffers are simply skipped.
  EXPECT_EQ(doc.hdCertGetData(nullptr, nullptr, nullptr, nullptr, 10), -102);
  ASSERT_EQ(doc.hdCertRemove(), 0);
  EXPECT_EQ(doc.hdCertGetData(id, nullptr, nullptr, nullptr, sizeof(id)), -71);

  char crystal[3];
  doc.hdSetDetectorCrystal("Ge");
  EXPECT_EQ(doc.hdGetDetectorCrystal(crystal, sizeof(crystal)), 0);
  // Checks that the copy is terminated within its three bytes, whatever text was stored.
  EXPECT_LT(std::strlen(crystal), sizeof(crystal));
  doc.hdSetDetectorData(15, QStringLiteral("HPGe 1"), QString(), QString(), QString(), QString(), QString());
  QString name, cr;
  doc.hdGetDetectorData(nullptr, &name, &cr, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(name, QStringLiteral("HPGe 1"));
  EXPECT_FALSE(cr.isEmpty());  // an empty crystal text keeps the previous one
}
