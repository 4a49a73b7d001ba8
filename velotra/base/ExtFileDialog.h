// Qt's own file dialog with up to five check boxes below the file list and
// an identifier row (a label and a one-line text box). Callers set it up
// through the ordinary QFileDialog interface, run it with prompts().exec()
// and read the extra widgets once it was accepted.
#pragma once

#include <QFileDialog>
#include <cstdint>

class QCheckBox;
class QLabel;
class QLineEdit;

class ExtFileDialog : public QFileDialog {
  Q_OBJECT
 public:
  static constexpr int kMaxCheckBoxes = 5;

  // The number of check boxes is held to 0..5.
  ExtFileDialog(QWidget* parent, int checkBoxes);

  int checkBoxCount() const { return count_; }
  // The check-box operations do nothing for an index out of range.
  void setCheckBoxText(int index, const QString& text);
  void setCheckBoxToolTip(int index, const QString& text);
  void setCheckBoxChecked(int index, bool checked);
  bool isCheckBoxChecked(int index) const;  // false out of range
  void setCheckBoxEnabled(int index, bool enabled);

  void setLabelText(const QString& text);
  void setLineEditToolTip(const QString& text);  // on label and line edit
  void setLineEditText(const QString& text);
  QString lineEditText() const;
  void setLineEditStyleSheet(const QString& styleSheet);
  void setLineEditReadOnly(bool readOnly);
  void setLineEditEnabled(bool enabled);  // the label stays as it is
  void setLineEditVisible(bool visible);  // label and line edit together
  // The setups the program's file dialogs share: the detailed list and,
  // when idLabel is not empty, the identifier row under that label. Opening
  // shows the identifier a chosen file holds (read only); saving lets the
  // user set it, and asks nothing about an existing file itself: the caller
  // asks (confirmOverwrite) once the file's suffix is settled.
  void setUpToOpen(QFileDialog::FileMode mode, const QString& idLabel);
  void setUpToSave(const QString& idLabel);
  // The identifier that the file holds for the sections of `mask`, in bold;
  // `notKind` in red bold when it holds none.
  void showFileIdentifier(const QString& path, uint32_t mask, const QString& notKind);

 signals:
  // Any check box toggled, by the user or by the program.
  void checkBoxToggled();

 private:
  QCheckBox* box(int index) const;

  QWidget* checkBoxRow_ = nullptr;
  int count_ = 0;
  QCheckBox* boxes_[kMaxCheckBoxes] = {};
  QLabel* label_ = nullptr;
  QLineEdit* lineEdit_ = nullptr;
};

// Before a file is written over: true when `path` does not exist or the user
// answered Yes to "File already exists..." (prompts seam).
bool confirmOverwrite(QWidget* parent, const QString& path);
