// List mode on the simulated network through the panel's widgets: the
// save-mode controls, the local files' names and parts, the binary and
// text layouts worked out by hand, whole runs read back against the
// spectrum, the part switch at 1 MiB, the adaptive period and the boxes of
// a lost link.
#include <QtEndian>
#include <QtTest>
#include <QtWidgets>
#include <map>

#include "Board.h"
#include "Channel.h"
#include "Codenames.h"
#include "CustomDialog.h"
#include "DeviceControlDock.h"
#include "DevicePanel.h"
#include "BoardSupervision.h"
#include "ListsBox.h"
#include "OutputPage.h"
#include "Model.h"
#include "ModelParameter.h"
#include "PanelLists.h"
#include "Prompts.h"
#include "Spectra.h"
#include "support_form.h"
#include "VelotraSettings.h"
#include "gx.h"
#include "support_dock.h"
#include "support_model.h"

using namespace modeltest;
using namespace docktest;

namespace {

// Waits cost nothing: the panel's sleeps are only counted.
class CountingClock : public VARN::PanelClock {
 public:
  // Nothing sets the total back to zero here, so a test that measures a wait zeroes slept itself
  // just before the step in question.
  void sleepMs(int ms) override { slept += ms; }
  int slept = 0;
};

// Records, for each box, whether the saving timer was running under it.
class TimerWatchingPrompts : public ScriptedPrompts {
 public:
  QMessageBox::StandardButton message(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                      const QString& text, QMessageBox::StandardButtons buttons,
                                      QMessageBox::StandardButton def) override {
    // The state is taken before the scripted answer is given, while the panel is still waiting on
    // the box. With no timer set, as while the dock opens in init(), false is recorded.
    timerUnderBox << (timer && timer->isActive());
    return ScriptedPrompts::message(parent, icon, title, text, buttons, def);
  }
  QTimer* timer = nullptr;
  // One entry per box in the order shown. It covers the whole test, because init() makes a new
  // object for each test.
  QList<bool> timerUnderBox;
};

// A file that cannot be opened gives the same empty array as an empty file, so a missing list file
// shows up as a failed comparison of its contents.
QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Looks the entry up by the codename kept as item data, so the tests do not depend on labels or on
// the order of entries. A codename that is not in the box gives -1, which as a current index would
// clear the selection.
int indexOfData(QComboBox* box, const char* codename) {
  return box->findData(QString::fromLatin1(codename));
}

}  // namespace

// Qt Test runs init() and cleanup() around every test and every data row, so each starts on a
// newly built network and dock. The slots ending in _data fill the rows that the slot of the same
// name fetches. The home folder is shared by all of them, so list files written by one test are
// still there for the next.
class ListModeTest : public QObject {
  Q_OBJECT
 private slots:
  // Runs once, before the first init(), so the home folder is in place when the first dock opens.
  void initTestCase() {
    QVERIFY(home.isValid());
    useHome(home);
  }

  // The scripted prompts go in before the dock is opened, so a box raised while it opens is
  // answered by the script. The timer to watch can be handed over last only, since it belongs to
  // the panel that openDock() brings.
  void init() {
    prompts_ = std::make_unique<TimerWatchingPrompts>();
    Prompts::install(prompts_.get());
    VelotraSettings().setValue(QStringLiteral("preferences/program/usersSupport"), false);
    buildNetwork();
    if (!openDock(kSerialA, device, doc, dock)) return;
    panel = dock->panel();
    // Replaced before any run starts; with the real clock the final reads of each stop would
    // really wait.
    panel->setClock(&clock);
    u = docktest::form(dock);
    ch = panel->activeChannel();
    QVERIFY(ch);
    prompts_->timer = panel->outputPage()->lists()->listsTimer();
  }

  // The dock closes first, while the prompts can still answer a box. They are then uninstalled
  // before the object is destroyed, so that no pointer to a dead object stays behind.
  void cleanup() {
    closeDock(dock, doc);
    Prompts::install(nullptr);
    prompts_.reset();
  }

  // Header bytes and one event as the layouts give them, by hand:
  // struct.pack('>qhi', 1234567, 662, 5) and the text row of the same event.
  void layouts() {
    // The first argument is the data mask: 7 is time tag, energy and flags, 3 leaves out the
    // flags. Both the masks and the header bytes differ by 4 (0x0e against 0x0a), but the header
    // is not the bare mask.
    QCOMPARE(VARN::ListsBox::listsBinaryHeader(7), QByteArray("\x0e", 1));
    QCOMPARE(VARN::ListsBox::listsBinaryHeader(3), QByteArray("\x0a", 1));
    QByteArray rec;
    VARN::ListsBox::appendListsBinaryRecord(rec, 7, 1234567, 662, 5);
    // Big-endian fields: 1234567 is 0x12d687 in eight bytes, 662 is 0x0296 in two, and the flags 5
    // take four, 14 bytes in all. The length is given because the literal holds zero bytes, at
    // which a plain C string would end.
    QCOMPARE(rec, QByteArray("\x00\x00\x00\x00\x00\x12\xd6\x87\x02\x96\x00\x00\x00\x05", 14));
    // Flags above bit 4 stay out of the binary word.
    rec.clear();
    VARN::ListsBox::appendListsBinaryRecord(rec, 4, 0, 0, 0x1e5);
    // Mask 4 writes the flags alone, so the record is four bytes with no time tag or energy. 0x1e5
    // cut to its low five bits is 0x05.
    QCOMPARE(rec, QByteArray("\x00\x00\x00\x05", 4));

    QByteArray row;
    VARN::ListsBox::appendListsTextRow(row, 7, 1234567890, 662, 0x1a5);
    // The time tag is given in picoseconds and written in microseconds with two decimals:
    // 1234567890 ps becomes 1234.57. Unlike the binary word, the text row keeps all the flag bits,
    // here 0x1a5.
    QCOMPARE(row, QByteArray("   1234.57         \t       662\t\t\t\t0x1a5\r\n"));
    row.clear();
    VARN::ListsBox::appendListsTextRow(row, 3, 2500000, 7, 0);
    // Without the flags the row ends in eight spaces after the energy instead of the tabs and the
    // hex word. The pattern in localRun() relies on the same padding.
    QCOMPARE(row, QByteArray("      2.50         \t         7        \r\n"));

    const QByteArray text = VARN::ListsBox::listsTextHeader(3);
    QCOMPARE(text, QByteArray("#Timetag (us)\t\tEnergy (channels)\r\n\r\n"));
    const QList<QByteArray> lines = VARN::ListsBox::listsTextHeader(7).split('\n');
    QCOMPARE(lines.size(), 14);  // note, nine bits, blank, columns, blank, and the last end
    QCOMPARE(lines[5], QByteArray("#\tbit 4  -> event energy is outside the SCA interval (only if "
                                  "SCA is enabled)\r"));
    QCOMPARE(lines[11], QByteArray("#Timetag (us)\t\tEnergy (channels)\t\tFlags\r"));
  }

  // Raw device bit to saved bit, and the SCA bit only with the SCA on.
  void savedFlags_data() {
    QTest::addColumn<int>("rawBit");
    QTest::addColumn<bool>("sca");
    QTest::addColumn<int>("saved");
    // Each pair is a raw bit number and the saved value it turns into. Raw bits 5 and 31 have no
    // saved counterpart and must vanish. The value 0x10 is absent because it belongs to raw bit
    // 17, which depends on the SCA and has its own two rows.
    const int rows[][2] = {{10, 0x1}, {7, 0x2},  {15, 0x4},  {18, 0x8}, {0, 0x20},
                           {2, 0x40}, {1, 0x80}, {3, 0x100}, {5, 0},    {31, 0}};
    for (const auto& r : rows)
      QTest::newRow(qPrintable(QStringLiteral("raw %1").arg(r[0]))) << r[0] << false << r[1];
    QTest::newRow("raw 17, SCA off") << 17 << false << 0;
    QTest::newRow("raw 17, SCA on") << 17 << true << 0x10;
  }
  void savedFlags() {
    QFETCH(int, rawBit);
    QFETCH(bool, sca);
    QFETCH(int, saved);
    // Just one raw bit is set per row, so a bit that leaks into a second saved bit fails the
    // comparison too.
    QCOMPARE(int(VARN::ListsBox::savedListFlags(1u << rawBit, sca)), saved);
  }

  // A device name cannot lead a list file out of its folder.
  void deviceNameInPaths() {
    QCOMPARE(VARN::lists::safeName("DEV1"), QStringLiteral("DEV1"));
    // Slashes and spaces turn into underscores while dots stay, since without a separator they
    // cannot climb to a parent folder. A name that is only ".." or is empty has nothing usable
    // left and becomes "device".
    QCOMPARE(VARN::lists::safeName("../up/x y"), QStringLiteral(".._up_x_y"));
    QCOMPARE(VARN::lists::safeName(".."), QStringLiteral("device"));
    QCOMPARE(VARN::lists::safeName(""), QStringLiteral("device"));
    QCOMPARE(VARN::lists::fileStem(ch), QStringLiteral("QL1100_SN_0data_ch0"));
  }

  void partNames_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("restart");
    QTest::addColumn<QString>("next");
    // With restart the numbering begins at 00, and the number is put behind the channel tag that
    // the name already has.
    QTest::newRow("default name") << "/h/Velotra/DEV1_SN_1234data_ch0.bin" << true
                                  << "/h/Velotra/DEV1_SN_1234data_ch0_00.bin";
    // Without a channel tag the whole name is kept, extension included, and tag, number and
    // extension are added behind it. The missing number counts as 0, so the next part is 01.
    QTest::newRow("no tag") << "/x/run.bin" << false << "/x/run.bin_ch0_01.bin";
    QTest::newRow("09 to 10") << "/x/run_ch0_09.bin" << false << "/x/run_ch0_10.bin";
    // Numbers are padded to two digits but not cut to them, so part 100 follows part 99.
    QTest::newRow("99 to 100") << "/x/run_ch0_99.txt" << false << "/x/run_ch0_100.txt";
    QTest::newRow("restart") << "/x/run_ch0_12.bin" << true << "/x/run_ch0_00.bin";
    // A folder holding the tag is left alone.
    QTest::newRow("tag in folder") << "/d_ch0/run_ch0_03.bin" << false << "/d_ch0/run_ch0_04.bin";
  }
  void partNames() {
    QFETCH(QString, name);
    QFETCH(bool, restart);
    QFETCH(QString, next);
    QCOMPARE(panel->outputPage()->lists()->NextListsFileName(name, ch, restart), next);
  }

  // Increment naming skips the parts on disk.
  void incrementSkipsExistingParts() {
    // Chosen through the widget, and the check that follows makes sure the choice has reached the
    // channel's parameter before a name is asked for.
    u->comboBox_filenames->setCurrentIndex(
        indexOfData(u->comboBox_filenames, VARN::MODEL_VALUE_INCREMENT));
    QCOMPARE(ch->getParameter(VARN::MODEL_PARAM_CH_LISTS_FILE_NAMING)->getValue().codename,
             std::string(VARN::MODEL_VALUE_INCREMENT));
    const QString base = home.path() + QStringLiteral("/inc/run_ch0_");
    QDir().mkpath(home.path() + QStringLiteral("/inc"));
    // Creates the empty parts 00 to 03. Each file object is a temporary that closes at the end of
    // the statement, so what remains is the file on disk.
    for (int k = 0; k < 4; ++k)
      QVERIFY(QFile(base + QStringLiteral("0%1.bin").arg(k)).open(QIODevice::WriteOnly));
    // Restart is true, which would give 00 on its own; the parts on disk push the result on to 04.
    QCOMPARE(
        panel->outputPage()->lists()->NextListsFileName(base + QStringLiteral("00.bin"), ch, true),
        base + QStringLiteral("04.bin"));
  }

  // The channel column is the one made active, which need not be the one named in the shown path.
  // A changed name gets the active channel's tag and number 00, and a tag in the folder part
  // stays. A name already at 00 is left as it is, even when its tag is another channel's.
  void startNameResets_data() {
    QTest::addColumn<int>("channel");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("after");
    QTest::newRow("00 kept") << 0 << "/x/data_ch0_00.bin"
                             << "/x/data_ch0_00.bin";
    QTest::newRow("12 to 00") << 0 << "/x/data_ch0_12.bin"
                              << "/x/data_ch0_00.bin";
    QTest::newRow("other channel") << 1 << "/x/data_ch0_03.bin"
                                   << "/x/data_ch1_00.bin";
    QTest::newRow("00 on the other channel") << 1 << "/x/data_ch0_00.bin"
                                             << "/x/data_ch0_00.bin";
    QTest::newRow("folder kept") << 1 << "/r_ch0/data_ch0_03.bin"
                                 << "/r_ch0/data_ch1_00.bin";
  }
  void startNameResets() {
    QFETCH(int, channel);
    QFETCH(QString, shown);
    QFETCH(QString, after);
    // The second channel has to be connected before it is made active. From then on the panel
    // works on it, while ch still points to channel 0.
    if (channel == 1) {
      VARN::Channel* other = ch->getBoard()->channels()[1].get();
      QVERIFY(connectChannel(other->getHandle()));
      VARN::Model::instance().setActiveChannel(other);
      QCOMPARE(panel->activeChannel(), other);
    }
    u->lineEdit_ListOutDir->setText(shown);
    panel->outputPage()->lists()->CheckListsStartFilename();
    QCOMPARE(u->lineEdit_ListOutDir->text(), after);
  }

  // The save mode holds 0 for a text file on the device, 1 for a binary file there, and 2 for
  // events kept in memory and saved by the panel. The first two equal the index of the format box.
  // File modes lock the local file controls and set the event limit to 1000; memory mode brings
  // back the full buffer.
  void saveModeControls() {
    VARN::ModelParameter* mode = ch->getParameter(VARN::DATA_PARAM_LIST_SAVEMODE);
    VARN::ModelParameter* maxEvents = ch->getParameter(VARN::DATA_PARAM_LIST_MAXNEVTS);
    QCOMPARE(u->comboBox_ListMode->currentIndex(), 0);  // the device keeps them in memory
    QCOMPARE(maxEvents->getValue().number, double(LISTS_DATA_MAXLEN - 1));
    // "On device" takes the chosen file format.
    for (int format : {1, 0}) {
      // The format is set first because the save mode picks it up at the moment "On device" is
      // chosen.
      u->comboBox_lists_file_format->setCurrentIndex(format);
      u->comboBox_ListMode->setCurrentIndex(1);
      QCOMPARE(mode->getValue().number, double(format));
      QVERIFY(!u->groupBox_17->isEnabled());
      QVERIFY(!u->comboBox_filenames->isEnabled());
      QCOMPARE(maxEvents->getValue().number, 1000.0);
      u->comboBox_ListMode->setCurrentIndex(0);
      QCOMPARE(mode->getValue().number, 2.0);
      QVERIFY(u->groupBox_17->isEnabled());
      QCOMPARE(maxEvents->getValue().number, double(LISTS_DATA_MAXLEN - 1));
    }
    // A device in binary file mode shows so after a refresh.
    mode->setValue(1.0);
    // The loop left the format box on text, so finding "binary" afterwards shows that the refresh
    // writes the box from the device's value.
    panel->outputPage()->lists()->UpdateListsSaveMode();
    QCOMPARE(u->comboBox_ListMode->currentText(), QStringLiteral("Save lists on device"));
    QCOMPARE(u->comboBox_lists_file_format->currentText(), QStringLiteral("binary"));
    QVERIFY(!u->groupBox_17->isEnabled());
  }

  void defaultDataAndMask() {
    VARN::ModelParameter* mask = ch->getParameter(VARN::DATA_PARAM_LIST_DATAMASK);
    // A checked state set from code is not a user's click, so the handler is called by hand after
    // it.
    u->groupBox_Lists->setChecked(false);
    panel->outputPage()->lists()->HandleListModeSettings();
    QVERIFY(!u->checkBox_F->isChecked() && !u->checkBox_F->isEnabled());
    QCOMPARE(ch->getParameter(VARN::DATA_PARAM_LIST_SAVE_F)->getValue().number, 0.0);
    QCOMPARE(mask->getValue().number, 0.0);
    // On: time tags and energies, the flags as they were.
    ch->getParameter(VARN::DATA_PARAM_LIST_ENABLE)->setValue(1.0);
    panel->outputPage()->lists()->HandleListModeSettings();
    QVERIFY(u->checkBox_T->isChecked() && u->checkBox_E->isChecked());
    QVERIFY(!u->checkBox_F->isChecked() && u->checkBox_F->isEnabled());
    // Time tags and energies together are mask 3; the flags would add 4.
    QCOMPARE(mask->getValue().number, 3.0);
  }

  // Whole runs read back: the header, the records, and at a low rate the
  // histogram of the energies is the spectrum itself.
  void localRun_data() {
    QTest::addColumn<bool>("text");
    QTest::addColumn<bool>("flags");
    QTest::newRow("binary, T E F") << false << true;
    QTest::newRow("binary, T E") << false << false;
    QTest::newRow("text, T E F") << true << true;
    QTest::newRow("text, T E") << true << false;
  }
  void localRun() {
    QFETCH(bool, text);
    QFETCH(bool, flags);
    const VARN_SIM_Line line{661.657, 30.0};
    QCOMPARE(VARN_SIM_SetSource(kSerialA, 0, &line, 1), 0);
    // The format comes before the paths are filled, because the extension of the local file
    // follows from it.
    u->comboBox_lists_file_format->setCurrentIndex(text ? 0 : 1);
    panel->outputPage()->lists()->fillOutputFilePaths();
    u->groupBox_Lists->setChecked(true);
    ch->getParameter(VARN::DATA_PARAM_LIST_ENABLE)->setValue(1.0);
    panel->outputPage()->lists()->HandleListModeSettings();
    // The flags box can be set only now: switching list mode on is what enables it, and the
    // handler leaves its state as it was, off by default.
    u->checkBox_F->setChecked(flags);
    const QString name = u->lineEdit_ListOutDir->text();
    QCOMPARE(name, home.path() + QStringLiteral("/Velotra/QL1100_SN_0data_ch0") +
                       (text ? ".txt" : ".bin"));

    panel->outputPage()->lists()->listsRunControl(ch, true);
    QTimer* timer = panel->outputPage()->lists()->listsTimer();
    QVERIFY(timer->isActive());
    QCOMPARE(timer->interval(), 1000);
    // While a run is being saved the file and the data choice are locked, since a change of fields
    // halfway would leave records of two sizes in one file.
    QVERIFY(!u->pushButton_BrowseList->isEnabled() && !u->checkBox_T->isEnabled());
    for (int s = 0; s < 20; ++s) {
      // One simulated second per save. SaveListsFile() is called directly in place of the timer's
      // tick, so the result does not depend on real time.
      VARN_SIM_AdvanceTime(1.0);
      panel->outputPage()->lists()->SaveListsFile();
    }
    clock.slept = 0;
    panel->outputPage()->lists()->listsRunControl(ch, false);
    QVERIFY(!timer->isActive());
    QCOMPARE(clock.slept, 200);  // two reads after the stop, 100 ms before each
    QVERIFY(u->pushButton_BrowseList->isEnabled() && u->checkBox_T->isEnabled());

    const int nbins = int(raw(ch->spectrum()->getHandle(), VARN::PARAM_ENERGY_SPECTRUM_NBINS));
    // VARN_MCA_GetData() is given no buffer length, so the buffer is sized for the longest
    // spectrum and not for the current number of bins.
    std::vector<uint32_t> counts(size_t(ENERGYSPECTRUM_MAXLEN), 0);
    QCOMPARE(
        VARN_MCA_GetData(ch->spectrum()->getHandle(), VARN_MCA_DATA_SPECTRUM, 1, counts.data()), 0);
    std::map<int, uint32_t> fromFile;
    int events = 0;
    const QByteArray file = readAll(name);
    if (!text) {
      QCOMPARE(file.left(1), QByteArray(1, flags ? '\x0e' : '\x0a'));
      const int size = flags ? 14 : 10;
      // Past the one header byte the file must divide evenly into records; a remainder would mean
      // one cut off at the end.
      QCOMPARE((file.size() - 1) % size, 0);
      for (int at = 1; at < file.size(); at += size) {
        const auto* p = reinterpret_cast<const uchar*>(file.constData() + at);
        // The limit is 21 s in picoseconds, one second more than the run. The energy follows at
        // offset 8 and the flags, if present, at offset 10.
        QVERIFY(qFromBigEndian<quint64>(p) < 21000000000000ull);  // ps within the run
        ++fromFile[qFromBigEndian<quint16>(p + 8)];
        if (flags) QCOMPARE(qFromBigEndian<quint32>(p + 10), 0u);
        ++events;
      }
    } else {
      QList<QByteArray> rows = file.split('\n');
      // The file ends in a line break, so the split leaves an empty last piece. Taking it off also
      // proves that the last row is complete.
      QCOMPARE(rows.takeLast(), QByteArray());
      // With flags the header is the 13 lines seen in layouts(), without them just the column
      // titles and a blank line. In both cases the titles are second to last.
      const int headerRows = flags ? 13 : 2;
      QCOMPARE(rows[headerRows - 2].trimmed(),
               flags ? QByteArray("#Timetag (us)\t\tEnergy (channels)\t\tFlags")
                     : QByteArray("#Timetag (us)\t\tEnergy (channels)"));
      // Time tags in microseconds may outgrow their ten places.
      const QRegularExpression row(
          flags ? QStringLiteral("^ *\\d+\\.\\d\\d {9}\t *(\\d+)\t\t\t\t0x0\r$")
                : QStringLiteral("^ *\\d+\\.\\d\\d {9}\t *(\\d+) {8}\r$"));
      for (int i = headerRows; i < rows.size(); ++i) {
        const QRegularExpressionMatch m = row.match(QString::fromLatin1(rows[i]));
        QVERIFY2(m.hasMatch(), rows[i].constData());
        ++fromFile[m.captured(1).toInt()];
        ++events;
      }
    }
    // About 600 events are expected, so half of that leaves ample room for random spread and still
    // fails a run that saved next to nothing.
    QVERIFY(events > 300);  // about 30 per second over 20 s
    // Reading a missing key of the map inserts a zero, so bins without events are compared as
    // well.
    for (int b = 0; b < nbins; ++b)
      QVERIFY2(fromFile[b] == counts[size_t(b)], qPrintable(QStringLiteral("bin %1").arg(b)));
  }

  // Raw device flags reach both files as the saved word: raw bits 15 and 2
  // are saved bits 2 and 6 (0x44); the binary word keeps only bit 2.
  void flagsReachTheFiles_data() {
    QTest::addColumn<bool>("text");
    QTest::newRow("binary") << false;
    QTest::newRow("text") << true;
  }
  void flagsReachTheFiles() {
    QFETCH(bool, text);
    u->comboBox_lists_file_format->setCurrentIndex(text ? 0 : 1);
    panel->outputPage()->lists()->fillOutputFilePaths();
    ch->getParameter(VARN::DATA_PARAM_LIST_ENABLE)->setValue(1.0);
    panel->outputPage()->lists()->HandleListModeSettings();
    u->checkBox_F->setChecked(true);
    panel->outputPage()->lists()->listsRunControl(ch, true);
    const QString name = u->lineEdit_ListOutDir->text();
    const uint64_t t = 2000000;  // 2 us
    const uint16_t e = 1234;
    const uint32_t raw = (1u << 15) | (1u << 2);
    // Pushed after the start so that the event belongs to this run. The return value is the number
    // of events taken.
    QCOMPARE(VARN_SIM_PushListEvents(kSerialA, 0, &t, &e, &raw, 1), 1);
    panel->outputPage()->lists()->SaveListsFile();
    // The stop comes before the file is read back, so the final reads are over by then. They must
    // not add the event a second time, which the exact comparison of the binary file would show.
    panel->outputPage()->lists()->listsRunControl(ch, false);
    // The binary file is compared whole: one header byte, 2000000 ps as 0x1e8480, 1234 as 0x04d2,
    // and 0x44 cut to five bits, which is 4. The text file is compared at its end only, as a long
    // header comes before the row.
    const QByteArray file = readAll(name);
    if (text)
      QVERIFY(file.endsWith("      2.00         \t      1234\t\t\t\t0x44\r\n"));
    else
      QCOMPARE(file,
               QByteArray("\x0e\x00\x00\x00\x00\x00\x1e\x84\x80\x04\xd2\x00\x00\x00\x04", 15));
  }

  // With coincidence on the neighbour trigger, list mode warns once, until
  // the user silences it.
  void coincidenceNotice() {
    QCOMPARE(rawSet(ch->getHandle(), VARN::PARAM_CH_COINC_NEIGHTRG_ENABLE, 1), 0);
    ch->getParameter(VARN::DATA_PARAM_LIST_ENABLE)->setValue(1.0);
    panel->outputPage()->lists()->HandleListModeSettings();
    auto* notice = dock->findChild<custom_dialog*>();
    QVERIFY(notice && notice->isVisible());
    QCOMPARE(notice->kind(), int(custom_dialog::ListsInCoincidence));
    notice->askChanged(Qt::Checked);
    // Hidden by hand, so that if it is visible after the next call, that call has shown it again.
    notice->hide();
    panel->outputPage()->lists()->HandleListModeSettings();
    QVERIFY(!notice->isVisible());
  }

  // Two channels in list mode: the final reads wait for the last to stop;
  // a synchronised channel's file moves on with the target's.
  void twoChannels() {
    VARN::Channel* other = ch->getBoard()->channels()[1].get();
    QVERIFY(connectChannel(other->getHandle()));
    for (VARN::Channel* c : {ch, other}) {
      c->getParameter(VARN::DATA_PARAM_LIST_ENABLE)->setValue(1.0);
      // A fixed file size makes the names carry part numbers, which the step from 00 to 01 below
      // needs. Each channel gets its own file.
      c->getParameter(VARN::MODEL_PARAM_CH_MAX_LISTS_FILE_SIZE)->setValue(VARN::MODEL_VALUE_FIXED);
      c->getParameter(VARN::MODEL_PARAM_LIST_SAVE_FILENAME_LOCAL)
          ->setValue((home.path() + QStringLiteral("/two/run_ch%1_00.bin").arg(c->getIndex()))
                         .toStdString());
    }
    // Software synchronisation ties this channel to the target. InitListsOutputFile() is called
    // for ch alone, yet both names have to move to part 01.
    other->getParameter(VARN::MODEL_PARAM_CH_STARTMODE)->setValue(VARN::MODEL_VALUE_SW_SYNCHRO);
    panel->outputPage()->lists()->InitListsOutputFile(ch, false);
    for (VARN::Channel* c : {ch, other})
      QCOMPARE(
          QString::fromStdString(
              c->getParameter(VARN::MODEL_PARAM_LIST_SAVE_FILENAME_LOCAL)->getValue().toString()),
          home.path() + QStringLiteral("/two/run_ch%1_01.bin").arg(c->getIndex()));

    panel->outputPage()->lists()->listsRunControl(ch, true);
    panel->outputPage()->lists()->listsRunControl(other, true);
    clock.slept = 0;
    panel->outputPage()->lists()->listsRunControl(ch, false);
    QVERIFY(panel->outputPage()->lists()->listsTimer()->isActive());
    // The first stop must not sleep at all: the two final reads, with 100 ms before each, belong
    // to the stop that leaves no channel running.
    QCOMPARE(clock.slept, 0);
    panel->outputPage()->lists()->listsRunControl(other, false);
    QVERIFY(!panel->outputPage()->lists()->listsTimer()->isActive());
    QCOMPARE(clock.slept, 200);
  }

  // The channel saving locally stops first, one that gathers lists without
  // saving them here stops last: that last stop ends the saving all the
  // same, with its two final reads.
  void lastStopSavesNoLists() {
    VARN::Channel* other = ch->getBoard()->channels()[1].get();
    QVERIFY(connectChannel(other->getHandle()));
    u->comboBox_lists_file_format->setCurrentIndex(1);
    panel->outputPage()->lists()->fillOutputFilePaths();
    ch->getParameter(VARN::DATA_PARAM_LIST_ENABLE)->setValue(1.0);
    other->getParameter(VARN::DATA_PARAM_LIST_ENABLE)->setValue(1.0);
    // Save mode 0 writes a text file on the device, so this channel is in list mode but has
    // nothing for the panel to save.
    other->getParameter(VARN::DATA_PARAM_LIST_SAVEMODE)->setValue(0.0);
    panel->outputPage()->lists()->HandleListModeSettings();
    panel->outputPage()->lists()->listsRunControl(ch, true);
    panel->outputPage()->lists()->listsRunControl(other, true);
    QVERIFY(panel->outputPage()->lists()->listsTimer()->isActive());
    clock.slept = 0;
    panel->outputPage()->lists()->listsRunControl(ch, false);
    QVERIFY(
        panel->outputPage()->lists()->listsTimer()->isActive());  // the other channel still runs
    panel->outputPage()->lists()->listsRunControl(other, false);
    QVERIFY(!panel->outputPage()->lists()->listsTimer()->isActive());
    QCOMPARE(clock.slept, 200);
    QVERIFY(u->pushButton_BrowseList->isEnabled());
  }

  // Switching list mode on while the channel acquires starts its file at once.
  void switchedOnDuringARun() {
    u->comboBox_lists_file_format->setCurrentIndex(1);
    panel->outputPage()->lists()->fillOutputFilePaths();
    const QString name = u->lineEdit_ListOutDir->text();
    // Earlier tests write the same name in the shared home folder. Without the removal the check
    // for the file could pass on a leftover.
    QFile::remove(name);
    panel->outputPage()->lists()->listsRunControl(ch, true);
    // With list mode off, the start of the run notes the channel as running but starts no saving,
    // so the timer stays idle until the handler is called.
    QVERIFY(!panel->outputPage()->lists()->listsTimer()->isActive());
    ch->getParameter(VARN::DATA_PARAM_LIST_ENABLE)->setValue(1.0);
    panel->outputPage()->lists()->HandleListModeSettings();
    QVERIFY(QFile::exists(name));
    QVERIFY(panel->outputPage()->lists()->listsTimer()->isActive());
    panel->outputPage()->lists()->listsRunControl(ch, false);
  }

  // 1 MiB parts of 14-byte records: the part that passes 1 048 576 bytes
  // keeps that record. 1 + 14 k > 1048576 first for k = 74899, so part 00
  // holds 74899 records (1048587 bytes) and part 01 the other 10636.
  void partSwitchAtOneMiB() {
    u->comboBox_lists_file_format->setCurrentIndex(1);
    u->comboBox_lists_file_size->setCurrentIndex(
        indexOfData(u->comboBox_lists_file_size, VARN::MODEL_VALUE_FIXED));
    panel->outputPage()->lists()->ListsSizeModeChanged();
    QCOMPARE(u->spinBox_lists_file_size->value(), 1);
    QVERIFY(u->spinBox_lists_file_size->isEnabled());
    panel->outputPage()->lists()->fillOutputFilePaths();
    ch->getParameter(VARN::DATA_PARAM_LIST_ENABLE)->setValue(1.0);
    panel->outputPage()->lists()->HandleListModeSettings();
    u->checkBox_F->setChecked(true);
    panel->outputPage()->lists()->listsRunControl(ch, true);
    const QString part0 = u->lineEdit_ListOutDir->text();
    QVERIFY(part0.endsWith(QLatin1String("data_ch0_00.bin")));
    // The header is on disk as soon as the run starts, before any event arrives.
    QCOMPARE(readAll(part0), QByteArray("\x0e", 1));

    // Each event's time tag is its own running number, so the first tag in a part tells which
    // event the part begins with. The null pointer leaves the flags out.
    auto push = [&](int count, uint64_t first) {
      std::vector<uint64_t> t(static_cast<size_t>(count));
      std::vector<uint16_t> e(static_cast<size_t>(count), 100);
      for (int i = 0; i < count; ++i) t[size_t(i)] = first + uint64_t(i);
      return VARN_SIM_PushListEvents(kSerialA, 0, t.data(), e.data(), nullptr, count);
    };
    QCOMPARE(push(LISTS_DATA_MAXLEN - 1, 0), LISTS_DATA_MAXLEN - 1);
    panel->outputPage()->lists()->SaveListsFile();
    // The numbering goes on where the first batch of 65535 ended. The switch falls inside this
    // batch: 9364 of its records complete part 00 and the other 10636 go to part 01.
    QCOMPARE(push(20000, 65535), 20000);
    panel->outputPage()->lists()->SaveListsFile();

    // The six characters cut off are "00.bin".
    const QString part1 = part0.left(part0.size() - 6) + QStringLiteral("01.bin");
    // The sizes are read while the run is still on, so every save has to leave its records on disk
    // and not in a buffer.
    QCOMPARE(QFileInfo(part0).size(), qint64(1048587));
    QCOMPARE(QFileInfo(part1).size(), qint64(14 * 10636));
    QCOMPARE(u->lineEdit_ListOutDir->text(), part1);
    // Part 01 starts with the record of event 74899, no header before it.
    const QByteArray head = readAll(part1).left(8);
    QCOMPARE(qFromBigEndian<quint64>(reinterpret_cast<const uchar*>(head.constData())),
             quint64(74899));
    panel->outputPage()->lists()->listsRunControl(ch, false);
  }

  // The period moves by one step per call between 1000, 500 and 300 ms, and stays put at either
  // end. Many events shorten it and few lengthen it; 20000 lies between the two limits and changes
  // nothing.
  void periodAdapts() {
    ch->getParameter(VARN::DATA_PARAM_LIST_ENABLE)->setValue(1.0);
    panel->outputPage()->lists()->listsRunControl(ch, true);
    QTimer* timer = panel->outputPage()->lists()->listsTimer();
    QCOMPARE(timer->interval(), 1000);
    const struct {
      double events;
      int interval;
    } steps[] = {{50000, 500}, {50000, 300}, {50000, 300}, {20000, 300},
                 {500, 500},   {500, 1000},  {500, 1000}};
    for (const auto& s : steps) {
      panel->outputPage()->lists()->AdaptListsAutosavePeriod(ch, s.events);
      QCOMPARE(timer->interval(), s.interval);
      // Setting a new interval must not leave the timer stopped, or saving would end silently.
      QVERIFY(timer->isActive());
    }
    panel->outputPage()->lists()->listsRunControl(ch, false);
  }

  // A lost link while saving is told once, for the panel's life; another
  // read error is told every time, and no tick runs under the box.
  void lostLinkOneBox() {
    ch->getParameter(VARN::DATA_PARAM_LIST_ENABLE)->setValue(1.0);
    panel->outputPage()->lists()->fillOutputFilePaths();
    panel->outputPage()->lists()->listsRunControl(ch, true);
    QVERIFY(panel->outputPage()->lists()->listsTimer()->isActive());

    // Each tick reads list mode and save mode first, then the events.
    prompts_->clearAsked();
    for (int i = 0; i < 2; ++i) {
      // The count of 2 lets the reads of list mode and save mode through, so the error -3 meets
      // the read of the events. Clearing the failures after each tick makes the next one start its
      // count afresh.
      VARN_SIM_InjectFailure(VARN_SIM_OP_GETDATA, VARN_MCA_DATA_LISTS, -3, 2, 1);
      panel->outputPage()->lists()->SaveListsFile();
      VARN_SIM_ClearFailures();
    }
    QCOMPARE(prompts_->asked().size(), 2);
    QCOMPARE(prompts_->asked()[0].title, QStringLiteral("Save"));
    QCOMPARE(prompts_->asked()[0].text,
             QStringLiteral("Error getting lists data from device: [ERR -3]."));
    // The timer is halted before the box opens and started again after it, so a box left open
    // cannot pile up further ones.
    QCOMPARE(prompts_->timerUnderBox, (QList<bool>{false, false}));
    QVERIFY(panel->outputPage()->lists()->listsTimer()->isActive());  // the next period tries again

    QCOMPARE(VARN_SIM_SetLinkLost(kSerialA, -7), 0);
    prompts_->clearAsked();
    for (int i = 0; i < 3; ++i) panel->outputPage()->lists()->SaveListsFile();
    QCOMPARE(prompts_->asked().size(), 1);
    QVERIFY(prompts_->asked()[0].text.endsWith(
        QLatin1String("\nCommunication with Device lost. Restart Velotra and reconnect.")));
    QVERIFY(panel->supervision().deviceLostReported);
    QVERIFY(!panel->outputPage()->lists()->listsTimer()->isActive());
    // The lost link had stopped the timer, so it is started by hand with a short period. The wait
    // runs the event loop long enough for several real ticks, each of which meets the dead link.
    panel->outputPage()->lists()->listsTimer()->start(5);
    QTest::qWait(30);  // the timer's own ticks stay silent too
    QCOMPARE(prompts_->asked().size(), 1);
    // The link is restored before cleanup() closes the dock, so closing does not run into the lost
    // link.
    QCOMPARE(VARN_SIM_SetLinkLost(kSerialA, 0), 0);
  }

  void browseFolder() {
    u->comboBox_lists_file_format->setCurrentIndex(1);
    ch->getParameter(VARN::DATA_PARAM_LIST_ENABLE)->setValue(1.0);
    const QString before = u->lineEdit_ListOutDir->text();
    // A cancelled folder choice must leave the file name untouched.
    prompts_->pushCancel();
    panel->outputPage()->lists()->BrowseDirList();
    QCOMPARE(u->lineEdit_ListOutDir->text(), before);

    u->comboBox_lists_file_size->setCurrentIndex(
        indexOfData(u->comboBox_lists_file_size, VARN::MODEL_VALUE_FIXED));
    const QString folder = home.path() + QStringLiteral("/chosen");
    QVERIFY(QDir().mkpath(folder));
    prompts_->pushText(folder);
    panel->outputPage()->lists()->BrowseDirList();
    // The new name has no part number, which counts as 0: part 01 follows.
    const QString expected = folder + QStringLiteral("/QL1100_SN_0data_ch0_01.bin");
    QCOMPARE(u->lineEdit_ListOutDir->text(), expected);
    // Choosing a folder creates the file at once, although no run is on. It holds just the header
    // byte, whose value says that time tags, energies and flags are all selected.
    QCOMPARE(readAll(expected), QByteArray("\x0e", 1));
  }

  void pictureWhileSaving() {
    u->comboBox_lists_file_format->setCurrentIndex(1);
    u->comboBox_lists_file_size->setCurrentIndex(
        indexOfData(u->comboBox_lists_file_size, VARN::MODEL_VALUE_FIXED));
    panel->outputPage()->lists()->fillOutputFilePaths();
    u->groupBox_Lists->setChecked(true);
    ch->getParameter(VARN::DATA_PARAM_LIST_ENABLE)->setValue(1.0);
    panel->outputPage()->lists()->HandleListModeSettings();
    panel->updateGUI();
    panel->outputPage()->lists()->listsRunControl(ch, true);
    // Taken between start and stop, so the picture shows the file controls locked as they are
    // during a run.
    picture(u->tab_Output, QStringLiteral("lists_saving"));
    panel->outputPage()->lists()->listsRunControl(ch, false);
  }

 private:
  // The page as a user sees it, at 1600x900, into the build folder.
  void picture(QWidget* page, const QString& name) {
    // A failed check here returns from this helper only. The test is marked as failed, but the
    // caller goes on and still stops its run.
    QVERIFY(QDir().mkpath(screensFolder()));
    DockWindow window(dock, true);
    QVERIFY(window.show());
    QVERIFY(window.shoot(page, name));
  }

  QTemporaryDir home;
  std::unique_ptr<TimerWatchingPrompts> prompts_;
  // Lives as long as the test object, so the panel, which is given its address in init(), never
  // outlasts it.
  CountingClock clock;
  DeviceHandle* device = nullptr;
  void* doc = nullptr;
  DeviceControlDockWidget* dock = nullptr;
  VARN::DeviceControlDockWidget* panel = nullptr;
  std::unique_ptr<docktest::DockForm> u;
  // Points to a channel owned by the board and set anew by each init(), so it must not be kept
  // across tests.
  VARN::Channel* ch = nullptr;
};

// The widgets version of the macro creates a QApplication, which the dock needs. The moc output is
// included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(ListModeTest)
#include "test_list_mode.moc"
