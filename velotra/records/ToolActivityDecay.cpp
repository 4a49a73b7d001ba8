/*
 * Calculates the activity of a nuclide at a chosen time from its activity at a reference time.
 * initControls fills the nuclide list, each entry carrying its half-life as item data, and
 * connects the controls; changes of nuclide, activity, unit or date end in compute, which reads
 * everything from the widgets and writes the result. The reference date is the lower limit of the
 * calculation date. The dates of a spectrum document can be chosen only after setDocumentDates has
 * supplied them.
 */
#include "ToolActivityDecay.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QCompleter>
#include <QDoubleValidator>
#include <QLineEdit>
#include <QLocale>
#include <QRadioButton>
#include <QTimer>
#include <functional>
#include <cmath>
#include <vector>

#include "CCertificate.h"
#include "FieldMarks.h"
#include "Prompts.h"
#include "UnitsTexts.h"
#include "VelotraSettings.h"
#include "WholeDateTimeEdit.h"
#include "cNukeLib.h"
#include "elements.h"
#include "ui_ToolActivityDecay.h"

// Lets a half-life travel inside a QVariant, from the items made in initControls to compute.
Q_DECLARE_METATYPE(stDataHolder)

namespace {

const char* const kGeometryKey = "preferences/toolactivitydecay/geometry";
// Marks the uncertainty as a percentage. It lies outside 0 to 5, the values used for the activity
// units.
constexpr int kPercent = 6;

// The exponent as printf prints it with six decimals, so that a mantissa
// rounding up to 10 moves to the next power (9.9999999 gives 1.000000e+01).
int printedExponent(double v) {
  const QString s = QString::number(v, 'e', 6);
  const int e = s.indexOf(QLatin1Char('e'));
  // Infinity and NaN are printed without an "e" and count as exponent 0.
  return e < 0 ? 0 : s.mid(e + 1).toInt();
}

// The whole text selected, to be typed over, from its end back to its
// start: the field then shows the nuclide's name, not the end of a text
// longer than the field ("-60 (β−, BR=100.0%, …").
void selectNameFirst(QLineEdit* edit) {
  edit->setSelection(edit->text().size(), -edit->text().size());
}

}  // namespace

// Value and uncertainty share the value's power of ten: 12345.6 with 71 gives "(1.235 ±
// 0.008)E+04" where the locale uses a decimal point.
QString decayResultText(double value, double uncertainty) {
  constexpr int kDecimals = 3;
  const int e = printedExponent(value);
  const double scale = std::pow(10.0, -e);
  const QLocale locale;
  QString exponent;
  if (e != 0) {
    QString digits = locale.toString(std::abs(e));
    // At least two digits, as printf writes them: 4 becomes "04".
    if (std::abs(e) <= 9) digits.prepend(QLatin1Char('0'));
    exponent = (e < 0 ? QStringLiteral("E-") : QStringLiteral("E+")) + digits;
  }
  const QString mantissa = locale.toString(value * scale, 'f', kDecimals);
  if (uncertainty <= 0) return mantissa + exponent;
  // Half a unit of the last decimal is added so that the uncertainty is rounded up, not to the
  // nearest: 0.0071 becomes 0.0076 and prints as 0.008, where plain rounding would give 0.007.
  const QString u =
      locale.toString(uncertainty * scale + 5 * std::pow(10.0, -(kDecimals + 1)), 'f', kDecimals);
  const QString both = mantissa + QStringLiteral(" ± ") + u;
  return e == 0 ? both : QStringLiteral("(") + both + QStringLiteral(")") + exponent;
}

ToolActivityDecay::ToolActivityDecay(cNukeLib* library, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::ToolActivityDecay>()), nukeLib(library) {
  qRegisterMetaType<stDataHolder>("stDataHolder");
  // The dialog deletes itself when closed, so it must be created with new, and no pointer to it
  // may be used after that.
  setAttribute(Qt::WA_DeleteOnClose);
  ui->setupUi(this);
  setWindowFlags(Qt::Window);
  setWindowModality(Qt::WindowModal);
  setWindowFlags(windowFlags() & ~(Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
  setWindowTitle(QStringLiteral("Velotra: ") + tr("Calculate nuclide activity decay"));
  initControls();
  VelotraSettings settings;
  if (settings.contains(kGeometryKey)) restoreGeometry(settings.value(kGeometryKey).toByteArray());
}

ToolActivityDecay::~ToolActivityDecay() {
  // The children go after this object: a focus change among them must not
  // reach its handlers any more.
  for (QObject* child : findChildren<QObject*>()) child->blockSignals(true);
}

void ToolActivityDecay::initControls() {
  QComboBox* nuclides = ui->comboBoxNuclide;
  nuclides->clear();
  // Index 0 is the blank entry and means no nuclide. nuclideChosen and nuclideTyped both rely on
  // that by accepting only an index above 0.
  nuclides->addItem(QString());
  for (int z = 1; z <= 104 && nukeLib; ++z) {
    const QString prefix = QString::fromLatin1(getChemicalSymbol(z)).trimmed() + QLatin1Char('-');
    const int n = nukeLib->getNumberOfIsotopes(z);
    if (n <= 0) continue;
    std::vector<stAIsotope> isotopes(static_cast<size_t>(n));
    const int m = nukeLib->getIsotopes(z, isotopes.data(), n);
    // Bounded by the size of the array as well as by the count returned, so it never reads past
    // the allocated isotopes.
    for (int i = 0; i < m && i < n; ++i) {
      const QString name = prefix + QString::number(isotopes[size_t(i)].at);
      for (const stADecay& d : isotopes[size_t(i)].decays) {
        // Written as a negation so that a half-life that is NaN is dropped too, not only zero and
        // negative ones.
        if (d.decayMode <= 0 || !(d.halfLife.value > 0)) continue;
        QString mode;
        cNukeLib::bGetDecayMode(d.decayMode, &mode);
        // A decay of an isomer is the isomer's: its state is in its key.
        const int state = (d.decayKey >> 8) & 0xF;
        // nuclideTyped takes the part before " (" as the nuclide's name, so this separator must
        // stay and must not occur within the name.
        const QString text = name + QString::fromStdString(isomerMark(state)) + QStringLiteral(" (%1, BR=%L2%, HL=%3)")
                                        .arg(mode)
                                        .arg(d.branching, 0, 'f', 1)
                                        .arg(halfLifeText(d.halfLifeText));
        nuclides->addItem(text, QVariant::fromValue(d.halfLife));
      }
    }
  }
  nuclides->setEditable(true);
  // A typed name picks a nuclide of the list; it never becomes an item of
  // its own, which would have no data to compute with.
  nuclides->setInsertPolicy(QComboBox::NoInsert);
  nuclides->lineEdit()->setPlaceholderText(tr("type nuclide in the form Co-60..."));
  nuclides->completer()->setCompletionMode(QCompleter::PopupCompletion);
  // Connected only after the list has been filled, so that adding items does not run the handler.
  connect(nuclides, QOverload<int>::of(&QComboBox::currentIndexChanged), nuclides,
          [this](int i) { nuclideChosen(i); });
  connect(nuclides->lineEdit(), &QLineEdit::editingFinished, nuclides, [this] { nuclideTyped(); });

  auto* validator = new QDoubleValidator(this);
  validator->setNotation(QDoubleValidator::ScientificNotation);
  validator->setDecimals(6);
  for (QLineEdit* e : {ui->lineEditActRef, ui->lineEditActRefStd, ui->lineEditActResult})
    e->setValidator(validator);
  ui->lineEditActResult->setReadOnly(true);

  // The reference can lie anywhere before the opening moment; the
  // calculation starts there too, so a decades-long decay from the editor's
  // default date never shows before a date is set.
  const QDateTime opened = QDateTime::currentDateTime();
  ui->dateTimeRef->setCalendarPopup(true);
  ui->dateTimeRef->setMaximumDateTime(opened);
  ui->dateTimeRef->setDateTime(opened);
  ui->dateTimeCalculate->setCalendarPopup(true);
  ui->dateTimeCalculate->setMinimumDateTime(ui->dateTimeRef->dateTime());

  QComboBox* units = ui->comboBoxActRefUnits;
  // The position is the item's data, passed to activityUnitFactor and compared with the stored
  // preference, so the order must not change.
  const char* names[] = {"Bq", "kBq", "MBq", "Ci", "mCi"};
  for (int i = 0; i < 5; ++i) units->addItem(QCoreApplication::translate("QObject", names[i]), i);
  units->addItem(QString(QChar(0x03BC)) + QCoreApplication::translate("QObject", "Ci"), 5);
  // Both boxes show the same entries through one model but keep their own selection.
  ui->comboBoxActResultUnits->setModel(units->model());
  ui->comboBoxActRefStdUnits->addItem(tr("Activity"), 0);
  ui->comboBoxActRefStdUnits->addItem(QStringLiteral("%"), kPercent);

  const int preferred =
      VelotraSettings().value(QStringLiteral("preferences/model/units/activity"), 0).toInt();
  const int found = units->findData(preferred);
  if (found >= 0) {
    units->setCurrentIndex(found);
    ui->comboBoxActResultUnits->setCurrentIndex(found);
  }

  const auto recompute = [this] { compute(); };
  for (QComboBox* c :
       {ui->comboBoxActRefUnits, ui->comboBoxActRefStdUnits, ui->comboBoxActResultUnits})
    connect(c, QOverload<int>::of(&QComboBox::currentIndexChanged), c, recompute);
  for (QLineEdit* e : {ui->lineEditActRef, ui->lineEditActRefStd})
    connect(e, &QLineEdit::textChanged, e, recompute);
  connect(ui->dateTimeCalculate, &QDateTimeEdit::dateTimeChanged, ui->dateTimeCalculate, recompute);
  connect(ui->dateTimeRef, &QDateTimeEdit::dateTimeChanged, ui->dateTimeRef,
          [this](const QDateTime& d) { referenceChanged(d); });
  for (WholeDateTimeEdit* e : {ui->dateTimeRef, ui->dateTimeCalculate})
    connect(e, &WholeDateTimeEdit::refused, e, [this, e](const QString& text, const QString& reason) {
      prompts().warning(this, windowTitle(),
                        tr("The date and time \"%1\" was not taken. %2 The field keeps %3.")
                            .arg(text, reason, e->text()));
    });
  // The time is asked for at the moment of the click. "Now" is therefore the time of choosing, and
  // the document's dates may arrive after these connections are made.
  const auto moveTo = [this](QRadioButton* b, std::function<QDateTime()> when) {
    connect(b, &QRadioButton::toggled, b, [this, when](bool on) {
      // toggled is also sent by the button being switched off, which must not set the date.
      if (!on) return;
      ui->dateTimeCalculate->setDateTime(when());
      // Needed because setDateTime sends no signal when the date stays the same.
      compute();
    });
  };
  moveTo(ui->radioButtonNow, [] { return QDateTime::currentDateTime(); });
  moveTo(ui->radioButtonToday, [] { return QDateTime(QDate::currentDate(), QTime(0, 0)); });
  moveTo(ui->radioButtonSample, [this] { return sampleDateTime; });
  moveTo(ui->radioButtonMeasurement, [this] { return measurementDateTime; });
  connect(ui->radioButtonDefined, &QRadioButton::toggled, ui->radioButtonDefined, [this](bool on) {
    // The date can be edited by hand only with this choice; switching to another one locks the
    // field again.
    ui->dateTimeCalculate->setEnabled(on);
    if (on) compute();
  });

  ui->groupBoxReference->setEnabled(false);
  ui->groupBoxCalculate->setEnabled(false);
  ui->dateTimeCalculate->setEnabled(false);
  const QString noDocument = tr("No valid spectrum document available or data could not be read");
  for (QRadioButton* b : {ui->radioButtonSample, ui->radioButtonMeasurement}) {
    b->setEnabled(false);
    b->setToolTip(noDocument);
  }
  // The reference starts at the opening moment, after today's midnight.
  referenceChanged(ui->dateTimeRef->dateTime());
  // Comes after the connections, because it is the handler that sets the calculation date to the
  // present.
  ui->radioButtonNow->setChecked(true);
}

// Only makes the two dates available; the calculation date changes when one of the buttons is
// chosen.
void ToolActivityDecay::setDocumentDates(const QDateTime& sample, const QDateTime& measurement) {
  sampleDateTime = sample;
  measurementDateTime = measurement;
  const QString tip = tr("From active spectrum document");
  for (QRadioButton* b : {ui->radioButtonSample, ui->radioButtonMeasurement}) {
    b->setEnabled(true);
    b->setToolTip(tip);
  }
}

void ToolActivityDecay::nuclideChosen(int index) {
  const bool valid = index > 0 && index < ui->comboBoxNuclide->count();
  selectNameFirst(ui->comboBoxNuclide->lineEdit());
  ui->groupBoxReference->setEnabled(valid);
  ui->groupBoxCalculate->setEnabled(valid);
  if (valid)
    compute();
  else
    ui->lineEditActResult->clear();
}

void ToolActivityDecay::nuclideTyped() {
  QComboBox* box = ui->comboBoxNuclide;
  const QString typed = box->lineEdit()->text().trimmed();
  // The whole text of an item, or a nuclide's name as the placeholder asks
  // ("Co-60", in any case): its first decay branch, as if chosen.
  int found = box->findText(typed, Qt::MatchExactly | Qt::MatchCaseSensitive);
  // Starts at 1 to pass over the blank entry. "co-60" matches the first entry whose text before "
  // (" is "Co-60".
  if (found <= 0 && !typed.isEmpty())
    for (int i = 1; i < box->count() && found <= 0; ++i)
      if (box->itemText(i)
              .section(QStringLiteral(" ("), 0, 0)
              .compare(typed, Qt::CaseInsensitive) == 0)
        found = i;
  const bool valid = found > 0;
  ui->groupBoxReference->setEnabled(valid);
  ui->groupBoxCalculate->setEnabled(valid);
  // An unchanged index sends no signal, so the handler is called directly; otherwise
  // setCurrentIndex brings it about.
  if (box->currentIndex() == (valid ? found : 0))
    nuclideChosen(box->currentIndex());  // the line edit may show the typed text still
  else
    box->setCurrentIndex(valid ? found : 0);
  // Replaces what was typed with the full text of the entry, or with a blank if nothing was found.
  // typed still holds the input for the message.
  box->lineEdit()->setText(box->currentText());
  selectNameFirst(box->lineEdit());
  if (!valid && !typed.isEmpty())
    tellLater(tr("The nuclear data library has no nuclide \"%1\" with a decay of known half-life. "
                 "Type its name as Co-60, or choose it from the list.")
                  .arg(typed));
}

// Shown once the edit that ended has settled, never from inside its focus
// change.
void ToolActivityDecay::tellLater(const QString& text) {
  // With this as context, the timer's call is dropped if the dialog is deleted first.
  QTimer::singleShot(0, this, [this, text] { prompts().warning(this, windowTitle(), text); });
}

void ToolActivityDecay::referenceChanged(const QDateTime& reference) {
  ui->dateTimeCalculate->setMinimumDateTime(reference);
  // Midnight today is a choice only if the reference is not later: yesterday at 15:00 allows it,
  // today at 09:00 does not. In the latter case a selected "today" moves to "now".
  const bool today = !(QDateTime(QDate::currentDate(), QTime(0, 0)) < reference);
  ui->radioButtonToday->setEnabled(today);
  if (!today && ui->radioButtonToday->isChecked()) ui->radioButtonNow->setChecked(true);
  // Called in any case, since a new reference changes the elapsed time even when the calculation
  // date stays put.
  compute();
}

void ToolActivityDecay::compute() {
  // Cleared first, so that each early return leaves an empty result and not one from former input.
  ui->lineEditActResult->clear();
  const QVariant data = ui->comboBoxNuclide->currentData();
  if (!data.isValid() || !data.canConvert<stDataHolder>()) return;
  if (ui->lineEditActRef->text().isEmpty()) return;
  double t = double(ui->dateTimeRef->dateTime().secsTo(ui->dateTimeCalculate->dateTime()));
  // A negative time would turn the decay into growth.
  if (t < 0) t = 0;
  const int refUnit = ui->comboBoxActRefUnits->currentData().toInt();
  const int stdUnit = ui->comboBoxActRefStdUnits->currentData().toInt();
  const int resultUnit = ui->comboBoxActResultUnits->currentData().toInt();
  const stDataHolder halfLife = data.value<stDataHolder>();
  const QLocale locale;
  bool ok = false;
  // Read by the user's locale, as the result is written, so the decimal sign follows the system's
  // settings.
  const double ref = locale.toDouble(ui->lineEditActRef->text().trimmed(), &ok);
  markFieldRed(ui->lineEditActRef, !ok);
  if (!ok) return;
  const double a0 = ref * activityUnitFactor(refUnit);
  const double refStd = locale.toDouble(ui->lineEditActRefStd->text().trimmed(), &ok);
  markFieldRed(ui->lineEditActRefStd, !ok);
  double ua0 = 0;
  // 5 % of a reference of 200 gives 10; otherwise the uncertainty is taken in the same unit as the
  // reference. One that cannot be read marks its field red and counts as 0, and the calculation
  // goes on.
  if (ok) ua0 = stdUnit == kPercent ? refStd * 0.01 * a0 : refStd * activityUnitFactor(refUnit);
  const stDataHolder a = CCertificate::calcActivityDecay({a0, ua0}, halfLife, t);
  // The calculation runs in the base unit; only here is the result divided into the unit chosen
  // for display.
  const double factor = activityUnitFactor(resultUnit);
  ui->lineEditActResult->setText(decayResultText(a.value / factor, a.uncertainty / factor));
}

void ToolActivityDecay::closeEvent(QCloseEvent* event) {
  // Saved at closing, while the window still has its final place and size; the constructor
  // restores it the next time.
  VelotraSettings().setValue(kGeometryKey, saveGeometry());
  QDialog::closeEvent(event);
}
