/*
 * Holds the table of the three autoset searches and the helpers built on it, so that a kind or a
 * setting's codename is enough to reach the right board parameters. watchSearch ties a search's
 * flags to text fields by writing fixed status and warning texts. The pole-zero grade travels as a
 * plain word that gradeText makes, gradeStyle colours and countHighGrade counts, so all three must
 * agree on its spelling. TemporaryFilter needs the order keep, apply, restore. The report
 * functions show an error and return without throwing it on.
 */
#include "AutosetSupport.h"

#include <QCoreApplication>
#include <QLineEdit>

#include "Channel.h"
#include "Codenames.h"
#include "DeviceException.h"
#include "DeviceLog.h"
#include "Monitor.h"
#include "ModelParameter.h"
#include "Parametrized.h"
#include "Prompts.h"

namespace VARN {
namespace autoset {

namespace {

// The position matters: searchOfKind takes entry kind - 1, so kind 2 must stay at index 1. An
// entry added or moved needs its kind and the range check there changed with it.
const Search kSearches[3] = {{1,
                              PARAM_CH_FINE_DCOFFSET,
                              PARAM_AUTOSET_DCO_VALUE,
                              PARAM_AUTOSET_DCO_RUNNING,
                              PARAM_AUTOSET_DCO_FOUND,
                              PARAM_AUTOSET_DCO_FAILURE,
                              {}},
                             {2,
                              PARAM_CH_THRESHOLD,
                              PARAM_AUTOSET_THR_VALUE,
                              PARAM_AUTOSET_THR_RUNNING,
                              PARAM_AUTOSET_THR_FOUND,
                              PARAM_AUTOSET_THR_FAILURE,
                              {{PARAM_AUTOSET_THR_LOWSTATS, "Input low rate"}}},
                             {3,
                              PARAM_CH_TRAP_POLEZERO,
                              PARAM_AUTOSET_TAU_VALUE,
                              PARAM_AUTOSET_TAU_RUNNING,
                              PARAM_AUTOSET_TAU_FOUND,
                              PARAM_AUTOSET_TAU_FAILURE,
                              {{PARAM_AUTOSET_INPUT_LOWRATE, "Input low rate"},
                               {PARAM_AUTOSET_INPUT_HIGHRATE, "Input high rate"},
                               {PARAM_AUTOSET_INPUT_OVRANGE, "Input over range"},
                               {PARAM_AUTOSET_INPUT_UNRANGE, "Input under range"}}}};

// The translation is looked up by this context and the exact source text; if either changes
// without the catalogue, the English text is shown.
QString tr(const char* text) { return QCoreApplication::translate("VARNAutosetDialog", text); }

void watchFlag(VARNMonitor& monitor, ParametrizedBase* board, const char* codename,
               QLineEdit* field, const QString& text) {
  // The parameter first: a board without it throws before the lists grow.
  monitor.addParameter(board ? board->getParameter(codename) : nullptr);
  // The callback casts its object back to QLineEdit without a check, so the widget registered here
  // has to be one. The text is captured by value and outlives this call.
  monitor.addWidget(field);
  monitor.addCallback(flagSet, [text](QObject* w) { static_cast<QLineEdit*>(w)->setText(text); });
}

}  // namespace

// Compares the characters, not the pointers. The result points into the constant table, so a
// caller may keep it.
const Search* searchOfSetting(const std::string& codename) {
  for (const Search& s : kSearches)
    if (codename == s.setting) return &s;
  return nullptr;
}

// A kind outside 1 to 3 falls back to the DC offset entry instead of reading past the table.
const Search& searchOfKind(int kind) { return kSearches[kind < 1 || kind > 3 ? 0 : kind - 1]; }

bool flagSet(ModelParameter* parameter) { return !(parameter->getValue().number == 0); }

// With a warning field the pole zero gets seven watches (three status, four warning), the
// threshold four and the DC offset three. A throw part way leaves the watches already registered
// in the monitor.
void watchSearch(VARNMonitor& monitor, ParametrizedBase* board, const Search& search,
                 QLineEdit* status, QLineEdit* warning) {
  watchFlag(monitor, board, search.running, status, kRunning);
  watchFlag(monitor, board, search.found, status, kReady);
  watchFlag(monitor, board, search.failure, status, kFailed);
  if (!warning) return;
  for (const auto& w : search.warnings)
    watchFlag(monitor, board, w.first, warning, QString::fromLatin1(w.second));
}

// The value's formatter is installed before the grade is looked up, so a board without a grade
// still shows microseconds although the result is false. A stored 50000 is shown as "50".
bool installPoleZeroDisplay(ParametrizedBase* board) {
  if (!board) return false;
  // The board holds nanoseconds; the setting is shown in microseconds.
  if (ModelParameter* v = board->getParameter(PARAM_AUTOSET_TAU_VALUE))
    v->setFormatter([](double x) { return numberText(x / 1000).toStdString(); });
  ModelParameter* g = board->getParameter(PARAM_AUTOSET_TAU_RELIABILITY);
  if (!g) return false;
  g->setFormatter([](double x) { return gradeText(x).toStdString(); });
  return true;
}

// The lower bound belongs to the better grade: 29.9 is "Low", 30 is "Medium" and 70 is "High".
QString gradeText(double grade) {
  if (grade < 30) return QStringLiteral("Low");
  if (grade < 70) return QStringLiteral("Medium");
  return QStringLiteral("High");
}

QString gradeStyle(const QString& grade) {
  if (grade == QLatin1String("Low")) return QStringLiteral("color:red");
  if (grade == QLatin1String("Medium")) return QStringLiteral("color:orange");
  if (grade == QLatin1String("High")) return QStringLiteral("color:green");
  return QString();
}

QString warningToolTip(int kind) {
  const QString low = tr(
      "Autoset warnings <br><b>Input low rate:</b><br>trigger threshold is too high, or source is "
      "too far from detector.<br>");
  if (kind == 2) return low;
  if (kind == 3)
    return low + tr("<b>Input high rate:</b><br>trigger threshold is too low, or source is too "
                    "close to detector.<br><b>Input over range:</b><br>input gain is too "
                    "high.<br><b>Input under range:</b><br>input gain is too low.<br>");
  return QString();
}

// The ok flag tells a real 0 from an empty or unreadable text, which would otherwise both read as
// 0. The parsing expects a decimal point whatever the system's locale, as numberText writes it.
std::optional<double> shownValue(const QLineEdit* field) {
  if (!field) return std::nullopt;
  bool ok = false;
  const double v = field->text().trimmed().toDouble(&ok);
  if (!ok) return std::nullopt;
  return v;
}

// Six significant digits: 1234567 becomes "1.23457e+06". A value read back through shownValue
// therefore carries no more precision than that.
QString numberText(double value) { return QString::number(value, 'g', 6); }

QString errorText(const QString& what, const VARNMCAException& e) {
  return what.arg(QString::fromStdString(e.message())).arg(e.code());
}

// Never returns null: a null channel and a missing parameter both end in the exception, so the
// callers dereference the result directly.
ModelParameter* TemporaryFilter::parameter(const char* codename) const {
  ModelParameter* p = channel_ ? channel_->getParameter(codename) : nullptr;
  if (!p) throw VARNMCAException::formatted(-1, "Parameter %s not supported by channel.", codename);
  return p;
}

// Both reads go into locals first, so a throw in the second leaves the members as they were. It
// has to run before apply, or the temporary values would be kept as the channel's own.
void TemporaryFilter::keep() {
  const double flat = parameter(PARAM_CH_TRAP_TFLAT)->getValue().number;
  const double rise = parameter(PARAM_CH_TRAP_TRISE)->getValue().number;
  flat_ = flat;
  rise_ = rise;
  kept_ = true;
}

// When the rise time is refused, the flat top has already been changed; restore still puts it back
// if keep ran before.
void TemporaryFilter::apply() {
  parameter(PARAM_CH_TRAP_TFLAT)->setValue(1.0);
  parameter(PARAM_CH_TRAP_TRISE)->setValue(12.0);
}

void TemporaryFilter::restore() {
  if (!kept_) return;
  // Forgotten first: a refused write is told once, not at every exit.
  kept_ = false;
  parameter(PARAM_CH_TRAP_TFLAT)->setValue(flat_);
  parameter(PARAM_CH_TRAP_TRISE)->setValue(rise_);
}

void reportStopError(QWidget* parent, const VARNMCAException& e) {
  logger().error("Autoset: stop failed: %s [ERR %d]", e.message().c_str(), e.code());
  prompts().critical(parent, tr("Autoset"),
                     errorText(tr("An error occurred stopping autoset: %1 [ERR %2]"), e));
}

void reportStartError(QWidget* parent, const VARNMCAException& e) {
  logger().error("Autoset: start failed: %s [ERR %d]", e.message().c_str(), e.code());
  prompts().critical(parent, tr("Autoset"),
                     errorText(tr("An error occurred starting autoset: %1 [ERR %2]"), e));
}

void reportFilterError(QWidget* parent, const VARNMCAException& e) {
  prompts().critical(
      parent, tr("Autoset"),
      errorText(tr("An error occurred applying needed settings for autoset: %1 [ERR %2]"), e));
}

void reportSetError(QWidget* parent, const VARNMCAException& e) {
  prompts().critical(parent, tr("Autoset"),
                     errorText(tr("An error occurred setting autoset value: %1 [ERR %2]"), e));
}

bool askSetFound(QWidget* parent, const QString& text) {
  return prompts().message(parent, QMessageBox::Information, tr("Autoset"), text,
                           QMessageBox::Yes | QMessageBox::No) != QMessageBox::No;
}

void showGrade(QLineEdit* field, const QString& grade) {
  const QString style = gradeStyle(grade);
  // An empty style would wipe the colour set by an earlier grade, so it is not passed on.
  if (!style.isEmpty()) field->setStyleSheet(style);
}

// The caller owns the count and passes the same variable each time. Nine "High" in a row give
// false and the tenth gives true, as does each further one; any other text starts again from 0.
bool countHighGrade(const QLineEdit* field, int& count) {
  if (field->text() == QLatin1String("High"))
    ++count;
  else
    count = 0;
  return count > 9;
}

}  // namespace autoset
}  // namespace VARN
