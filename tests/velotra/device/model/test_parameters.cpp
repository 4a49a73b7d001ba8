// Parameters read and written through the model, each write checked
// against the raw value the library holds afterwards; the program's own
// ranges and lists; units; the display formatters; the HV channel's power;
// the spectrum's ROIs; and the events a set raises.
#include <QtTest>
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

#include "Board.h"
#include "Channel.h"
#include "Codenames.h"
#include "DeviceException.h"
#include "HVChannel.h"
#include "Model.h"
#include "Parameters.h"
#include "Spectra.h"
#include "Units.h"
#include "support_model.h"

using namespace VARN;
using namespace modeltest;

namespace {

// The message and code of what f throws; code 1 when it throws nothing.
std::pair<std::string, int32_t> thrown(const std::function<void()>& f) {
  // Only VARNMCAException is turned into a pair. Another exception type passes through to the
  // test.
  try {
    f();
  } catch (const VARNMCAException& e) {
    return {e.message(), e.code()};
  }
  return {std::string(), 1};
}

// Asks the library directly, past the model, so a flag write can be checked without trusting the
// code that made it. The return code is dropped, and mask starts at 0 so that it is not read
// uninitialised.
uint32_t rawListMask(VARN_MCA_HANDLE channel) {
  uint32_t mask = 0;
  VARN_MCA_GetData(channel, VARN_MCA_DATA_LISTS, 8, &mask);
  return mask;
}

}  // namespace

class ParametersTest : public QObject {
  Q_OBJECT
 private slots:
  void init() {
    buildNetwork();
    a = openBoard(kSerialA);
    ch = a->channels()[0].get();
  }
  void cleanup() { resetModel(); }

  void programRangesQuantiseAndRefuse();
  void programListsAndTexts();
  void hardwareWritesReachTheDevice();
  void dataFieldsReachTheDevice();
  void unitsConvertExactly();
  void formattersOfBinsStatusAndProbes();
  void hvPowerFollowsTheDevice();
  void roiRebuildReportsARefusedCount();
  void eventsReachEveryLevelOncePerSet();

 private:
  // Both pointers are borrowed from the model. init() sets them anew for each test, and they must
  // not be used once cleanup() has reset the model.
  Board* a = nullptr;
  Channel* ch = nullptr;
};

void ParametersTest::programRangesQuantiseAndRefuse() {
  ModelParameter* autosave =
      ch->getParameter(MODEL_PARAM_LIST_AUTOSAVE_PERIOD_LOCAL);              // 1 to 86400, step 0.1
  ModelParameter* size = ch->getParameter(MODEL_PARAM_CH_MAX_FILE_SIZE_MB);  // 0 to 1000, step 1
  // Belongs to no node. Its range reaches 1e7 so that a value can have more than six digits.
  ModelParameter wide(nullptr, 0, "TEST_WIDE", units::adimensional(), 0, 1e7, 1, "wide");
  QCOMPARE(autosave->currentValue().number, 1.0);  // built at its minimum
  const struct {
    ModelParameter* p;
    double in, number;
    const char* text;
  } rows[] = {
      {size, 12.7, 12, "12"},
      {size, -3, 0, "0"},
      {size, 5000, 1000, "1000"},
      {autosave, 2.57, 2.5, "2.5"},
      {autosave, 0, 1, "1"},
      {autosave, 1e9, 86400, "86400"},
      {&wide, 1234567, 1234567, "1.23457e+06"},
  };
  // A number is brought into the range and then cut down to the step, not rounded: 12.7 becomes 12
  // and 2.57 becomes 2.5. The text has six significant digits, so 1234567 reads as 1.23457e+06
  // while the number itself stays exact.
  for (const auto& r : rows) {
    r.p->setValue(r.in);
    QCOMPARE(r.p->currentValue().number, r.number);
    QCOMPARE(r.p->currentValue().codename, std::string(r.text));
    QCOMPARE(r.p->currentValue().label, std::string(r.text));
  }
  // The leading number is taken and the rest dropped. The "us" is not converted: this range is in
  // seconds and still ends up at 12.5.
  autosave->setValue(std::string("12.5 us"));
  QCOMPARE(autosave->currentValue().number, 12.5);
  // Refusals leave the value as it was.
  EventCounter heard;
  // Added after the accepted writes, so the counter would hear nothing but an event from a refused
  // one.
  autosave->addListener(&heard);
  QCOMPARE(thrown([&] { autosave->setValue(std::string("fast")); }),
           std::make_pair(std::string("Invalid value codename 'fast' for range parameter."), -1));
  // NaN is refused instead of being moved to a bound. It compares false with both limits, so plain
  // bound checks would not stop it.
  QCOMPARE(thrown([&] { autosave->setValue(std::nan("")); }).second, -1);
  QCOMPARE(thrown([&] { autosave->setValue(std::numeric_limits<double>::quiet_NaN()); }).second,
           -1);
  QCOMPARE(autosave->currentValue().number, 12.5);
  QCOMPARE(heard.count(kEventParameterChanged), 0);
  autosave->removeListener(&heard);
  // Bounds are allowed, just outside them not; the step plays no part.
  QVERIFY(autosave->isValueAllowed(1) && autosave->isValueAllowed(86400) &&
          autosave->isValueAllowed(3.33));
  QVERIFY(!autosave->isValueAllowed(0.999999) && !autosave->isValueAllowed(86400.0001));
  QVERIFY(!autosave->isValueAllowed(std::nan("")));
  // Seconds to microseconds multiplies every number by 10^6; a range of no
  // unit cannot take one.
  autosave->setPreferredUnit(units::microseconds());
  QCOMPARE(autosave->getMinimum(), 1e6);
  QCOMPARE(autosave->getMaximum(), 86400e6);
  QCOMPARE(autosave->getIncrement(), 1e5);
  QCOMPARE(autosave->currentValue().number, 12.5e6);
  // The refused unit must leave the range untouched, hence the check that the maximum is still
  // 1000.
  QCOMPARE(thrown([&] { size->setPreferredUnit(units::microseconds()); }),
           std::make_pair(std::string("preferred and actual dimension must match."), -1));
  QCOMPARE(size->getMaximum(), 1000.0);
}

void ParametersTest::programListsAndTexts() {
  ModelParameter* mode = ch->getParameter(MODEL_PARAM_CH_MCA_MODE);
  QCOMPARE(mode->currentValue().codename, std::string(MODEL_VALUE_PHA));
  mode->setValue(1.0);
  QCOMPARE(mode->currentValue().codename, std::string(MODEL_VALUE_MCS));
  QCOMPARE(mode->currentValue().label, std::string("Mode MCS"));
  // A list refuses a number that none of its entries has, where a range would move it to the
  // nearest bound.
  QCOMPARE(thrown([&] { mode->setValue(2.0); }),
           std::make_pair(std::string("value 2.000 not supported."), -1));
  QCOMPARE(thrown([&] { mode->setValue(std::string(TRUE)); }),
           std::make_pair(std::string("value 'TRUE' not supported."), -1));
  mode->setValue(std::string(MODEL_VALUE_PHA));
  QCOMPARE(mode->currentValue().number, 0.0);
  // Codenames are matched exactly, so one trailing space is enough to be refused.
  QVERIFY(mode->isCodenameAllowed(MODEL_VALUE_MCS) && !mode->isCodenameAllowed("MODEL_VALUE_MCS "));
  // Equal numbers: the first entry of that number is chosen.
  ModelParameter twins(nullptr, 0, "TEST_TWINS", units::adimensional(),
                       makeEntries({{0, "ZERO", "zero"}, {1, "ONE", "one"}, {1, "UNO", "uno"}}),
                       "twins");
  twins.setValue(1.0);
  QCOMPARE(twins.currentValue().codename, std::string("ONE"));
  // Equality looks at the number and the codename and ignores the label. A NaN number makes a
  // value unequal even to its twin, as usual in floating point.
  QVERIFY(ParameterValue(1, "ONE", "a") == ParameterValue(1, "ONE", "b"));
  QVERIFY(!(ParameterValue(std::nan(""), "N", "") == ParameterValue(std::nan(""), "N", "")));
  // A free text takes any text and no number.
  ModelParameter* name = ch->getParameter(MODEL_PARAM_LIST_SAVE_FILENAME_LOCAL);
  name->setValue(std::string("run %s%n 1"));
  QCOMPARE(name->currentValue().label, std::string("run %s%n 1"));
  QCOMPARE(
      thrown([&] { name->setValue(3.0); }),
      std::make_pair(
          std::string("value type mask of parameter 'MODEL_PARAM_LIST_SAVE_FILENAME_LOCAL' doesn't "
                      "include number."),
          -1));
}

void ParametersTest::hardwareWritesReachTheDevice() {
  Spectrum* spec = ch->spectrum();
  const VARN_MCA_HANDLE c = ch->getHandle();
  // Rise time: ns on the device, us in the program.
  ModelParameter* trise = ch->getParameter(PARAM_CH_TRAP_TRISE);
  QCOMPARE(trise->getMinimum(), 0.0);
  QCOMPARE(trise->getMaximum(), 20.0);  // 20000 ns
  QCOMPARE(trise->getIncrement(), 0.008);
  QCOMPARE(trise->numberUnit(), units::microseconds());
  // Fine gain: the step is 0.001 whatever the device reports (1/4096 here).
  ModelParameter* fine = ch->getParameter(PARAM_CH_ENERGY_FINE_GAIN);
  // The program's step describes the range but does not quantise writes to the device. Below,
  // 1.2345 is sent as it is: 0.2345 * 4096 = 960.512, which the register rounds to 961. Cut to
  // 1.234 first, it would have ended at 958.
  QCOMPARE(fine->getIncrement(), 0.001);
  double deviceStep = 0;
  VARN_MCA_GetData(rawParam(c, PARAM_CH_ENERGY_FINE_GAIN), VARN_MCA_DATA_PARAMINFO, 0x200,
                   &deviceStep);
  QCOMPARE(deviceStep, 1.0 / 4096);
  struct Row {
    ParametrizedBase* node;
    const char* code;
    double value;   // written, in the program's unit
    double device;  // what the library holds afterwards
    double shown;   // read back, in the program's unit
  };
  const Row rows[] = {
      {ch, PARAM_CH_TRAP_TRISE, 2.5, 2500, 2.5},
      {ch, PARAM_CH_ENERGY_FINE_GAIN, 1.5, 1.5, 1.5},
      {ch, PARAM_CH_ENERGY_FINE_GAIN, 1.2345, 1.0 + 961.0 / 4096,
       1.0 + 961.0 / 4096},                                           // the register rounds
      {ch, PARAM_CH_STOP_MODE_LIVETIME, 2, 2e9, 2},                   // s shown, ns on the device
      {ch->mcsSpectrum(), PARAM_MCS_DWELL_TIME, 0.25, 250000, 0.25},  // s shown, us on the device
      {ch, PARAM_CH_THRESHOLD, 321, 321, 321},
      {spec, PARAM_ENERGY_SPECTRUM_NBINS, 16384, 16384, 16384},
  };
  // The parameters live on different nodes, so each row brings its own. The raw value is read from
  // that same node's handle, which catches a write that went to the wrong place as well as a wrong
  // unit factor.
  for (const Row& r : rows) {
    ModelParameter* p = r.node->getParameter(r.code);
    p->setValue(r.value);
    QCOMPARE(raw(r.node->getHandle(), r.code), r.device);
    QCOMPARE(p->currentValue().number, r.shown);
  }
  // By codename: the device's own names.
  ModelParameter* polarity = ch->getParameter(PARAM_CH_POLARITY);
  polarity->setValue(std::string(POLARITY_NEGATIVE));
  QCOMPARE(raw(c, PARAM_CH_POLARITY), 1.0);
  QCOMPARE(polarity->currentValue().label, std::string("Negative"));
  // A refused write keeps the value and raises nothing.
  EventCounter heard;
  // Listening at the root covers all the parameters written below, since their events climb up to
  // it.
  Model::instance().addListener(&heard);
  ModelParameter* thr = ch->getParameter(PARAM_CH_THRESHOLD);
  // Unlike the program's own ranges, a hardware parameter does not bring 1e9 down to its maximum.
  // The value goes out, and the device's refusal comes back as the exception's code.
  QCOMPARE(thrown([&] { thr->setValue(1e9); }),
           std::make_pair(std::string("Cannot set value of parameter PARAM_CH_THRESHOLD"),
                          int32_t(VARN_MCA_ERR_OUT_OF_RANGE)));
  QCOMPARE(thrown([&] { polarity->setValue(std::string("TRUE")); }),
           std::make_pair(std::string("Cannot set value TRUE of parameter PARAM_CH_POLARITY"),
                          int32_t(VARN_MCA_ERR_OUT_OF_RANGE)));
  QCOMPARE(thrown([&] { thr->setValue(std::nan("")); }).second, int32_t(VARN_MCA_ERR_OUT_OF_RANGE));
  // 321 was left by the last threshold row of the table above, so this check depends on that loop
  // having run.
  QCOMPARE(thr->currentValue().number, 321.0);
  QCOMPARE(raw(c, PARAM_CH_THRESHOLD), 321.0);
  QCOMPARE(heard.count(kEventParameterChanged), 0);
  // The model outlives this local counter, so the counter has to be taken off before the test
  // returns.
  Model::instance().removeListener(&heard);
  // Flags from the device: the read-only count rate is readable, not writeable.
  ModelParameter* icr = ch->getParameter("PARAM_CH_ICR_COUNTS");
  QVERIFY(icr->isReadable() && !icr->isWriteable() && icr->isSettableWhileAcquiring());
  QVERIFY(!spec->getParameter(PARAM_ENERGY_SPECTRUM_NBINS)->isSettableWhileAcquiring());
  // A device unit the codename's preferred unit cannot take fails the read.
  auto* h = dynamic_cast<HardwareParameter*>(thr);
  QVERIFY(h);
  QCOMPARE(thrown([&] { h->setPreferredUnit(units::seconds()); }),
           std::make_pair(std::string("preferred and actual dimension must match."), -1));
}

void ParametersTest::dataFieldsReachTheDevice() {
  const VARN_MCA_HANDLE c = ch->getHandle();
  // A flag of the list data mask: bit 2 on a field holding 5.
  QCOMPARE(VARN_MCA_SetData(c, VARN_MCA_DATA_LISTS, 8, uint32_t(5)), 0);
  ModelParameter* saveE = ch->getParameter(DATA_PARAM_LIST_SAVE_E);
  QCOMPARE(saveE->getValue().codename, std::string(MODEL_VALUE_FALSE));
  QCOMPARE(ch->getParameter(DATA_PARAM_LIST_SAVE_T)->getValue().codename,
           std::string(MODEL_VALUE_TRUE));
  const struct {
    double in;
    uint32_t mask;
  } flags[] = {{1, 7}, {0.9, 5}, {-2, 7}, {0, 5}};
  // A write changes bit 2 and keeps the others: 5 becomes 7 and goes back to 5. The number is
  // first cut to an integer, so 0.9 counts as 0 and clears the bit, while -2 is not zero and sets
  // it.
  for (const auto& f : flags) {
    saveE->setValue(f.in);
    QCOMPARE(rawListMask(c), f.mask);
  }
  // Each flag owns its two entries.
  QVERIFY(saveE->getValues()[0].get() !=
          ch->getParameter(DATA_PARAM_LIST_SAVE_F)->getValues()[0].get());
  // An unsigned 64-bit field above 2^63 reads as that number.
  DTSpectrum* dt = a->dtSpectra()[0].get();
  // Above 2^63 a signed reading would turn negative. Doubles of this size are 2048 apart, so 2^63
  // + 2048 is held exactly and the comparison as a double loses nothing.
  const uint64_t big = (uint64_t(1) << 63) + 2048;
  QCOMPARE(VARN_SIM_SetDtEntries(kSerialA, big), 0);
  uint64_t direct = 0;
  QCOMPARE(VARN_MCA_GetData(dt->getHandle(), VARN_MCA_DATA_DTSPECTRUM, 2, &direct), 0);
  QCOMPARE(direct, big);
  QCOMPARE(dt->getParameter(DATA_PARAM_DTSPECTRUM_NENTRIES)->getValue().number,
           9223372036854777856.0);
  QCOMPARE(dt->info().getNEntries(), big);
  // Whole range of a 32-bit field in ms, shown in s.
  ModelParameter* autosave = ch->spectrum()->getParameter(DATA_PARAM_SPECTRUM_AUTOSAVE_PERIOD);
  // The largest 32-bit number, 4294967295 ms, shown in seconds. The step is one millisecond.
  QCOMPARE(autosave->getMaximum(), 4294967.295);
  QCOMPARE(autosave->getIncrement(), 0.001);
  autosave->setValue(2.5);
  uint32_t ms = 0;
  VARN_MCA_GetData(ch->spectrum()->getHandle(), VARN_MCA_DATA_SPECTRUM, 512, &ms);
  QCOMPARE(ms, 2500u);
  QCOMPARE(autosave->getValue().number, 2.5);
  // Values the field cannot hold, or no number at all, are refused and not
  // cut to their low bits.
  ModelParameter* maxEvents = ch->getParameter(DATA_PARAM_LIST_MAXNEVTS);
  QCOMPARE(maxEvents->getMaximum(), double(LISTS_DATA_MAXLEN));
  // Set before the counter is added, so the accepted write is not counted. The value is read back
  // further down to show that the refusals left it alone.
  maxEvents->setValue(1000.0);
  EventCounter heard;
  maxEvents->addListener(&heard);
  for (double bad : {-1.0, 4294967296.0, std::nan(""), 1e300})
    QCOMPARE(thrown([&] { maxEvents->setValue(bad); }).second, -1);
  // 5e6 s would be 5e9 ms, more than a 32-bit field can hold. The limit is therefore checked after
  // the conversion to the device's unit.
  QCOMPARE(thrown([&] { autosave->setValue(5e6); }).second, -1);
  uint32_t kept = 0;
  VARN_MCA_GetData(c, VARN_MCA_DATA_LISTS, 32, &kept);
  QCOMPARE(kept, 1000u);
  QCOMPARE(heard.count(kEventParameterChanged), 0);
  // A value the device refuses keeps the device as it was.
  QCOMPARE(thrown([&] { maxEvents->setValue(double(LISTS_DATA_MAXLEN) + 1); }),
           std::make_pair(
               std::string("Cannot set numerical value of parameter 'DATA_PARAM_LIST_MAXNEVTS'"),
               int32_t(VARN_MCA_ERR_OUT_OF_RANGE)));
  maxEvents->removeListener(&heard);
  // Text fields: the first maxLength bytes go, and numbers are refused.
  auto shortId =
      DataParameter::textField(ch->spectrum(), 99, "TEST_SHORT_ID", VARN_MCA_DATA_SPECTRUM, 2048, 8,
                               "short", kTypeDataParameter);
  // shortId is a second parameter on the field that DATA_PARAM_SPECTRUM_SAMPLE_ID reads, limited
  // to 8 bytes. Of the 12 letters written, the regular parameter then reads back the first 8.
  shortId->setValue(std::string("ABCDEFGHIJKL"));
  QCOMPARE(ch->spectrum()->getParameter(DATA_PARAM_SPECTRUM_SAMPLE_ID)->getValue().label,
           std::string("ABCDEFGH"));
  QCOMPARE(thrown([&] { shortId->setValue(1.0); }),
           std::make_pair(std::string("Parameter 'TEST_SHORT_ID' is not numerical."), -1));
  QCOMPARE(thrown([&] { ch->getParameter(DATA_PARAM_LIST_ENABLE)->setValue(std::string("1")); }),
           std::make_pair(std::string("Parameter 'DATA_PARAM_LIST_ENABLE' is not string."), -1));
  // The spectrum's optional fields follow what the device reports.
  for (const char* code : {DATA_PARAM_SPECTRUM_GAINSTABILIZER_ENABLE, DATA_PARAM_SPECTRUM_SAMPLE_ID,
                           DATA_PARAM_SPECTRUM_START_DATETIME, DATA_PARAM_SPECTRUM_STOP_DATETIME})
    QVERIFY2(ch->spectrum()->getParameter(code), code);
  QVERIFY(ch->spectrum()->info().hasSampleId());
  // An invalid data type is taken to mean that the device lacks the field, so hasSampleId()
  // answers false instead of throwing. Another error, such as the -9 injected next, is passed on
  // as an exception by the getter.
  VARN_SIM_InjectFailure(VARN_SIM_OP_GETDATA, VARN_MCA_DATA_SPECTRUM, VARN_MCA_ERR_INVALID_DATATYPE,
                         0, 1);
  QVERIFY(!ch->spectrum()->info().hasSampleId());
  VARN_SIM_InjectFailure(VARN_SIM_OP_GETDATA, VARN_MCA_DATA_SPECTRUM, -9, 0, 1);
  QCOMPARE(thrown([&] { ch->spectrum()->info().getLiveTime(); }),
           std::make_pair(std::string("Can't get spectrum infos."), -9));
}

void ParametersTest::unitsConvertExactly() {
  const UnitConversion micro(units::microseconds(), units::nanoseconds());
  // Preferred is the unit shown and actual the unit on the device: 10000 ns are shown as 10 us,
  // and 2.5 us go out as 2500 ns.
  QCOMPARE(micro.toPreferred(10000), 10.0);
  QCOMPARE(micro.toActual(2.5), 2500.0);
  QCOMPARE(UnitConversion(units::seconds(), units::nanoseconds()).toActual(1), 1e9);
  QCOMPARE(UnitConversion(units::seconds(), units::nanoseconds()).toPreferred(3250000000.0), 3.25);
  QCOMPARE(UnitConversion().toActual(7.5), 7.5);
  // The dimensions are checked in the constructor, so a mismatch shows before a number is
  // converted.
  QCOMPARE(thrown([] { UnitConversion(units::unspecified(), units::adimensional()); }),
           std::make_pair(std::string("preferred and actual dimension must match."), -1));
  const struct {
    Unit unit;
    const char* symbol;
  } symbols[] = {{units::microseconds(), "us"}, {units::milliseconds(), "ms"},
                 {units::volts(), "V"},         {units::thousandths(), "mADIMENSIONAL"},
                 {units::tensOfVolts(), "V"},   {units::nanoseconds(), "ns"}};
  // Volts and tens of volts both print as "V", so a symbol does not identify a unit. Comparing
  // units takes the power of ten into account as well as the name.
  for (const auto& s : symbols) QCOMPARE(s.unit.symbol(), std::string(s.symbol));
  QVERIFY(units::seconds() != units::milliseconds());
  QVERIFY(units::seconds() == Unit("s", 0));
  QVERIFY(Unit("UNSPECIFIED", 1) != units::unspecified());
}

void ParametersTest::formattersOfBinsStatusAndProbes() {
  const struct {
    double bins;
    const char* text;
  } bins[] = {{1024, " 1k"},   {1024.9, " 1k"}, {2048, " 2k"},      {16384, " 16k"},
              {32768, " 32k"}, {3000, "3000"},  {std::nan(""), "0"}};
  // The number is cut to an integer first, so 1024.9 still gives " 1k". The k texts start with a
  // space, 3000 is printed plainly without one, and NaN gives "0".
  for (const auto& b : bins) QCOMPARE(Spectrum::formatBins(b.bins), std::string(b.text));
  ModelParameter* nbins = ch->spectrum()->getParameter(PARAM_ENERGY_SPECTRUM_NBINS);
  nbins->setValue(std::string("NBINS_16384"));
  QCOMPARE(raw(ch->spectrum()->getHandle(), PARAM_ENERGY_SPECTRUM_NBINS), 16384.0);
  QCOMPARE(nbins->currentValue().toString(), std::string(" 16k"));
  QCOMPARE(nbins->getValues().front()->toStringWithFormatter(), std::string(" 1k"));

  // HV status words through the simulator's fault bits, read raw and shown.
  HVChannel* hv = a->hvChannels()[0].get();
  ModelParameter* status = hv->getParameter(PARAM_HVCH_STATUS);
  HVRange* range = hv->ranges()[0].get();
  // With the target voltage at 0, switching on is expected to give the plain status word 1, with
  // no ramping bits mixed into the words below.
  range->getParameter(PARAM_HVRANGE_VSET)->setValue(0.0);
  const struct {
    bool on;
    uint32_t fault;
    double word;
    const char* text;
  } words[] = {{false, 0x6, 6, "RampUp"},
               {false, 8 | 64, 72, "OVC"},
               {true, 0, 1, "ON"},
               {false, 0, 0, "OFF"},
               {true, 256, 257, "T Warning"}};
  // The last row's fault is cleared before the power command, and the new one is set after it. The
  // word read is then the fault bits plus 1 when the power is on: 256 + 1 = 257.
  for (const auto& w : words) {
    QCOMPARE(VARN_SIM_SetHvFault(kSerialA, 0, 0), 0);
    QCOMPARE(VARN_MCA_SendCommand(hv->getHandle(), w.on ? VARN_MCA_CMD_HV_ON : VARN_MCA_CMD_HV_OFF,
                                  0, 0),
             0);
    QCOMPARE(VARN_SIM_SetHvFault(kSerialA, 0, w.fault), 0);
    QCOMPARE(raw(hv->getHandle(), PARAM_HVCH_STATUS), w.word);
    QCOMPARE(status->getValue().toString(), std::string(w.text));
  }
  const struct {
    double word;
    const char* text;
  } order[] = {{512 | 256, "OVT"},  {1024 | 64, "Inhibit"}, {2048 | 2, "SettingUp"},
               {4 | 1, "RampDown"}, {std::nan(""), "OFF"},  {1e30, "OVC"}};
  // With several bits set, one text wins: 256 with 1 gave "T Warning" above, but 512 with 256
  // gives "OVT". NaN and 1e30 need handling of their own, because converting them straight to an
  // integer type is undefined in C++.
  for (const auto& o : order) QCOMPARE(HVChannel::formatStatus(o.word), std::string(o.text));

  // Probe names as they are shown; other names unchanged.
  ModelParameter* probe = a->monOuts()[0]->getParameter(PARAM_MONOUT_PROBE);
  std::vector<std::string> shown;
  for (const auto& e : probe->getValues()) shown.push_back(e->toStringWithFormatter());
  for (const char* s : {"Input", "Trap. corrected", "Slow discriminator", "Peak run",
                        "Trg validation win.", "Ext trg", "Test wave"})
    QVERIFY2(std::find(shown.begin(), shown.end(), std::string(s)) != shown.end(), s);
  // Choosing an entry stores the device's own label, "Trap. Corrected". The display name with the
  // small c is made by the formatter on request and does not replace the label.
  probe->setValue(std::string("VPROBE_TRAPCORRECTED"));
  QCOMPARE(probe->currentValue().label, std::string("Trap. Corrected"));
  QCOMPARE(probe->currentValue().toStringWithFormatter(), std::string("Trap. corrected"));
  QCOMPARE(
      a->traces()[0]->getParameter(PARAM_VTRACE_PROBE)->getValues()[5]->toStringWithFormatter(),
      std::string("Slow discriminator"));
  // Names already in their display form come back unchanged, so applying the function twice does
  // no harm.
  for (const char* same : {"Peak run", "Input", ""})
    QCOMPARE(Trace::probeDisplayName(same), std::string(same));
}

void ParametersTest::hvPowerFollowsTheDevice() {
  HVChannel* hv = a->hvChannels()[0].get();
  ModelParameter* power = hv->getParameter(MODEL_PARAM_HVCH_POWER);
  QCOMPARE(power->getValues()[0]->codename, std::string(MODEL_VALUE_ON));
  // The power is unknown, held as an empty string, until UpdatePowerStatus() has asked the device.
  QVERIFY(hv->powerStatus().empty());
  hv->UpdatePowerStatus();
  QCOMPARE(hv->powerStatus(), std::string(MODEL_VALUE_OFF));
  // Off to on.
  QVERIFY(hv->SwitchOnOff(hv->powerStatus()));
  QCOMPARE(int(raw(hv->getHandle(), PARAM_HVCH_STATUS)) & 1, 1);
  QCOMPARE(power->currentValue().codename, std::string(MODEL_VALUE_ON));
  // On to off.
  QVERIFY(hv->SwitchOnOff(hv->powerStatus()));
  QCOMPARE(int(raw(hv->getHandle(), PARAM_HVCH_STATUS)) & 1, 0);
  QCOMPARE(hv->powerStatus(), std::string(MODEL_VALUE_OFF));
  // A refused "on" keeps the power off, as the device then says, and is logged.
  LogCapture log(0);
  // The failure is injected for the "on" command alone. SwitchOnOff() catches the exception, logs
  // it and returns false, and the power shown still matches the device.
  VARN_SIM_InjectFailure(VARN_SIM_OP_COMMAND, VARN_MCA_CMD_HV_ON, VARN_MCA_ERR_NOT_PERMITTED, 0, 1);
  QVERIFY(!hv->SwitchOnOff(MODEL_VALUE_OFF));
  QCOMPARE(hv->powerStatus(), std::string(MODEL_VALUE_OFF));
  QCOMPARE(power->currentValue().codename, std::string(MODEL_VALUE_OFF));
  QVERIFY(
      log.contains("HV channel SwitchOnOff: failed with exception: Command 13 failed. [ERR -6]"));
  // A status that is neither ON nor OFF switches off whatever the power says.
  QCOMPARE(VARN_SIM_SetHvFault(kSerialA, 0, 4), 0);  // ramping down
  // From OFF alone the "on" command would be expected. Making just the "off" command fail puts its
  // number, 14, in the log and so shows which of the two was sent.
  VARN_SIM_InjectFailure(VARN_SIM_OP_COMMAND, VARN_MCA_CMD_HV_OFF, -12, 0, 1);
  QVERIFY(!hv->SwitchOnOff(MODEL_VALUE_OFF));  // command 14 was the one sent
  QVERIFY(log.contains("Command 14 failed."));
  // Without a power to start from nothing is sent.
  QCOMPARE(VARN_SIM_SetHvFault(kSerialA, 0, 0), 0);
  // The fault is cleared first, as the ramping status would cause an "off" command whatever the
  // argument. The call count then shows that an empty power sends no command.
  const int64_t commands = VARN_SIM_CallCount(VARN_SIM_OP_COMMAND);
  QVERIFY(!hv->SwitchOnOff(std::string()));
  QCOMPARE(VARN_SIM_CallCount(VARN_SIM_OP_COMMAND), commands);
  // The active range is found by its name; a name no range has is an error.
  hv->getParameter(PARAM_HVCH_ACTIVE_RANGE)->setValue(std::string("HVRANGE_1K5V"));
  QCOMPARE(hv->getActiveRange(), hv->ranges()[1].get());
  QVERIFY(!openBoard(kSerialC)->hvChannels().size());
}

void ParametersTest::roiRebuildReportsARefusedCount() {
  Spectrum* spec = ch->spectrum();
  // Valid only until the count changes. setNROIs(3) replaces the nodes, and settle() frees this
  // one.
  ROI* first = spec->roi(0);
  QCOMPARE(spec->initialRoiCount(), 1);
  // The device refuses nine ROIs before the nodes are rebuilt, so the old pointer is still the
  // current one.
  QCOMPARE(thrown([&] { spec->setNROIs(9); }).second, int32_t(VARN_MCA_ERR_OUT_OF_RANGE));
  QCOMPARE(spec->roi(0), first);  // nothing changed
  spec->setNROIs(3);
  QCOMPARE(spec->rois().size(), size_t(3));
  QCOMPARE(spec->getNROIs(), 3);
  QCOMPARE(spec->roi(2)->getName(), std::string("CHANNEL 0  (SN 0) - Spec. 0 - ROI 2"));
  // A replaced node is set aside and not deleted on the spot, so code still holding it in the
  // running call does not touch freed memory. It is freed when settle() runs.
  QCOMPARE(int(Model::instance().retiredCount()), 1);  // the first ROI node, freed later
  settle();
  QCOMPARE(int(Model::instance().retiredCount()), 0);
  // The spectrum gets its 4096 bins before the ROI is stretched to 4000, so the upper limit lies
  // inside the spectrum.
  spec->getParameter(PARAM_ENERGY_SPECTRUM_NBINS)->setValue(4096.0);
  spec->roi(1)->getParameter(PARAM_ROI_LOW)->setValue(10.0);
  spec->roi(1)->getParameter(PARAM_ROI_HIGH)->setValue(4000.0);
  QCOMPARE(VARN_MCA_SendCommand(ch->getHandle(), VARN_MCA_CMD_START, 0, 0), 0);
  VARN_SIM_AdvanceTime(5);
  uint64_t direct = 0;
  VARN_MCA_GetData(spec->roi(1)->getHandle(), VARN_MCA_DATA_ROI, 1, &direct);
  QVERIFY(direct > 0);
  QCOMPARE(spec->roi(1)->getCounts(), direct);
  QCOMPARE(spec->info().getTotalCounts() >= direct, true);
  spec->clear();
  // The acquisition was not stopped, but simulated time stands still after the last advance, so no
  // new counts arrive between the clear and this read.
  QCOMPARE(spec->info().getTotalCounts(), uint64_t(0));
  spec->setNROIs(0);
  QVERIFY(spec->rois().empty());
  // No ROIs on the board that reports none, and no ROI handle asked for.
  Board* c = openBoard(kSerialC);
  QVERIFY(c->channels()[0]->spectrum()->rois().empty());
  QCOMPARE(c->channels()[0]->spectrum()->initialRoiCount(), 0);
  QVERIFY(ch->mcsSpectrum()->hasMCS());
  QCOMPARE(ch->mcsSpectrum()->getParameter(PARAM_MCS_DWELL_TIME)->numberUnit(), units::seconds());
}

void ParametersTest::eventsReachEveryLevelOncePerSet() {
  Model& m = Model::instance();
  ModelParameter* thr = ch->getParameter(PARAM_CH_THRESHOLD);
  ModelParameter* connected = ch->getParameter(MODEL_PARAM_CH_CONNECTED);
  // The three parameters are of different kinds: one held by the hardware, one kept by the program
  // and one field of a data structure. Their writes take different routes but must raise the same
  // event.
  DataParameter* saveT = dynamic_cast<DataParameter*>(ch->getParameter(DATA_PARAM_LIST_SAVE_T));
  EventCounter onParameter, onNode, onBoard, onRoot, activeOnly;
  thr->addListener(&onParameter);
  connected->addListener(&onParameter);
  saveT->addListener(&onParameter);
  ch->addListener(&onNode);
  a->addListener(&onBoard);
  m.addListener(&onRoot);
  // The mask limits this listener to active channel events, so it must stay at 0 through all the
  // sets below.
  m.addListener(&activeOnly, kEventActiveChannel);
  thr->setValue(150.0);
  connected->setValue(std::string(MODEL_VALUE_TRUE));
  saveT->setValue(0.0);
  // An event climbs from the parameter to its node, the board and the root. Each level must hear
  // three in total and one per parameter; a doubled event would show in both counts.
  for (EventCounter* e : {&onParameter, &onNode, &onBoard, &onRoot}) {
    QCOMPARE(e->count(kEventParameterChanged), 3);
    QCOMPARE(e->count(kEventParameterChanged, thr), 1);
    QCOMPARE(e->count(kEventParameterChanged, connected), 1);
    QCOMPARE(e->count(kEventParameterChanged, saveT), 1);
  }
  QCOMPARE(activeOnly.count(kEventParameterChanged), 0);
  // A parameter of another board reaches the root, not this board.
  openBoard(kSerialC)->channels()[0]->getParameter(PARAM_CH_THRESHOLD)->setValue(5.0);
  // The threshold written on the other board takes another branch up to the root: this board stays
  // at 3 while the root goes to 4.
  QCOMPARE(onBoard.count(kEventParameterChanged), 3);
  QCOMPARE(onRoot.count(kEventParameterChanged), 4);
  // Reads raise nothing.
  thr->getValue();
  QCOMPARE(onRoot.count(kEventParameterChanged), 4);
  // The counters are locals and the model lives on into cleanup(), so they are all removed here.
  // The cast gives the list one element type; without it the loop would not compile.
  for (ModelParameter* p : {thr, connected, static_cast<ModelParameter*>(saveT)})
    p->removeListener(&onParameter);
  ch->removeListener(&onNode);
  a->removeListener(&onBoard);
  m.removeListener(&onRoot);
  m.removeListener(&activeOnly);
}

QTEST_MAIN(ParametersTest)
#include "test_parameters.moc"
