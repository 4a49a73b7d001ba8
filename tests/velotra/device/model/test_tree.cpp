// The device tree on the simulated network: boards built through the
// adapter's connect callback and through Model::openBoard, their names,
// types and children, the connection slots and companions, the events of
// the root, the freeing of a board whose last channel closes, lost links and
// a failure at every library call of a board's construction.
#include <QtTest>
#include <functional>

#include "Board.h"
#include "Channel.h"
#include "Codenames.h"
#include "DeviceException.h"
#include "HVChannel.h"
#include "LibHandled.h"
#include "Model.h"
#include "Parameters.h"
#include "Spectra.h"
#include "support_model.h"

using namespace VARN;
using namespace modeltest;

namespace {

// Every parametrized node of a board, the board first.
std::vector<ParametrizedBase*> nodesOf(Board* b) {
  // The pointers are borrowed: the board and its children own the nodes, so the list must not be
  // used after the board is freed. A board with one channel that has one ROI contributes itself,
  // the channel, the spectrum, the ROI and the MCS spectrum, in that order, before its high
  // voltage nodes.
  std::vector<ParametrizedBase*> out{b};
  for (const auto& c : b->channels()) {
    out.push_back(c.get());
    out.push_back(c->spectrum());
    for (const auto& r : c->spectrum()->rois()) out.push_back(r.get());
    out.push_back(c->mcsSpectrum());
  }
  for (const auto& h : b->hvChannels()) {
    out.push_back(h.get());
    for (const auto& r : h->ranges()) out.push_back(r.get());
  }
  for (const auto& t : b->traces()) out.push_back(t.get());
  for (const auto& m : b->monOuts()) out.push_back(m.get());
  for (const auto& d : b->dtSpectra()) out.push_back(d.get());
  return out;
}

// The codenames and handles of a node's parameters, read from the library.
std::vector<std::pair<std::string, VARN_MCA_HANDLE>> libraryParameters(VARN_MCA_HANDLE node) {
  // The list is read straight from the library, past the model, so that a test can hold the
  // model's own parameters against an independent source.
  VARN_MCA_HANDLE collection =
      VARN_MCA_GetChildHandle(node, VARN_MCA_KIND_COLLECTION, VARN_MCA_KIND_PARAMETER);
  int32_t n = 0;
  VARN_MCA_GetData(collection, VARN_MCA_DATA_COLLECTION, 1, &n);
  // The extra element keeps data() a usable buffer when the collection is empty. If the count
  // could not be read, n stays 0 and the result is empty, which the caller checks for.
  std::vector<VARN_MCA_HANDLE> handles(size_t(n) + 1);
  VARN_MCA_GetData(collection, VARN_MCA_DATA_COLLECTION, 2, handles.data());
  std::vector<std::pair<std::string, VARN_MCA_HANDLE>> out;
  for (int32_t i = 0; i < n; ++i) {
    // The buffer is zero filled and one character longer than the longest name, so that even a
    // name of PARAMINFO_NAME_MAXLEN characters ends in a null when it is turned into a string.
    std::vector<char> code(size_t(PARAMINFO_NAME_MAXLEN) + 1, '\0');
    VARN_MCA_GetData(handles[size_t(i)], VARN_MCA_DATA_PARAMINFO, 2, code.data());
    out.emplace_back(code.data(), handles[size_t(i)]);
  }
  return out;
}

// Goes from the adapter's record to the library handle and from there through the registry to the
// model's object. The result is null when nothing is registered for the handle or when its holder
// is not a Channel; the pointer is borrowed from the board.
Channel* channelOfRecord(DeviceHandle* d) {
  return dynamic_cast<Channel*>(MCALibHandled::lookup(Model::deviceRecordHandle(d)));
}

}  // namespace

// Qt Test runs the private slots in the order of their declaration and treats init and cleanup
// specially: they run before and after each test slot. A failed check returns from its slot, and
// cleanup still follows, so one test does not hand its boards to the next.
class TreeTest : public QObject {
  Q_OBJECT
 private slots:
  void init() { buildNetwork(); }
  void cleanup() { resetModel(); }

  void boardsThroughConnectAndOpen();
  void namesTypesAndChildren();
  void familiesAddressesAndVersions();
  void everySimulatorParameterIsFoundByItsCodename();
  void closingTheLastChannelFreesTheBoard();
  void slotsNeverHandOutAnotherRecord();
  void companionStateIsAnIdInWord2();
  void activeChannelEvents();
  void acquisitionPollsFlipTheStateOnce();
  void registryKeepsEachHoldersOwnEntry();
  void lostLinkGivesTheLibrarysCode();
  void aFailureAtAnyCallOfConstructionLeavesNothing();
  void boardOperations();
  void channelOperations();
  void connectChecksTheDeviceClock();
};

// Mixes both ways of building a board, the adapter's connect and Model::openBoard, and checks that
// they fill the same list and can be found by the same lookups. The board count after each step
// shows whether a board was built or reused.
void TreeTest::boardsThroughConnectAndOpen() {
  Model& m = Model::instance();
  LogCapture log;
  DeviceHandle* a = connectDevice(kSerialA);
  QVERIFY(a);
  QCOMPARE(int(m.boards().size()), 1);
  Channel* ch = channelOfRecord(a);
  QVERIFY(ch);
  // The channel reached through the registry must belong to the very board object in the model's
  // list, not to a second one for the same device.
  QCOMPARE(ch->getBoard(), m.boards()[0]);
  QVERIFY(ch->isConnected());
  QCOMPARE(m.getDeviceRecord(ch), a);
  QCOMPARE(m.getDeviceRecordSlot(ch), 0);
  // The second board through the adapter is found by its serial number
  // (word 11 of the record) and built anew.
  DeviceHandle* b = connectDevice(kSerialB);
  QVERIFY(b);
  QCOMPARE(int(m.boards().size()), 2);
  QCOMPARE(m.findBoardBySerial(kSerialB), channelOfRecord(b)->getBoard());
  Board* c = openBoard(kSerialC);
  QCOMPARE(int(m.boards().size()), 3);
  QCOMPARE(m.findBoardByAddress("172.24.1.6"), c);
  // The address must match exactly: one trailing blank is enough for the lookup to return null.
  QVERIFY(!m.findBoardByAddress("172.24.1.6 "));
  QVERIFY(!m.findBoardBySerial(4711));
  // A channel of a board the model opened connects through its reference.
  DeviceHandle* c0 = connectChannel(c->channels()[0]->getHandle());
  QVERIFY(c0);
  QVERIFY(c->channels()[0]->isConnected());
  // Still 3: connecting a channel of a board that is already open must not build that board a
  // second time.
  QCOMPARE(int(m.boards().size()), 3);
  // The capture was set up before the first connect, so this covers all the connections and the
  // open above.
  QVERIFY(!log.contains("[EE]"));
}

void TreeTest::namesTypesAndChildren() {
  Board* a = channelOfRecord(connectDevice(kSerialA))->getBoard();
  Board* b = openBoard(kSerialB);
  Board* c = openBoard(kSerialC);
  QCOMPARE(a->getName(), std::string("QL1100/0"));
  QCOMPARE(a->getType(), int32_t(kTypeBoard));
  QCOMPARE(a->getParent(), static_cast<ModelItem*>(&Model::instance()));
  struct Shape {
    Board* board;
    // Reading the first row: board a has 2 channels, 2 high voltage channels, 4 traces, 1 MonOut,
    // 1 DT spectrum and 1 ROI. The ROI figure is that of channel 0's spectrum alone.
    size_t channels, hv, traces, monOuts, dt, rois;
  } shapes[] = {{a, 2, 2, 4, 1, 1, 1}, {b, 2, 1, 4, 1, 0, 1}, {c, 1, 0, 4, 1, 0, 0}};
  for (const Shape& s : shapes) {
    QCOMPARE(s.board->channels().size(), s.channels);
    QCOMPARE(s.board->hvChannels().size(), s.hv);
    QCOMPARE(s.board->traces().size(), s.traces);
    QCOMPARE(s.board->monOuts().size(), s.monOuts);
    QCOMPARE(s.board->dtSpectra().size(), s.dt);
    QCOMPARE(s.board->channels()[0]->spectrum()->rois().size(), s.rois);
  }
  // Channel 1 is taken rather than channel 0, so that a name or index that wrongly stayed at 0
  // would show.
  Channel* ch = a->channels()[1].get();
  HVChannel* hv = a->hvChannels()[0].get();
  const struct {
    ParametrizedBase* node;
    int32_t type;
    const char* name;
  } rows[] = {
      {ch, kTypeChannel, "CHANNEL 1  (SN 0)"},
      {ch->spectrum(), kTypeSpectrum, "CHANNEL 1  (SN 0) - Spec. 0"},
      {ch->spectrum()->roi(0), kTypeROI, "CHANNEL 1  (SN 0) - Spec. 0 - ROI 0"},
      {ch->mcsSpectrum(), kTypeMCSSpectrum, "CHANNEL 1  (SN 0) - MCS Spec.0"},
      {hv, kTypeHVChannel, "QL1100/0 - HVCh 0"},
      {hv->ranges()[1].get(), kTypeHVRange, "QL1100/0 - HVCh 0 - 1.5 kV 1 mA"},
      {a->traces()[1].get(), kTypeTrace, "QL1100/0 - Trace 1"},
      {a->monOuts()[0].get(), kTypeMonOut, "QL1100/0 - MonOut 0"},
      {a->dtSpectra()[0].get(), kTypeDTSpectrum, "QL1100/0 - DTSpec. 0"},
  };
  // A child's name extends its parent's: the ROI's is the spectrum's name plus " - ROI 0". The
  // comparison is exact, down to the two blanks after "CHANNEL 1" and the missing blank in
  // "Spec.0" of the MCS spectrum. Nodes at any depth in the table must name the same board.
  for (const auto& r : rows) {
    QVERIFY(r.node);
    QCOMPARE(r.node->getType(), r.type);
    QCOMPARE(r.node->getName(), std::string(r.name));
    QCOMPARE(r.node->board(), a);
  }
  QCOMPARE(ch->getIndex(), 1);
  // A range is looked up by its codename, not by the display text "1.5 kV 1 mA", and the active
  // range is another one, so the two calls cannot be confused.
  QCOMPARE(hv->rangeNamed("HVRANGE_1K5V"), hv->ranges()[1].get());
  QCOMPARE(hv->getActiveRange(), hv->ranges()[0].get());
  QCOMPARE(hv->polarity(), std::string("POSITIVE"));
  // This board's spectrum has no ROIs, so index 0 is already out of range and must give null.
  QVERIFY(!c->channels()[0]->spectrum()->roi(0));
  // A codename of another node's kind finds nothing; so do near misses.
  for (const char* code : {DATA_PARAM_LIST_ENABLE, MODEL_PARAM_HVCH_POWER, "PARAM_CH_THRESHOLD ",
                           "param_ch_threshold"})
    QVERIFY2(!a->getParameter(code) && !ch->spectrum()->getParameter(code), code);
  // Model, hardware and data parameters share the one lookup by codename; getType tells which kind
  // came back.
  QVERIFY(ch->getParameter(MODEL_PARAM_CH_CONNECTED));
  QCOMPARE(ch->getParameter(MODEL_PARAM_CH_CONNECTED)->getType(), int32_t(kTypeModelParameter));
  QCOMPARE(ch->getParameter(PARAM_CH_THRESHOLD)->getType(), int32_t(kTypeHardwareParameter));
  QCOMPARE(ch->getParameter(DATA_PARAM_LIST_ENABLE)->getType(), int32_t(kTypeDataParameter));
}

void TreeTest::familiesAddressesAndVersions() {
  const struct {
    uint32_t serial;
    const char* address;
    const char* family;
  } rows[] = {{kSerialA, "172.24.0.2", "Tridel"},
              {kSerialB, "172.25.0.2", "Kelto"},
              {kSerialC, "172.24.1.6", "OstrelOne"}};
  // Ties three things together for each board: the serial number it is opened by, the address it
  // was found at and the family derived from its model name.
  for (const auto& r : rows) {
    Board* b = openBoard(r.serial);
    QCOMPARE(b->address(), std::string(r.address));
    QCOMPARE(b->info().familyName, std::string(r.family));
    QCOMPARE(b->info().serial, r.serial);
  }
  // The adapter reports the one special model name too.
  char model[64] = {0};
  QCOMPARE(GetParam(connectDevice(kSerialB), SARVOK_PARAM_MODEL, model, sizeof model), 0);
  QCOMPARE(QString(model), QString("Kelto"));
  // The model name is searched for within the string, so "xQL1101y" is still TridelOne. When two
  // names occur, QL1100 wins even if it stands second, as "QL1101 QL1100" shows. A name that
  // matches nothing, such as "QL9999", comes back unchanged.
  const struct {
    const char* model;
    const char* family;
  } families[] = {{"QL1100", "Tridel"}, {"xQL1101y", "TridelOne"},
                  {"QL2200", "Ostrel"}, {"QL2201", "OstrelOne"},
                  {"QR8831", "Kelto"},  {"QL1101 QL1100", "Tridel"},
                  {"QL9999", "QL9999"}, {"", ""}};
  for (const auto& f : families) QCOMPARE(Board::familyName(f.model), std::string(f.family));

  // The simulator packs 2019-10-31 as 0x3A1F.
  const BoardInfo& info = openBoard(kSerialA)->info();
  // The fields follow from the hex digits: the low byte 0x1F is day 31, the digit A is month 10,
  // and the leading 3 goes with the year 2019.
  QCOMPARE(info.firstVersion.packedDate, 0x3A1F);
  QCOMPARE(info.firstVersion.year, 2019);
  QCOMPARE(info.firstVersion.month, 10);
  QCOMPARE(info.firstVersion.day, 31);
  QCOMPARE(info.firstVersion.text, std::string("2.1.0 - build 2019-10-31"));
  QCOMPARE(info.serverVersion.text, std::string("3.2.1"));
  // The expected value is 1e-8, that is 10000 scaled by 1e-12. QCOMPARE allows doubles a small
  // relative difference, so rounding in the product does no harm.
  QCOMPARE(info.samplePeriod, 10000 * 1e-12);
  QVERIFY(info.dtSupport && info.configTextSupport && info.extClockParameter);
  const BoardInfo& plain = openBoard(kSerialC)->info();
  QVERIFY(!plain.dtSupport && !plain.configTextSupport && !plain.extClockParameter);
  // With a packed date of 0 the text carries no " - build ..." part, unlike the first version
  // above.
  QCOMPARE(VersionRecord::make(1, 2, 3, 0).text, std::string("1.2.3"));
}

// Works from the library's list towards the model: for each node, whatever parameter the library
// reports must be reachable through getParameter under the same codename and with the same handle.
// A parameter the model failed to pick up therefore shows by name in the failure text.
void TreeTest::everySimulatorParameterIsFoundByItsCodename() {
  int checked = 0;
  for (uint32_t serial : {kSerialA, kSerialB, kSerialC}) {
    Board* b = openBoard(serial);
    for (ParametrizedBase* node : nodesOf(b)) {
      const auto library = libraryParameters(node->getHandle());
      QVERIFY(!library.empty());
      for (const auto& [code, handle] : library) {
        // The cast also rejects a codename that leads to a model or data parameter, since those
        // are not the library's own.
        auto* p = dynamic_cast<HardwareParameter*>(node->getParameter(code));
        QVERIFY2(p, (node->getName() + ": " + code).c_str());
        QCOMPARE(p->getHandle(), handle);
        QCOMPARE(p->getCodename(), code);
        ++checked;
      }
    }
  }
  // A lower bound, so that the test cannot pass merely because the loops found little to check.
  QVERIFY(checked > 300);
}

void TreeTest::closingTheLastChannelFreesTheBoard() {
  Model& m = Model::instance();
  // Taken before any board exists, so that the registry can be compared with it once the board is
  // gone.
  const size_t held = MCALibHandled::registeredCount();
  DeviceHandle* first = connectDevice(kSerialA);
  Board* board = channelOfRecord(first)->getBoard();
  DeviceHandle* second = connectChannel(board->channels()[1]->getHandle());
  QVERIFY(second);
  Channel* ch0 = board->channels()[0].get();
  m.setActiveChannel(ch0);
  // The listener joins after channel 0 was made active, so the change to null is the one event it
  // should count.
  EventCounter root;
  m.addListener(&root, kEventActiveChannel);
  // One of two channels closing keeps the board.
  disconnectRecord(second);
  QCOMPARE(int(m.boards().size()), 1);
  QVERIFY(!board->channels()[1]->isConnected());
  // The last one removes it: the active channel becomes null (event 1), and
  // the board goes once the event loop runs again.
  const VARN_MCA_HANDLE handle = ch0->getHandle();
  disconnectRecord(first);
  QVERIFY(m.boards().empty());
  QVERIFY(!m.activeChannel());
  QCOMPARE(root.count(kEventActiveChannel), 1);
  // The event carries the new active channel, which here is null.
  QCOMPARE(root.heard.back().second, static_cast<ModelItem*>(nullptr));
  // Removal has two stages. The board leaves the model's list at once but waits among the retired
  // ones, where its handles still resolve; settle() then lets it be freed. Code that is still
  // running inside the closing call can thus keep using the board's objects.
  QCOMPARE(int(m.retiredCount()), 1);
  QVERIFY(MCALibHandled::lookup(handle));
  settle();
  QCOMPARE(int(m.retiredCount()), 0);
  QVERIFY(!MCALibHandled::lookup(handle));
  QCOMPARE(MCALibHandled::registeredCount(), held);
  QVERIFY(!m.getDeviceRecord(ch0));
  // The counter lives on the stack while the model is a singleton that outlives it, so it has to
  // be taken off the list before the slot ends.
  m.removeListener(&root);
}

void TreeTest::slotsNeverHandOutAnotherRecord() {
  Model& m = Model::instance();
  Board* a = openBoard(kSerialA);
  Board* b = openBoard(kSerialB);
  std::vector<Channel*> channels{a->channels()[0].get(), a->channels()[1].get(),
                                 b->channels()[0].get(), b->channels()[1].get()};
  std::vector<DeviceHandle*> records;
  for (Channel* c : channels) records.push_back(connectChannel(c->getHandle()));
  // Slots are filled in the order of connection: the i-th record sits in slot i across both
  // boards.
  for (int i = 0; i < 4; ++i) QCOMPARE(m.connectionSlot(i), records[size_t(i)]);
  // A fifth connection finds every slot taken: it holds none, and slot 0
  // keeps its record.
  LogCapture log(1);
  Board* c = openBoard(kSerialC);
  DeviceHandle* fifth = connectChannel(c->channels()[0]->getHandle());
  // Running out of slots does not fail the connection: the caller gets a record and the channel
  // counts as connected, but the model has no record for it and reports slot -1.
  QVERIFY(fifth);
  QVERIFY(c->channels()[0]->isConnected());
  QCOMPARE(m.connectionSlot(0), records[0]);
  QVERIFY(!m.getDeviceRecord(c->channels()[0].get()));
  QCOMPARE(m.getDeviceRecordSlot(c->channels()[0].get()), -1);
  QVERIFY(log.contains("no free connection slot"));
  // A channel that holds no slot gets no record, never slot 0's.
  disconnectRecord(records[2]);
  QVERIFY(!m.getDeviceRecord(channels[2]));
  QVERIFY(!m.connectionSlot(2));
  // Freeing slot 2 leaves a gap; the channel in slot 3 keeps its place and is not moved down.
  QCOMPARE(m.getDeviceRecord(channels[3]), records[3]);
  QVERIFY(!m.getDeviceRecord(nullptr));
  QCOMPARE(Model::deviceRecordHandle(nullptr), VARN_MCA_HANDLE(0));
}

// A record's ownerData starts at 0 and becomes a positive id the first time getDeviceRecordState
// is asked for it. The model keeps the companion and finds it again through that id.
void TreeTest::companionStateIsAnIdInWord2() {
  Model& m = Model::instance();
  DeviceHandle* d = connectDevice(kSerialA);
  QCOMPARE(d->ownerData, 0);
  DeviceRecordState* s = m.getDeviceRecordState(d);
  QVERIFY(s);
  QCOMPARE(s->record, d);
  QVERIFY(s->words[0] == 0 && s->words[1] == 0 && s->words[2] == 0);
  QVERIFY(d->ownerData > 0);
  s->words[1] = 7;
  // The same object must come back, with what was written to it, not a fresh one with zeroed
  // words.
  QCOMPARE(m.getDeviceRecordState(d), s);
  QCOMPARE(m.getDeviceRecordState(d)->words[1], 7);
  // An id that is not this record's gives it a companion of its own.
  DeviceHandle other = *d;
  DeviceRecordState* t = m.getDeviceRecordState(&other);
  QVERIFY(t != s);
  QCOMPARE(t->record, &other);
  QVERIFY(!m.getDeviceRecordState(nullptr));
}

void TreeTest::activeChannelEvents() {
  Model& m = Model::instance();
  Board* a = openBoard(kSerialA);
  EventCounter first, twice, parameterOnly;
  m.addListener(&first);
  m.addListener(&twice, kEventActiveChannel);
  m.addListener(&twice, kEventParameterChanged);  // keeps its first mask
  m.addListener(&parameterOnly, kEventParameterChanged);
  Channel* c0 = a->channels()[0].get();
  Channel* c1 = a->channels()[1].get();
  // Five calls make three changes: to c0, to c1 and to null. The repeated c0 and the repeated null
  // raise nothing, hence the count of 3, of which one names c0.
  m.setActiveChannel(c0);
  m.setActiveChannel(c0);
  m.setActiveChannel(c1);
  m.setActiveChannel(nullptr);
  m.setActiveChannel(nullptr);
  QCOMPARE(first.count(kEventActiveChannel), 3);
  QCOMPARE(first.count(kEventActiveChannel, c0), 1);
  QCOMPARE(twice.count(kEventActiveChannel), 3);
  QCOMPARE(parameterOnly.count(kEventActiveChannel), 0);
  // A parameter's change travels up to the listeners of the root. The listener called twice stays
  // silent here, because its second registration did not widen its mask.
  c0->getParameter(PARAM_CH_THRESHOLD)->setValue(200.0);
  QCOMPARE(twice.count(kEventParameterChanged), 0);
  QCOMPARE(parameterOnly.count(kEventParameterChanged), 1);
  m.removeListener(&first);
  m.removeListener(&twice);
  m.removeListener(&parameterOnly);
  m.removeListener(&parameterOnly);  // absent: nothing happens
}

// The model learns of a start or stop by polling the status. Many polls that see the same state
// must raise one event, or listeners would be flooded.
void TreeTest::acquisitionPollsFlipTheStateOnce() {
  DeviceHandle* d = connectDevice(kSerialA);
  Channel* ch = channelOfRecord(d);
  ModelParameter* acquiring = ch->getParameter(MODEL_PARAM_CH_ACQUISITION_STARTED);
  EventCounter heard;
  acquiring->addListener(&heard);
  // The start is sent directly to the library, so the model does not know of it until the first
  // GetAcquisitionStatus.
  QCOMPARE(VARN_MCA_SendCommand(ch->getHandle(), VARN_MCA_CMD_START, 0, 0), 0);
  int status = 0;
  for (int i = 0; i < 10; ++i) {
    QCOMPARE(GetAcquisitionStatus(d, &status), 0);
    QCOMPARE(status, 1);
  }
  QCOMPARE(heard.count(kEventParameterChanged), 1);
  QCOMPARE(acquiring->currentValue().codename, std::string(MODEL_VALUE_TRUE));
  QCOMPARE(StopAcquisition(d), 0);
  for (int i = 0; i < 10; ++i) GetAcquisitionStatus(d, &status);
  // The count runs on from before: one event for the start and one for the stop.
  QCOMPARE(heard.count(kEventParameterChanged), 2);
  QCOMPARE(acquiring->currentValue().codename, std::string(MODEL_VALUE_FALSE));
  acquiring->removeListener(&heard);
}

void TreeTest::registryKeepsEachHoldersOwnEntry() {
  Board* a = openBoard(kSerialA);
  const VARN_MCA_HANDLE h = a->channels()[0]->getHandle();
  QVERIFY(!MCALibHandled::lookup(0));
  QCOMPARE(MCALibHandled::lookup(h), static_cast<MCALibHandled*>(a->channels()[0].get()));
  {
    // A newer holder of the same handle takes the entry; when it goes, the
    // older one has its entry back, and an older holder going leaves the
    // newer one's alone.
    auto newer = std::make_unique<MCALibHandled>(h);
    QCOMPARE(MCALibHandled::lookup(h), newer.get());
    auto newest = std::make_unique<MCALibHandled>(h);
    // The middle holder goes first while the newest has the entry, so its destructor must not
    // remove an entry that is no longer its own. When newest goes at the end of the block, the
    // entry falls back to the channel, not to the destroyed one.
    newer.reset();
    QCOMPARE(MCALibHandled::lookup(h), newest.get());
  }
  QCOMPARE(MCALibHandled::lookup(h), static_cast<MCALibHandled*>(a->channels()[0].get()));
  try {
    MCALibHandled bad(0x7fffff00);
    QFAIL("no exception");
  } catch (const VARNMCAException& e) {
    QCOMPARE(e.message(), std::string("Cannot get handler type."));
    QCOMPARE(e.code(), int32_t(VARN_MCA_ERR_INVALID_HANDLE));
  }
  // The constructor threw, so no destructor will run to tidy up; the failed object must not have
  // left itself in the registry.
  QVERIFY(!MCALibHandled::lookup(0x7fffff00));
}

void TreeTest::lostLinkGivesTheLibrarysCode() {
  Board* a = openBoard(kSerialA);
  Channel* ch = a->channels()[0].get();
  // Two codes are tried so that a fixed code in some wrapper would be noticed: what the library
  // returned has to arrive in the exception unchanged.
  for (int32_t code : {VARN_MCA_ERR_COMMUNICATION, VARN_MCA_ERR_TIMEOUT}) {
    QCOMPARE(VARN_SIM_SetLinkLost(kSerialA, code), 0);
    // One call for each path to the device: hardware and data parameters, spectrum commands and
    // data, the ROI, the run state, the configuration text, and opening a board the model already
    // holds.
    const std::vector<std::function<void()>> calls = {
        [&] { ch->getParameter(PARAM_CH_THRESHOLD)->getValue(); },
        [&] { ch->getParameter(PARAM_CH_THRESHOLD)->setValue(10.0); },
        [&] { ch->getParameter(DATA_PARAM_LIST_ENABLE)->getValue(); },
        [&] { ch->spectrum()->clear(); },
        [&] { ch->HandleAcqRunStatus(TRUE); },
        [&] { ch->spectrum()->info().getLiveTime(); },
        [&] { ch->spectrum()->roi(0)->getCounts(); },
        [&] { a->readConfigFile(); },
        [&] { openBoard(kSerialA); },
    };
    for (size_t i = 0; i < calls.size(); ++i) {
      try {
        calls[i]();
        // QFAIL returns from the slot instead of raising a VARNMCAException, so the handler below
        // does not swallow it.
        QFAIL(qPrintable(QString("call %1 did not throw").arg(i)));
      } catch (const VARNMCAException& e) {
        QCOMPARE(e.code(), code);
      }
    }
    // These two report a lost link through their result, false and an empty string, instead of
    // throwing.
    QVERIFY(!a->checkConnection());
    QCOMPARE(a->readDeviceDateTime(), std::string());
  }
  QCOMPARE(VARN_SIM_SetLinkLost(kSerialA, 0), 0);
  // Code 0 restores the link, and the existing board works again without being rebuilt. The failed
  // open in the list above has neither added a board nor removed this one.
  QVERIFY(a->checkConnection());
  QCOMPARE(int(Model::instance().boards().size()), 1);
}

// A failure injected at the k-th library call of building a board, for
// every k: the build either gets over it (a call whose failure only
// narrows what the board offers) or throws with the library's code (or -1
// where a handle lookup came back empty), and leaves no registry entry.
void TreeTest::aFailureAtAnyCallOfConstructionLeavesNothing() {
  // A board of every kind of node, with one channel so that the round stays short.
  VARN_SIM_DeviceConfig config;
  VARN_SIM_DefaultDeviceConfig(&config);
  config.serial = 7;
  config.channels = 1;
  config.hvChannels = 1;
  QCOMPARE(VARN_SIM_AddDevice(&config), 0);
  const size_t held = MCALibHandled::registeredCount();
  // A first build without failures measures how many library calls one build makes; that number
  // bounds the loop below.
  const int64_t before = VARN_SIM_CallCount(VARN_SIM_OP_ANY);
  Board* built = openBoard(7);
  const int64_t calls = VARN_SIM_CallCount(VARN_SIM_OP_ANY) - before;
  QVERIFY(calls > 400);
  resetModel();
  int thrown = 0;
  for (int64_t k = 0; k < calls; ++k) {
    // k is the number of calls to let through first and the final 1 is the number of failures:
    // with k = 2, two calls succeed, the third fails and the rest work again.
    VARN_SIM_InjectFailure(VARN_SIM_OP_ANY, -1, VARN_MCA_ERR_COMMUNICATION, int32_t(k), 1);
    try {
      built = openBoard(7);
      VARN_SIM_ClearFailures();
      QVERIFY(built);
    } catch (const VARNMCAException& e) {
      ++thrown;
      QVERIFY2(e.code() == VARN_MCA_ERR_COMMUNICATION || e.code() == -1 ||
                   e.code() == VARN_MCA_ERR_INVALID_HANDLE,
               qPrintable(
                   QString("call %1: %2 [ERR %3]").arg(k).arg(e.message().c_str()).arg(e.code())));
      QVERIFY(Model::instance().boards().empty());
      QCOMPARE(MCALibHandled::registeredCount(), held);
    }
    // Cleared before the reset, so that a failure not yet used up cannot strike the library calls
    // made while the model is torn down.
    VARN_SIM_ClearFailures();
    resetModel();
  }
  // Most failures have to surface as exceptions; otherwise the build would be swallowing errors
  // and the checks in the handler would hardly run.
  QVERIFY(thrown > calls / 2);
  // The board the open call opened was closed again: it opens afresh.
  buildNetwork();
  // The open itself succeeds here and the read of the board information right after it fails. The
  // library must then list no open board, or the device would stay held.
  VARN_SIM_InjectFailure(VARN_SIM_OP_GETDATA, VARN_MCA_DATA_BOARDINFO, VARN_MCA_ERR_COMMUNICATION,
                         0, 1);
  QVERIFY_EXCEPTION_THROWN(openBoard(kSerialA), VARNMCAException);
  QCOMPARE(VARN_MCA_GetChildHandle(0, VARN_MCA_KIND_BOARD, 0), VARN_MCA_HANDLE(0));
}

void TreeTest::boardOperations() {
  Board* a = openBoard(kSerialA);
  Board* c = openBoard(kSerialC);
  // Configuration text: read whole; a board without it refuses with -17
  // and never asks the library.
  const std::string text = a->readConfigFile();
  QVERIFY(text.size() > 100);
  // The size check above must come first: with fewer than five characters the unsigned subtraction
  // would wrap and substr would throw.
  QCOMPARE(text.substr(text.size() - 5), std::string("$END\n"));
  QCOMPARE(a->writeConfigFile(text), 0);
  try {
    // The text is properly ended, but "x" is no number for the threshold, so the refusal comes
    // from the library as -13.
    a->writeConfigFile("CH0:PARAM_CH_THRESHOLD=x\n$END\n");
    QFAIL("no exception");
  } catch (const VARNMCAException& e) {
    QCOMPARE(e.code(), int32_t(VARN_MCA_ERR_BAD_FORMAT));
    QCOMPARE(e.message(),
             std::string("error uploading new configuration: VARNMCA error code [ERR -13]"));
  }
  const int64_t commands = VARN_SIM_CallCount(VARN_SIM_OP_COMMAND);
  for (int i = 0; i < 2; ++i) {
    try {
      // Both branches are cast to void because the two calls return different types, which the
      // conditional operator would not accept.
      i == 0 ? (void)c->readConfigFile() : (void)c->writeConfigFile("x");
      QFAIL("no exception");
    } catch (const VARNMCAException& e) {
      QCOMPARE(e.code(), -17);
      QCOMPARE(e.message(), std::string("Board does not support config command."));
    }
  }
  // Command count unchanged: the refusal was decided from the board's own information.
  QCOMPARE(VARN_SIM_CallCount(VARN_SIM_OP_COMMAND), commands);
  // Start and stop of the whole board; asking for what already is sends nothing.
  QVERIFY(a->HandleAcqRunStatus(TRUE));
  QCOMPARE(raw(a->getHandle(), PARAM_ACQRUNNING), 1.0);
  const int64_t sent = VARN_SIM_CallCount(VARN_SIM_OP_COMMAND);
  QVERIFY(!a->HandleAcqRunStatus(TRUE));
  QCOMPARE(VARN_SIM_CallCount(VARN_SIM_OP_COMMAND), sent);
  QVERIFY(a->HandleAcqRunStatus(FALSE));
  QCOMPARE(raw(a->getHandle(), PARAM_ACQRUNNING), 0.0);
  // The device clock is set one second ahead of local time.
  a->setDeviceDateTime();
  const QDateTime device =
      QDateTime::fromString(QString::fromStdString(a->readDeviceDateTime()), Qt::ISODate);
  const qint64 ahead = QDateTime::currentDateTime().secsTo(device);
  // The reading is made a moment after the setting, so the lead of one second may already have
  // shrunk to 0 whole seconds. A negative value would mean the clock lags.
  QVERIFY2(ahead >= 0 && ahead <= 1, qPrintable(QString::number(ahead)));
  QCOMPARE(getConfigFileFormat(a), 0);
  LogCapture log(1);
  // Both calls give 0, so the log is what tells them apart: the board has the parameter, while the
  // channel lacks it and falls back to 0. The capture starts after the board's call for that
  // reason.
  QCOMPARE(getConfigFileFormat(a->channels()[0].get()), 0);
  QVERIFY(log.contains("Active Channel doesn't have a parameter named PARAM_CONFIG_FILE_FORMAT"));
}

void TreeTest::channelOperations() {
  Board* a = openBoard(kSerialA);
  Board* b = openBoard(kSerialB);
  Board* c = openBoard(kSerialC);
  Channel* ch = a->channels()[0].get();
  // Start modes: SYNC only on the board with the external clock.
  const struct {
    Board* board;
    std::vector<const char*> codes;
  } modes[] = {{a,
                {MODEL_VALUE_SW_INDEPENDENT, MODEL_VALUE_SW_SYNCHRO, MODEL_VALUE_SYNC,
                 MODEL_VALUE_EXT_ONLEVEL, MODEL_VALUE_EXT_ASTRIGGER}},
               {b,
                {MODEL_VALUE_SW_INDEPENDENT, MODEL_VALUE_SW_SYNCHRO, MODEL_VALUE_EXT_ONLEVEL,
                 MODEL_VALUE_EXT_ASTRIGGER}}};
  for (const auto& m : modes) {
    const auto& entries =
        m.board->channels()[0]->getParameter(MODEL_PARAM_CH_STARTMODE)->getValues();
    QCOMPARE(entries.size(), m.codes.size());
    for (size_t i = 0; i < entries.size(); ++i) {
      QCOMPARE(entries[i]->codename, std::string(m.codes[i]));
      // The numbers are positions in this board's list, without gaps. MODEL_VALUE_EXT_ONLEVEL is
      // therefore 3 on board a but 2 on board b, which has no SYNC entry; code must go by
      // codename, not by number.
      QCOMPARE(entries[i]->number, double(i));
    }
  }
  QCOMPARE(ch->realTimeStopKind(), 0);
  QCOMPARE(b->channels()[0]->realTimeStopKind(), 1);
  // The capability flag and the data parameters go together: where the flag is false, the
  // parameters do not exist.
  QVERIFY(ch->hasListKeepFlags() && ch->getParameter(DATA_PARAM_LIST_KEEP_SAT));
  Channel* single = c->channels()[0].get();
  QVERIFY(!single->hasListKeepFlags() && !single->getParameter(DATA_PARAM_LIST_KEEP_SKIM));
  QVERIFY(ch->hasCoincidence() && !single->hasCoincidence());
  QVERIFY(ch->hasSampleChanger() && ch->hasWaveforms() && ch->hasFrontPanelGates() &&
          ch->hasBaselineCorrection());
  // Autosets: one at a time.
  QCOMPARE(ch->getRunningAutoset(), int32_t(kAutosetNone));
  LogCapture log(1);
  // Stopping when nothing runs is a warning, not an exception.
  ch->stopAutoset();
  QVERIFY(log.contains("[WW] Autoset is not running, cannot stop it."));
  ch->startAutoset(kAutosetDCOffset);
  QCOMPARE(raw(ch->getHandle(), PARAM_AUTOSET_DCO_RUNNING), 1.0);
  const int64_t commands = VARN_SIM_CallCount(VARN_SIM_OP_COMMAND);
  // While one autoset runs, both ways of starting another are refused before any command goes out,
  // as the unchanged count shows.
  QVERIFY_EXCEPTION_THROWN(ch->startAutoset(kAutosetThreshold), VARNMCAException);
  QVERIFY_EXCEPTION_THROWN(ch->startAutosetAll(), VARNMCAException);
  QCOMPARE(VARN_SIM_CallCount(VARN_SIM_OP_COMMAND), commands);
  try {
    // The DC offset autoset is still running here, yet the message is about the number 4: the kind
    // is checked before the running state.
    ch->startAutoset(4);
    QFAIL("no exception");
  } catch (const VARNMCAException& e) {
    QCOMPARE(e.message(), std::string("Invalid autoset parameter 4 provided."));
  }
  ch->stopAutoset();
  QCOMPARE(raw(ch->getHandle(), PARAM_AUTOSET_DCO_STOPPED), 1.0);
  ch->startAutosetAll();
  QCOMPARE(raw(ch->getHandle(), PARAM_AUTOSET_TAU_RUNNING), 1.0);
  ch->stopAutosetAll();
  QCOMPARE(ch->getRunningAutoset(), int32_t(kAutosetNone));
  // Start and stop of one channel.
  QVERIFY(ch->HandleAcqRunStatus(TRUE));
  QVERIFY(!ch->HandleAcqRunStatus(TRUE));
  // Starting channel 0 alone must leave its neighbour at rest.
  QCOMPARE(raw(a->channels()[1]->getHandle(), PARAM_CH_ACQ_RUN), 0.0);
  QVERIFY(ch->HandleAcqRunStatus(FALSE));
  // The mode is a double cut towards zero, so 1.9 counts as 1 and -0.5 as 0. Not-a-number is taken
  // as 0, and 1e30, which no int can hold, must end as "Unknown".
  const struct {
    double mode;
    const char* text;
  } saves[] = {{0, "File ASCII"},    {1.9, "File binary"},         {2, "Memory"},    {3, "Unknown"},
               {-0.5, "File ASCII"}, {std::nan(""), "File ASCII"}, {1e30, "Unknown"}};
  for (const auto& s : saves) QCOMPARE(listSaveModeText(s.mode), std::string(s.text));
}

// On connect the device clock is set when it differs from the computer's,
// and left alone while the board acquires or when it cannot be read.
void TreeTest::connectChecksTheDeviceClock() {
  Board* a = openBoard(kSerialA);
  // Sends the clock command past the model, so that the device can be given a time the model did
  // not set.
  auto setClock = [a](const char* text) {
    QCOMPARE(VARN_MCA_SendCommand(a->getHandle(), VARN_MCA_CMD_CLOCK, 1, 0, text), 0);
  };
  const std::string updating = "Updating device internal clock datetime";
  {
    setClock("2001-01-01T00:00:00");
    LogCapture log(2);
    QVERIFY(connectChannel(a->channels()[0]->getHandle()));
    QVERIFY(log.contains(updating));
    QVERIFY(a->readDeviceDateTime().substr(0, 4) != "2001");
  }
  {
    setClock("2001-01-01T00:00:00");
    // With the board acquiring, the connection must leave the wrong time alone, so the year is
    // still 2001 afterwards. Channel 1 is used because channel 0 is connected already.
    QVERIFY(a->HandleAcqRunStatus(TRUE));
    LogCapture log(2);
    QVERIFY(connectChannel(a->channels()[1]->getHandle()));
    QVERIFY(!log.contains(updating));
    QCOMPARE(a->readDeviceDateTime().substr(0, 4), std::string("2001"));
    QVERIFY(a->HandleAcqRunStatus(FALSE));
  }
  {
    Board* b = openBoard(kSerialB);
    LogCapture log(2);
    // Injected after the board is built, so that the one failure meets the clock reading during
    // the connect. The connection still succeeds; the timeout appears in the log as -8 and the
    // clock is not set.
    VARN_SIM_InjectFailure(VARN_SIM_OP_COMMAND, VARN_MCA_CMD_CLOCK, VARN_MCA_ERR_TIMEOUT, 0, 1);
    QVERIFY(connectChannel(b->channels()[0]->getHandle()));
    QVERIFY(!log.contains(updating));
    QVERIFY(log.contains("error, device datetime could not be read: VARNMCA error code [ERR -8]"));
  }
}

// Supplies main and runs the slots. The .moc include that follows is needed because a Q_OBJECT
// class defined in a source file gets its meta-object code from there.
QTEST_MAIN(TreeTest)
#include "test_tree.moc"
