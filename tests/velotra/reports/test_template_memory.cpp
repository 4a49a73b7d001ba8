// A user template of 10,000 activity tables made into the page a run
// writes, on the analysed demo document: the memory it takes (the peak
// resident size the kernel reports) follows the size of the page, not the
// number of tags times the document's sections; and the page is the whole
// report, each table in its place.
#include <QFile>
#include <QtTest>

#include "AnalysisChain.h"
#include "GxmlMask.h"
#include "JNUC.h"
#include "ReportAssembly.h"
#include "ReportTemplate.h"
#include "gx.h"

namespace {

// A field of /proc/self/status in kB; -1 when it cannot be read.
qint64 statusKb(const char* field) {
  QFile f(QStringLiteral("/proc/self/status"));
  if (!f.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : f.readAll().split('\n'))
    if (line.startsWith(field))
      return line.mid(int(qstrlen(field))).trimmed().split(' ').first().toLongLong();
  return -1;
}

// Sets the peak back to the present size, so that the peak read afterwards
// is the work's own; false where the kernel does not allow it.
bool resetPeak() {
  QFile f(QStringLiteral("/proc/self/clear_refs"));
  return f.open(QIODevice::WriteOnly) && f.write("5") == 1;
}

}  // namespace

class TemplateMemoryTest : public QObject {
  Q_OBJECT
 private slots:
  void tenThousandActivityTables() {
    const QString root = QStringLiteral(VELOTRA_PROJECT_ROOT);
    struct Demo {
      CNUC* nuc = nullptr;
      void* h = nullptr;
      ~Demo() {
        gxDelHarlin(&h);
        JNUCDelNUC(&nuc);
      }
    } demo;
    QCOMPARE(JNUCAddNUC(&demo.nuc), 0);
    QCOMPARE(
        JNUCLoadXML(
            demo.nuc,
            (root + QStringLiteral("/velotra/resources/nukeLib.xml")).toLocal8Bit().constData()),
        0);
    QCOMPARE(gxAddHarlin(&demo.h), 0);
    void* h = demo.h;
    gxNUKsetMainNukeLib(h, demo.nuc);
    QCOMPARE(
        gxReadGXML(h, root + QStringLiteral("/velotra/resources/demo/demo.gxml"), GXML_DOCUMENT),
        0);
    QVERIFY(!analyseOf(h).testFlag(AnalysisStep::Quantification));
    reports::ReportSections sections([h]() {
      reports::ReportContext c;
      c.document = h;
      c.documentPath = QStringLiteral("demo.gxml");
      return c;
    });
    const QString table = sections.reportQuantification(false);
    QVERIFY(table.contains(QStringLiteral("Cs-137")));

    ReportTemplate settings;
    reports::ReportAssembly assembly(nullptr, &settings, &sections);
    const int tags = 10000;
    QStringList lines;
    for (int i = 0; i < tags; ++i) lines << QStringLiteral("_TABQUANTIFY");
    QVERIFY(resetPeak());
    const qint64 before = statusKb("VmRSS:");
    assembly.buildTemplateReport(lines);
    const QByteArray page = assembly.exportedUtf8(true);
    const qint64 peak = statusKb("VmHWM:");
    QVERIFY(before > 0 && peak > 0);
    const qint64 grownMb = (peak - before) / 1024;
    const qint64 pageMb = page.size() >> 20;
    qInfo("page %lld MB, peak resident size grew by %lld MB", pageMb, grownMb);

    // Every table is there, and nothing else grew with them: the page itself
    // and little more (a run of the program starts at about 50 MB, so it
    // stays well under 200 MB); a second whole copy of the report would not.
    const QByteArray one = table.toUtf8().replace('_', "&#95;");
    QCOMPARE(page.count(one), tags);
    QVERIFY(page.size() > qint64(tags) * one.size());
#ifdef __SANITIZE_THREAD__
    QSKIP("ThreadSanitizer's own memory grows with the report's: the size is checked without it");
#endif
    QVERIFY2(grownMb < pageMb + 50, qPrintable(QStringLiteral("%1 MB").arg(grownMb)));
  }
};

QTEST_MAIN(TemplateMemoryTest)
#include "test_template_memory.moc"
