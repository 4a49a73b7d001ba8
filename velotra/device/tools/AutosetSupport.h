// What the two autoset dialogs share: the board parameters of each search,
// the watches that write the status and warning texts, the pole-zero
// display, the reading of a value field and the pole zero's temporary
// filter settings.
#pragma once

#include <QString>
#include <optional>
#include <string>
#include <vector>

class QLineEdit;
class QWidget;

namespace VARN {

class Channel;
class ModelParameter;
class ParametrizedBase;
class VARNMCAException;
class VARNMonitor;

namespace autoset {

// The status texts the watches write; the dialogs react to them.
inline const QString kRunning = QStringLiteral("Running ...");
inline const QString kReady = QStringLiteral("Ready");
inline const QString kFailed = QStringLiteral("Failed!");

struct Search {
  int kind;  // 1 DC offset, 2 threshold, 3 pole zero
  const char* setting;
  const char* value;
  const char* running;
  const char* found;
  const char* failure;
  std::vector<std::pair<const char*, const char*>> warnings;  // flag, text
};

// The search of a channel setting; null for any other codename.
const Search* searchOfSetting(const std::string& codename);
const Search& searchOfKind(int kind);

// A flag of the board is set when it reads other than zero (a reading that
// is not a number counts as set).
bool flagSet(ModelParameter* parameter);
// Registers the running, found and failure watches of the search on the
// status field and its warnings on the warning field (none when null).
// Throws VARNMCAException when the board lacks one of the parameters.
void watchSearch(VARNMonitor& monitor, ParametrizedBase* board, const Search& search,
                 QLineEdit* status, QLineEdit* warning);
// The pole zero's value in microseconds and its grade in words, on the
// board's parameters; whether the board grades its pole zero.
bool installPoleZeroDisplay(ParametrizedBase* board);
QString gradeText(double grade);
// "color:red", "color:orange", "color:green" for the grades, else empty.
QString gradeStyle(const QString& grade);
QString warningToolTip(int kind);

// The number a value field shows; nothing for an empty field or a text
// that is not a number, so that nothing is ever written from it.
std::optional<double> shownValue(const QLineEdit* field);
QString numberText(double value);
// "<what>: <message> [ERR <code>]" as the boxes show it.
QString errorText(const QString& what, const VARNMCAException& e);

// Flat top and rise time of the channel, set to what the pole-zero search
// needs and put back afterwards. Only values that were read are put back,
// and only once.
class TemporaryFilter {
 public:
  explicit TemporaryFilter(Channel* channel) : channel_(channel) {}
  // Reads and keeps both values; throws when either read fails (nothing is
  // kept then).
  void keep();
  // Flat top 1 and rise time 12, in the units the parameters show; throws
  // on a refused write (the rise time is then left).
  void apply();
  // Writes the kept values back and forgets them; nothing when none are
  // kept. Throws on a refused write.
  void restore();
  bool holds() const { return kept_; }

 private:
  ModelParameter* parameter(const char* codename) const;
  Channel* channel_;
  double flat_ = 0, rise_ = 0;
  bool kept_ = false;
};

// A refused stop is logged and told; the caller's remaining steps go on.
void reportStopError(QWidget* parent, const VARNMCAException& e);
// A refused start is logged and told.
void reportStartError(QWidget* parent, const VARNMCAException& e);
// The pole zero's temporary filter settings, or a found value, refused.
void reportFilterError(QWidget* parent, const VARNMCAException& e);
void reportSetError(QWidget* parent, const VARNMCAException& e);
// Asks whether the values a stopped search found are set; true unless the
// answer is No.
bool askSetFound(QWidget* parent, const QString& text);

// The grade field's colour for a grade; other texts leave it as it is.
void showGrade(QLineEdit* field, const QString& grade);
// Steps the count of "High" grades in a row on the grade the field shows;
// true once ten came in a row, which completes the pole-zero search.
bool countHighGrade(const QLineEdit* field, int& count);

}  // namespace autoset
}  // namespace VARN
