// The device exception's texts and the device log: the level filter, the
// line prefix on an injected clock, the cut at 999 bytes and outside text
// that looks like a format.
#include <QtTest>
#include <sstream>

#include "Board.h"
#include "Channel.h"
#include "Controller.h"
#include "DeviceException.h"
#include "DeviceLog.h"
#include "Model.h"
#include "support_model.h"

using namespace VARN;
using namespace modeltest;

namespace {

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

}  // namespace

class LogTest : public QObject {
  Q_OBJECT
 private slots:
  void cleanup() {
    logger().setClock({});
    resetModel();
  }
  void exceptionTexts();
  void levelFilter_data();
  void levelFilter();
  void levelNames();
  void prefixOnAnInjectedClock();
  void outsideTextIsWrittenAsItStands();
};

void LogTest::exceptionTexts() {
  const VARNMCAException e("Command 3 failed.", "", -7);
  QCOMPARE(e.fullText(), std::string("Command 3 failed. [ERR -7]"));
  QCOMPARE(VARNMCAException("x", "", 0).fullText(), std::string("x [ERR 0]"));
  const std::string longText(1200, 'a');
  QCOMPARE(VARNMCAException::formatted(-1, "%s!", longText.c_str()).message(),
           std::string(999, 'a'));
  QCOMPARE(VARNMCAException(longText, "", -1).message().size(), size_t(999));
  QCOMPARE(VARNMCAException::formatted(-1, "value %.3f not supported.", 2.0).message(),
           std::string("value 2.000 not supported."));
  // A cut never splits a character: 998 bytes, then a two-byte one.
  const std::string umlauts = std::string(998, 'b') + "\xc3\xa4\xc3\xa4";
  QCOMPARE(VARNMCAException(umlauts, "", -1).message(), std::string(998, 'b'));
  QCOMPARE(VARNMCAException("m", "ctx", 3).context(), std::string("ctx"));
}

void LogTest::levelFilter_data() {
  QTest::addColumn<int>("threshold");
  QTest::addColumn<QString>("written");
  QTest::newRow("ERROR") << 0 << "EE";
  QTest::newRow("WARNING") << 1 << "EE WW";
  QTest::newRow("INFO") << 2 << "EE WW II";
  QTest::newRow("DEBUG") << 3 << "EE WW II DD";
}

void LogTest::levelFilter() {
  QFETCH(int, threshold);
  QFETCH(QString, written);
  // Before a stream is registered nothing is written anywhere.
  logger().setLevel(3);
  logger().error("nowhere");
  LogCapture log(threshold);
  logger().error("e %d", 1);
  logger().warning("w %d", 2);
  logger().info("i %d", 3);
  logger().debug("d %d", 4);
  QStringList tags;
  for (const std::string& line : linesOf(log.text()))
    tags << QString::fromStdString(line.substr(15, 2));
  QCOMPARE(tags.join(' '), written);
  QVERIFY(!log.contains("nowhere"));
}

void LogTest::levelNames() {
  const struct {
    const char* line;
    int32_t level;
  } rows[] = {{"ERROR", 0},   {"WARNING", 1}, {"INFO", 2}, {"DEBUG", 3},
              {"warning", 1}, {"DEBUG ", 1},  {"", 1},     {"Info", 1}};
  for (const auto& r : rows) QCOMPARE(Logger::levelFromName(r.line, 1), r.level);
}

void LogTest::prefixOnAnInjectedClock() {
  LogCapture log(2);
  logger().setClock([] { return 12.5; });
  logger().info("started");
  QCOMPARE(log.text(), std::string("[      12.500][II] started\n"));
  QCOMPARE(Logger::prefix(0.0004, kLevelDebug), std::string("[       0.000][DD] "));
  QCOMPARE(Logger::prefix(123456789.25, kLevelError), std::string("[123456789.250][EE] "));
  // A formatted line keeps 999 bytes before its newline.
  std::ostringstream().swap(log.out);
  logger().info("%s", std::string(1500, 'x').c_str());
  QCOMPARE(log.text(), "[      12.500][II] " + std::string(999, 'x') + "\n");
}

void LogTest::outsideTextIsWrittenAsItStands() {
  buildNetwork();
  LogCapture log(3);
  // A codename that looks like a format, through the binding's failure line.
  BareController controller;
  QWidget widget;
  controller.updateControlFromParameter("%s%n", nullptr, &widget);
  QVERIFY(!widget.isEnabled());
  QVERIFY(
      log.contains("[EE] updateControlFromParameter: parameter '%s%n' not supported by active "
                   "channel. [ERR -1]"));
  // A path that looks like one, through the board's open failure.
  try {
    Model::instance().openBoard("eth://%s%n%x");
    QFAIL("no exception");
  } catch (const VARNMCAException& e) {
    QCOMPARE(e.message(), std::string("Can't get connect boad from path 'eth://%s%n%x'"));
    QCOMPARE(e.code(), int32_t(VARN_MCA_ERR_NOT_FOUND));
  }
  // And a device message carrying one, through a plain line.
  logger().log(kLevelWarning, "onChannelConnectedCallback: Error adding board to model: %s%n");
  QVERIFY(log.contains("[WW] onChannelConnectedCallback: Error adding board to model: %s%n\n"));
}

QTEST_MAIN(LogTest)
#include "test_log.moc"
