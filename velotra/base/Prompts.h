// Every modal message, question, input box, file dialog and modal dialog of
// the program goes through one Prompts object. The default shows the real
// dialogs; tests and unattended runs install a ScriptedPrompts, so nothing
// ever waits for a person there.
#pragma once

#include <QColor>
#include <QLineEdit>
#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>

class QDialog;
class QWidget;

class Prompts {
 public:
  virtual ~Prompts() = default;

  virtual QMessageBox::StandardButton message(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                              const QString& text,
                                              QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                              QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
  virtual QString openFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter,
                               QString* selectedFilter = nullptr);
  virtual QStringList openFileNames(QWidget* parent, const QString& caption, const QString& dir,
                                    const QString& filter, QString* selectedFilter = nullptr);
  virtual QString saveFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter,
                               QString* selectedFilter = nullptr);
  virtual QString existingDirectory(QWidget* parent, const QString& caption, const QString& dir);
  // The colour dialog, without an alpha channel: an invalid colour when cancelled.
  virtual QColor colour(QWidget* parent, const QColor& initial, const QString& title);
  virtual QString text(QWidget* parent, const QString& title, const QString& label, const QString& value,
                       bool* ok, QLineEdit::EchoMode mode = QLineEdit::Normal);
  virtual QString item(QWidget* parent, const QString& title, const QString& label, const QStringList& items,
                       int current, bool editable, bool* ok);
  virtual int integer(QWidget* parent, const QString& title, const QString& label, int value, int min, int max,
                      bool* ok);
  virtual double real(QWidget* parent, const QString& title, const QString& label, double value, double min,
                      double max, int decimals, bool* ok);
  // A modal dialog of our own: returns its result code (QDialog::Accepted or
  // Rejected). The caller owns the dialog: it is not deleted on close, even
  // when it was made to delete itself.
  virtual int exec(QDialog* dialog);

  // Short forms of message().
  void information(QWidget* parent, const QString& title, const QString& text);
  void warning(QWidget* parent, const QString& title, const QString& text);
  void critical(QWidget* parent, const QString& title, const QString& text);
  QMessageBox::StandardButton question(QWidget* parent, const QString& title, const QString& text,
                                       QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::No,
                                       QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);

  // The object in use: the installed one, else the default.
  static Prompts& get();
  // Installs p (not owned) in place of the default; nullptr restores it.
  static void install(Prompts* p);
};

inline Prompts& prompts() { return Prompts::get(); }

// Answers from a queue, in order; when the queue is empty every question
// takes its default answer (the default button, the given value, an empty
// file name, a rejected dialog). Every question is recorded, so a test can
// check what was asked and an unattended run can log it.
class ScriptedPrompts : public Prompts {
 public:
  struct Asked {
    QString kind;   // "message", "openFileName", "saveFileName", "text", "exec", ...
    QString title;  // caption or window title
    QString text;   // message text or label
    QString answer; // what was answered, as text
    QMessageBox::Icon icon = QMessageBox::NoIcon;  // of a message
    QString folder{};                              // where a file dialog started
    QString filter{};                              // a file dialog's filters, ";;"-separated
  };
  struct Answer {
    QMessageBox::StandardButton button = QMessageBox::NoButton;  // for message()
    QString text;                                                // file name, text, item, number
    QStringList texts;                                           // for openFileNames()
    bool ok = true;                                              // false: the user cancelled
    int dialogResult = 0;                                        // for exec()
    // Run on the dialog before exec() returns (fill fields, click buttons).
    std::function<void(QDialog*)> onDialog{};
  };

  void push(const Answer& a) { answers_.push_back(a); }
  void pushButton(QMessageBox::StandardButton b);
  void pushText(const QString& t);
  void pushCancel();
  void pushDialog(int result, std::function<void(QDialog*)> onDialog = nullptr);
  int pending() const { return answers_.size(); }
  const QVector<Asked>& asked() const { return asked_; }
  void clearAsked() { asked_.clear(); }

  QMessageBox::StandardButton message(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                      const QString& text, QMessageBox::StandardButtons buttons,
                                      QMessageBox::StandardButton defaultButton) override;
  QString openFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter,
                       QString* selectedFilter) override;
  QStringList openFileNames(QWidget* parent, const QString& caption, const QString& dir, const QString& filter,
                            QString* selectedFilter) override;
  QString saveFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter,
                       QString* selectedFilter) override;
  QString existingDirectory(QWidget* parent, const QString& caption, const QString& dir) override;
  // Answers with the colour named by the answer's text; a cancel (or no
  // answer) gives an invalid colour.
  QColor colour(QWidget* parent, const QColor& initial, const QString& title) override;
  QString text(QWidget* parent, const QString& title, const QString& label, const QString& value, bool* ok,
               QLineEdit::EchoMode mode) override;
  QString item(QWidget* parent, const QString& title, const QString& label, const QStringList& items, int current,
               bool editable, bool* ok) override;
  int integer(QWidget* parent, const QString& title, const QString& label, int value, int min, int max,
              bool* ok) override;
  double real(QWidget* parent, const QString& title, const QString& label, double value, double min, double max,
              int decimals, bool* ok) override;
  int exec(QDialog* dialog) override;

 private:
  bool take(Answer* a);
  QVector<Answer> answers_;
  QVector<Asked> asked_;
};

// Installs a ScriptedPrompts for the lifetime of the object (tests).
class ScopedPrompts {
 public:
  ScopedPrompts() { Prompts::install(&scripted); }
  ~ScopedPrompts() { Prompts::install(nullptr); }
  ScopedPrompts(const ScopedPrompts&) = delete;
  ScopedPrompts& operator=(const ScopedPrompts&) = delete;
  ScriptedPrompts scripted;
};
