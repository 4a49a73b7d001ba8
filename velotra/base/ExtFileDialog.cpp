/*
 * Adds to Qt's file dialog a row of check boxes and an identifier row of label and line edit, and
 * asks before a file is overwritten. The constructor creates every extra widget, so the setters
 * only change what is already there. setUpToOpen() and setUpToSave() choose the mode and whether
 * the identifier row is seen; showFileIdentifier() then fills it with what readFileIds() finds in
 * a file. Saving turns off Qt's own overwrite question, so the caller has to run
 * confirmOverwrite() on the final path.
 */
#include "ExtFileDialog.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>

#include "FileDialogRows.h"
#include "FileKinds.h"
#include "Prompts.h"

// useQtFileDialog() has to come first: the appended rows need the grid layout and the button box
// lookup needs the child widgets, and both exist only in Qt's non-native dialog.
ExtFileDialog::ExtFileDialog(QWidget* parent, int checkBoxes) : QFileDialog(parent) {
  useQtFileDialog(this);

  QBoxLayout* boxes = nullptr;
  checkBoxRow_ = makeFileDialogRow(this, &boxes);
  checkBoxRow_->setObjectName(QStringLiteral("checkBoxRow"));
  // 7 gives 5 and -1 gives 0, so the loop stays inside boxes_, and box() later uses count_ as its
  // limit.
  count_ = qBound(0, checkBoxes, kMaxCheckBoxes);
  for (int i = 0; i < count_; ++i) {
    boxes_[i] = new QCheckBox(boxes->parentWidget());
    boxes_[i]->setObjectName(QStringLiteral("checkBox%1").arg(i));
    boxes->addWidget(boxes_[i]);
    // Signal to signal: the checked state is dropped and no index is passed on, so a receiver has
    // to read the boxes itself.
    connect(boxes_[i], &QCheckBox::toggled, this, &ExtFileDialog::checkBoxToggled);
  }
  appendFileDialogRow(this, checkBoxRow_);

  auto* idRow = new QWidget(this);
  idRow->setObjectName(QStringLiteral("identifierRow"));
  idRow->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  auto* idLayout = new QHBoxLayout(idRow);
  setBoxMargins(idLayout, 0, 5);
  label_ = new QLabel(idRow);
  label_->setObjectName(QStringLiteral("identifierLabel"));
  lineEdit_ = new QLineEdit(idRow);
  lineEdit_->setObjectName(QStringLiteral("identifierLineEdit"));
  lineEdit_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  idLayout->addWidget(label_);
  idLayout->addWidget(lineEdit_);
  // Keeps the line edit clear of the dialog's buttons column.
  const auto* buttons = findChild<QDialogButtonBox*>();
  idLayout->addSpacing(buttons ? buttons->sizeHint().width() : 0);
  // Only the two widgets are hidden, not their row; setLineEditVisible() brings them back.
  label_->hide();
  lineEdit_->hide();
  appendFileDialogRow(this, idRow);

  // Comes after both rows are in the grid, so that the size hint includes them.
  resize(sizeHint());
}

// The check is against count_, not the array size: with two boxes, index 2 gives null although
// boxes_ has five slots. Each check box operation relies on that null.
QCheckBox* ExtFileDialog::box(int index) const { return index >= 0 && index < count_ ? boxes_[index] : nullptr; }

void ExtFileDialog::setCheckBoxText(int index, const QString& text) {
  if (QCheckBox* b = box(index)) b->setText(text);
}

void ExtFileDialog::setCheckBoxToolTip(int index, const QString& text) {
  if (QCheckBox* b = box(index)) b->setToolTip(text);
}

void ExtFileDialog::setCheckBoxChecked(int index, bool checked) {
  if (QCheckBox* b = box(index)) b->setChecked(checked);
}

bool ExtFileDialog::isCheckBoxChecked(int index) const {
  const QCheckBox* b = box(index);
  return b && b->isChecked();
}

void ExtFileDialog::setCheckBoxEnabled(int index, bool enabled) {
  if (QCheckBox* b = box(index)) b->setEnabled(enabled);
}

void ExtFileDialog::setUpToOpen(QFileDialog::FileMode mode, const QString& idLabel) {
  setFileMode(mode);
  setViewMode(QFileDialog::Detail);
  setAcceptMode(QFileDialog::AcceptOpen);
  setLineEditVisible(!idLabel.isEmpty());
  // Without a label the row is hidden, and its text, read-only and enabled states stay as they
  // were.
  if (idLabel.isEmpty()) return;
  setLineEditEnabled(true);
  setLineEditReadOnly(true);
  setLabelText(idLabel);
}

void ExtFileDialog::setUpToSave(const QString& idLabel) {
  setFileMode(QFileDialog::AnyFile);
  setOption(QFileDialog::DontConfirmOverwrite, true);
  setViewMode(QFileDialog::Detail);
  setAcceptMode(QFileDialog::AcceptSave);
  setLineEditVisible(!idLabel.isEmpty());
  if (idLabel.isEmpty()) return;
  setLineEditEnabled(true);
  setLineEditReadOnly(false);
  setLabelText(idLabel);
}

void ExtFileDialog::setLabelText(const QString& text) { label_->setText(text); }

void ExtFileDialog::setLineEditToolTip(const QString& text) {
  label_->setToolTip(text);
  lineEdit_->setToolTip(text);
}

void ExtFileDialog::setLineEditText(const QString& text) { lineEdit_->setText(text); }

QString ExtFileDialog::lineEditText() const { return lineEdit_->text(); }

void ExtFileDialog::setLineEditStyleSheet(const QString& styleSheet) { lineEdit_->setStyleSheet(styleSheet); }

void ExtFileDialog::showFileIdentifier(const QString& path, uint32_t mask, const QString& notKind) {
  const QStringList ids = readFileIds({path}, mask);
  setLineEditText(ids.isEmpty() ? notKind : ids.first());
  // The style is set on both outcomes, so the red of one file does not stay on when the next one
  // has an identifier.
  setLineEditStyleSheet(ids.isEmpty() ? QStringLiteral("QLineEdit { font-weight: bold; color: red;}")
                                      : QStringLiteral("QLineEdit { font-weight: bold; }"));
}

void ExtFileDialog::setLineEditReadOnly(bool readOnly) { lineEdit_->setReadOnly(readOnly); }

void ExtFileDialog::setLineEditEnabled(bool enabled) { lineEdit_->setEnabled(enabled); }

void ExtFileDialog::setLineEditVisible(bool visible) {
  label_->setVisible(visible);
  lineEdit_->setVisible(visible);
}

bool confirmOverwrite(QWidget* parent, const QString& path) {
  // A new file needs no question. Otherwise only an explicit Yes returns true; any other result of
  // the message counts as a refusal.
  if (!QFileInfo::exists(path)) return true;
  return prompts().message(parent, QMessageBox::Question, QString(),
                           ExtFileDialog::tr("File already exists...") + QStringLiteral("\n\n") +
                               ExtFileDialog::tr("Overwrite this file?") + QLatin1Char('\n') + path,
                           QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}
