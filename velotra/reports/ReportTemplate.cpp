/*
 * Runs the dialog in which the user picks a short, full or own report template, edits the own one
 * and sets font, page and output options. Apply, OK, Save and Preview first copy the widgets into
 * the members, write these to the settings and load them back, so widgets, members and stored
 * values agree before anything else happens. The dialog does not build a report itself but emits
 * updateReport or previewReport. The user's template lives in the editor's document, and the
 * remembered file path decides whether Save writes at once or asks for a name.
 */
#include "ReportTemplate.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include "About.h"
#include "IconsColours.h"
#include "Prompts.h"
#include "ReportTemplateFile.h"
#include "SavingFolders.h"
#include "UnitsTexts.h"
#include "VelotraSettings.h"
#include "ui_ReportTemplate.h"

namespace {

// Settings group of the dialog's values. onPreview spells the same group out in its full key, so
// the two have to change together.
const char* const kGroup = "reports";
// The one tag that needs an argument. insertReportTag compares the menu entry with this text to
// decide whether to add the colon and show the examples.
const QString kPurityTag = QStringLiteral("_TABPURITY");

QString templateFilter() { return ReportTemplate::tr("Report template") + QStringLiteral(" (*.grep)"); }

// Gives one string per text block, without line ends. An empty document still has one block and so
// yields one empty line.
QStringList documentLines(const QTextDocument* doc) {
  QStringList lines;
  for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) lines << b.text();
  return lines;
}

}  // namespace

ReportTemplate::ReportTemplate(QWidget* parent) : QDialog(parent), ui(new Ui::ReportTemplate) {
  ui->setupUi(this);
  setWindowTitle(tr("Report template definitions"));
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

  // This is the editor's own document, so typed text is in the template at once, with no copying
  // step. The other two documents are created here and belong to the dialog, which deletes them as
  // its children.
  userTemplate_ = ui->userDefTemplatePlainTextEdit->document();
  shortTemplate_ = new QTextDocument(this);
  fullTemplate_ = new QTextDocument(this);
  buildShortTemplate();
  buildFullTemplate();

  connect(ui->shortReportRadioButton, &QRadioButton::clicked, this, &ReportTemplate::onShortReportClicked);
  connect(ui->fullReportRadioButton, &QRadioButton::clicked, this, &ReportTemplate::onFullReportClicked);
  connect(ui->userDefReportRadioButton, &QRadioButton::clicked, this,
          &ReportTemplate::onUserDefinedReportClicked);
  connect(ui->newToolButton, &QToolButton::clicked, this, &ReportTemplate::newTemplate);
  connect(ui->openToolButton, &QToolButton::clicked, this, &ReportTemplate::openTemplateFile);
  connect(ui->saveAsToolButton, &QToolButton::clicked, this, &ReportTemplate::saveTemplateFileAs);
  connect(ui->saveToolButton, &QToolButton::clicked, this, &ReportTemplate::saveTemplate);
  connect(ui->applyToolButton, &QToolButton::clicked, this, &ReportTemplate::onApply);
  connect(ui->buttonBox, &QDialogButtonBox::accepted, this, &ReportTemplate::onAccepted);
  connect(ui->buttonBox, &QDialogButtonBox::rejected, this, &ReportTemplate::onRejected);
  connect(ui->previewToolButton, &QToolButton::clicked, this, &ReportTemplate::onPreview);
  connect(ui->userDefTemplatePlainTextEdit, &QPlainTextEdit::customContextMenuRequested, this,
          &ReportTemplate::showTemplateEditorMenu);

  // Gives the path, label, type and editor a defined state before the stored settings are read.
  setTemplateFilePath(QString());
  setReportType(1);

  ui->fontSizeSpinBox->setRange(1, 60);
  ui->fontComboBox->setFontFilters(QFontComboBox::AllFonts);
  ui->comboBoxOrientation->addItem(tr("Portrait"), 0);
  ui->comboBoxOrientation->addItem(tr("Landscape"), 1);
  // The number beside each entry is what goes into the settings, not its row: A5 is in row 2 but
  // is stored as 9. Rows can be reordered freely, but changing a number would break settings
  // already saved.
  ui->comboBoxSize->addItem(QStringLiteral("A3"), 8);
  ui->comboBoxSize->addItem(QStringLiteral("A4"), 0);
  ui->comboBoxSize->addItem(QStringLiteral("A5"), 9);
  ui->comboBoxSize->addItem(tr("Letter"), 2);

  append_ = false;
  grayscale_ = false;
  // Must come after the ranges and lists are set up, because loadSettings looks up the stored page
  // values among the entries and would find none in empty boxes.
  loadSettings();
}

ReportTemplate::~ReportTemplate() { delete ui; }

void ReportTemplate::buildShortTemplate() {
  // The order of the tags is their order in the short template. setHtml treats the line breaks as
  // white space, so the tags end up in one text block separated by spaces.
  const QStringList tags = {QStringLiteral("_TABDETECTOR"),    QStringLiteral("_TABSAMPLE"),
                            QStringLiteral("_TABEXPSETUP"),    QStringLiteral("_TABMEASUREMENT"),
                            QStringLiteral("_TABCERTIFICATE"), QStringLiteral("_TABCALALL"),
                            QStringLiteral("_TABBACKMODEL"),   QStringLiteral("_TABPEAKSEARCHMARKING"),
                            QStringLiteral("_TABNIDALL"),      QStringLiteral("_TABFIT")};
  shortTemplate_->setHtml(tags.join(QLatin1Char('\n')));
}

void ReportTemplate::buildFullTemplate() { fullTemplate_->setHtml(QStringLiteral("_TABALL")); }

// Returns null for a type outside 1 to 3. Such a type can come from the settings, which
// loadSettings passes on unchecked, so a caller has to test the result.
QTextDocument* ReportTemplate::activeTemplateDocument() const {
  switch (reportType_) {
    case 1: return shortTemplate_;
    case 2: return fullTemplate_;
    case 3: return userTemplate_;
    default: return nullptr;
  }
}

void ReportTemplate::loadSettings() {
  VelotraSettings s;
  s.beginGroup(QString::fromLatin1(kGroup));
  fontSize_ = s.value(QStringLiteral("fontsize"), 8).toInt();
  ui->fontSizeSpinBox->setValue(fontSize_);
  fontFamily_ = s.value(QStringLiteral("font"), QStringLiteral("Arial")).toString();
  ui->fontComboBox->setCurrentFont(QFont(fontFamily_));
  // The box may show another family than the stored one, for example when that font is not
  // installed. The shown name is remembered so that applyWidgetValues can tell a real choice by
  // the user from such a substitute.
  shownFamily_ = ui->fontComboBox->currentText();
  setReportType(s.value(QStringLiteral("reportType"), 1).toInt());
  append_ = s.value(QStringLiteral("append"), false).toBool();
  ui->checkBoxAppendMode->setChecked(append_);
  grayscale_ = s.value(QStringLiteral("inGrayscale"), true).toBool();
  ui->checkBoxReportGrayscale->setChecked(grayscale_);
  // findData returns -1 for a value not in the list, and the box then keeps its current entry.
  const int orientation = ui->comboBoxOrientation->findData(s.value(QStringLiteral("pageOrientation"), 0).toInt());
  if (orientation >= 0) ui->comboBoxOrientation->setCurrentIndex(orientation);
  // Searches by stored value, then falls back to the entry with value 0. A stored 9 selects row 2,
  // while an unknown 5 selects A4 in row 1. The last step, row 0 with the setting rewritten, is
  // reached only if the list has no entry with value 0.
  int size = ui->comboBoxSize->findData(s.value(QStringLiteral("pageSize"), 0).toInt());
  if (size < 0) size = ui->comboBoxSize->findData(0);
  if (size < 0) {
    size = 0;
    s.setValue(QStringLiteral("pageSize"), 0);
  }
  ui->comboBoxSize->setCurrentIndex(size);
  ui->checkBoxPreview->setChecked(s.value(QStringLiteral("showPreview"), false).toBool());
  s.endGroup();
}

// Font, type, append and grayscale are written from the members, but page orientation, page size
// and preview have no member and are taken from the widgets. The inner block closes the writing
// settings object before loadSettings opens its own.
void ReportTemplate::saveSettings() {
  {
    VelotraSettings s;
    s.beginGroup(QString::fromLatin1(kGroup));
    s.setValue(QStringLiteral("fontsize"), fontSize_);
    s.setValue(QStringLiteral("font"), fontFamily_);
    s.setValue(QStringLiteral("reportType"), reportType_);
    s.setValue(QStringLiteral("append"), append_);
    s.setValue(QStringLiteral("inGrayscale"), grayscale_);
    s.setValue(QStringLiteral("pageOrientation"), ui->comboBoxOrientation->currentData().toInt());
    s.setValue(QStringLiteral("pageSize"), ui->comboBoxSize->currentData().toInt());
    s.setValue(QStringLiteral("showPreview"), ui->checkBoxPreview->isChecked());
    s.endGroup();
  }
  loadSettings();
}

// Saving also reloads the widgets from the members, so a font size typed but not yet applied is
// replaced: with 12 in the box and 8 in fontSize_, the box shows 8 again.
void ReportTemplate::setAppendMode(bool append) {
  append_ = append;
  saveSettings();
}

void ReportTemplate::setGrayscale(bool grayscale) {
  grayscale_ = grayscale;
  saveSettings();
}

// The member changes immediately, before any Apply. A type outside 1 to 3 is kept too, but leaves
// the editor enabled or disabled as it was.
void ReportTemplate::setReportType(int type) {
  reportType_ = type;
  QRadioButton* buttons[] = {ui->shortReportRadioButton, ui->fullReportRadioButton,
                             ui->userDefReportRadioButton};
  if (type < 1 || type > 3) {
    // No template: no button may claim one. Exclusive buttons cannot all be
    // unchecked without lifting the exclusivity for a moment.
    for (QRadioButton* b : buttons) {
      b->setAutoExclusive(false);
      b->setChecked(false);
      b->setAutoExclusive(true);
    }
    return;
  }
  setTemplateEditorEnabled(type == 3);
  // setChecked does not emit clicked, so this cannot call the click slots and come back here.
  buttons[type - 1]->setChecked(true);
}

void ReportTemplate::setTemplateEditorEnabled(bool enabled) {
  ui->userDefReportTemplateLabel->setEnabled(enabled);
  ui->userDefTemplatePlainTextEdit->setEnabled(enabled);
  ui->openToolButton->setEnabled(enabled);
  ui->saveAsToolButton->setEnabled(enabled);
  ui->newToolButton->setEnabled(enabled);
}

// An empty path means that the template belongs to no file, and saveTemplate relies on that to ask
// for a name.
void ReportTemplate::setTemplateFilePath(const QString& path) {
  templateFilePath_ = path;
  ui->userDefReportTemplateLabel->setText(path.isEmpty() ? tr("User Defined Report Template")
                                                         : tr("User-defined template:") + QLatin1Char(' ') + path);
}

void ReportTemplate::applyWidgetValues() {
  // If no button is checked, which is the state after an unknown type, reportType_ keeps its
  // value.
  if (ui->shortReportRadioButton->isChecked()) reportType_ = 1;
  else if (ui->fullReportRadioButton->isChecked()) reportType_ = 2;
  else if (ui->userDefReportRadioButton->isChecked()) reportType_ = 3;
  // The family changes only if the box differs from what was last shown. If "Foo" is stored but
  // the box displays "Arial" in its place, an untouched box leaves "Foo" in the settings.
  if (ui->fontComboBox->currentText() != shownFamily_) fontFamily_ = ui->fontComboBox->currentText();
  fontSize_ = ui->fontSizeSpinBox->value();
  append_ = ui->checkBoxAppendMode->isChecked();
  grayscale_ = ui->checkBoxReportGrayscale->isChecked();
  saveSettings();
}

void ReportTemplate::onShortReportClicked() { setReportType(1); }
void ReportTemplate::onFullReportClicked() { setReportType(2); }
void ReportTemplate::onUserDefinedReportClicked() { setReportType(3); }

void ReportTemplate::newTemplate() {
  // A new template belongs to no file yet: the next Save asks for a name
  // instead of writing over the file loaded last.
  userTemplate_->clear();
  setTemplateFilePath(QString());
}

void ReportTemplate::onApply() {
  // The values are saved before the signal goes out, so whoever handles it finds the new settings.
  applyWidgetValues();
  emit updateReport();
}

void ReportTemplate::onAccepted() {
  applyWidgetValues();
  emit updateReport();
  accept();
}

void ReportTemplate::onRejected() {
  setReportType(reportType_);
  // The members still hold the font and size last applied, so they serve to undo edits in the
  // boxes. shownFamily_ is read again to keep the comparison in applyWidgetValues valid.
  ui->fontComboBox->setCurrentFont(QFont(fontFamily_));
  shownFamily_ = ui->fontComboBox->currentText();
  ui->fontSizeSpinBox->setValue(fontSize_);
  reject();
}

// Switches the stored preview setting on while the signal is handled and then puts back the value
// just saved from the check box. This relies on a direct connection: a queued receiver would run
// only after the old value is back.
void ReportTemplate::onPreview() {
  applyWidgetValues();
  const QString key = QStringLiteral("reports/showPreview");
  bool remembered;
  {
    VelotraSettings s;
    remembered = s.value(key, false).toBool();
    s.setValue(key, true);
  }
  emit previewReport();
  {
    VelotraSettings s;
    s.setValue(key, remembered);
  }
  // Brings the widgets back in line with the restored settings.
  loadSettings();
}

// ---- the user's template and its files ----

QString ReportTemplate::templateFolder() const {
  VelotraSettings s;
  // With the folder structure switched off the result is empty, and the save dialog then starts
  // from a bare file name.
  if (!s.value(QStringLiteral("default_saving_dirs/useStructure"), true).toBool()) return QString();
  return savingFolderOf(QStringLiteral("Report_templates"));
}

bool ReportTemplate::loadTemplateFile(const QString& path) {
  QStringList lines;
  // Nothing has been changed up to this point, so a file that cannot be read leaves the editor
  // text and the remembered path as they were.
  if (!reports::readTemplateFile(path, &lines)) return false;
  // This replaces the whole text and also clears the editor's undo history.
  userTemplate_->setPlainText(lines.join(QLatin1Char('\n')));
  setTemplateFilePath(QFileInfo(path).canonicalFilePath());
  return true;
}

bool ReportTemplate::saveTemplateFile(const QString& path) {
  QString error;
  if (!reports::writeTemplateFile(path, documentLines(userTemplate_), &error)) {
    prompts().warning(this, tr("Save report template"),
                      tr("The report template could not be written to %1:\n%2\nThe file was left as it was.")
                          .arg(QDir::toNativeSeparators(path), error));
    return false;
  }
  // The path is taken over only after a successful write. The order matters because
  // canonicalFilePath returns an empty string for a file that does not exist, and after a failure
  // the next Save still aims at the earlier file.
  setTemplateFilePath(QFileInfo(path).canonicalFilePath());
  prompts().information(this, QString(), tr("Current report settings successfully saved."));
  return true;
}

void ReportTemplate::openTemplateFile() {
  const QStringList files =
      prompts().openFileNames(this, tr("Open a report template"), templateFolder(), templateFilter());
  if (!files.isEmpty()) loadTemplateFile(files.first());
}

void ReportTemplate::saveTemplateFileAs() {
  // Suggests the name up to its first dot, so "daily.v2.grep" becomes "daily". Without a
  // remembered file the result is empty and "New" takes its place.
  QString suggested = QFileInfo(templateFilePath_).fileName().section(QLatin1Char('.'), 0, 0);
  if (suggested.isEmpty()) suggested = tr("New");
  const QString folder = templateFolder();
  const QString start = folder.isEmpty() ? suggested : QDir(folder).filePath(suggested);
  const QString file = prompts().saveFileName(this, tr("Save as report template"), start, templateFilter());
  if (!file.isEmpty()) saveTemplateFile(file);
}

void ReportTemplate::saveTemplate() {
  // Save stores the dialog's options as well as the template text. What goes into the file is the
  // user's template, whichever report type is selected.
  applyWidgetValues();
  if (!templateFilePath_.isEmpty()) saveTemplateFile(templateFilePath_);
  else saveTemplateFileAs();
}

// ---- the editor's menu ----

myMenu* ReportTemplate::templateEditorMenu() {
  const QString icons = toolbarIconFolder();
  // The caller has to delete the returned menu. The dialog is just its parent, so without that
  // every right click would leave another menu behind until the dialog closes.
  auto* menu = new myMenu(this);
  const QString headerTip = tr("You should update the text for your header");
  const struct {
    QString text, icon;
    int level;
  } headers[] = {{tr("Add header 1"), icons + QStringLiteral("Header1.png"), 1},
                 {tr("Add header 2"), icons + QStringLiteral("Header2.png"), 2},
                 {tr("Add header 3"), QStringLiteral(":/main/icons/main/Header3.png"), 3}};
  for (const auto& h : headers) {
    QAction* a = menu->addAction(QIcon(h.icon), h.text);
    a->setToolTip(headerTip);
    // Copied because the action fires long after the headers array and the loop variable are gone.
    const int level = h.level;
    connect(a, &QAction::triggered, this, [this, level]() { insertHeader(level); });
  }
  QAction* line = menu->addAction(QIcon(QStringLiteral(":/main/icons/main/Line.png")), tr("Add line"));
  line->setToolTip(tr("Add horizontal line separator"));
  connect(line, &QAction::triggered, this, &ReportTemplate::insertLine);

  auto* tags = new myMenu(tr("Add report tag"), menu);
  tags->setIcon(QIcon(icons + QStringLiteral("Tag.png")));
  menu->addMenu(tags);
  // Tags listed before the first group go directly into the tag menu.
  QMenu* group = tags;
  for (const QString& entry : reportTemplateTags()) {
    // The list is flat: an entry "GROUP_X" opens a submenu "X", the six characters of the prefix
    // being cut off, and the tags after it go there until the next group. Submenus hang from the
    // tag menu and are not nested.
    if (entry.startsWith(QLatin1String("GROUP_"))) {
      auto* sub = new myMenu(entry.mid(6), tags);
      tags->addMenu(sub);
      group = sub;
      continue;
    }
    QAction* a = group->addAction(entry);
    a->setToolTip(reportTagDescription(entry));
    connect(a, &QAction::triggered, this, [this, entry]() { insertReportTag(entry); });
  }
  return menu;
}

void ReportTemplate::showTemplateEditorMenu(const QPoint& position) {
  myMenu* menu = templateEditorMenu();
  // exec returns only once the menu is closed, so the menu can be deleted right after it, together
  // with its actions and submenus.
  menu->exec(ui->userDefTemplatePlainTextEdit->mapToGlobal(position));
  delete menu;
}

void ReportTemplate::insertOnOwnLine(const QString& text, bool breakAtEnd) {
  QPlainTextEdit* editor = ui->userDefTemplatePlainTextEdit;
  QTextCursor cursor = editor->textCursor();
  // Moving to the end of the line first means that the text under the cursor is not split and a
  // selection is not overwritten. An empty line is used as it is, otherwise a new one is started:
  // inserting in the middle of "abc" leaves "abc" and puts the text below it.
  cursor.movePosition(QTextCursor::EndOfBlock);
  if (!cursor.block().text().isEmpty()) cursor.insertBlock();
  cursor.insertText(text);
  // A fresh line is added only at the end of the document, so inserting between existing lines
  // leaves no blank line there.
  if (breakAtEnd && cursor.atEnd()) cursor.insertBlock();
  // textCursor returned a copy, so the editor's visible cursor moves only when it is set back.
  editor->setTextCursor(cursor);
}

void ReportTemplate::insertHeader(int level) {
  insertOnOwnLine(QStringLiteral("<h%1>%2</h%1>").arg(level).arg(tr("Type your header text here")), true);
}

void ReportTemplate::insertLine() { insertOnOwnLine(QStringLiteral("<hr>"), true); }

void ReportTemplate::insertReportTag(const QString& tag) {
  if (tag != kPurityTag) {
    insertOnOwnLine(tag, true);
    return;
  }
  // The nuclide is typed right after the colon.
  insertOnOwnLine(tag + QLatin1Char(':'), false);
  QString examples = QStringLiteral("%1:Co-60\n%1:Cs137\n%1:Tc99m\n...");
  // Fills the tag into all three example lines, so the first reads "_TABPURITY:Co-60".
  examples.replace(QLatin1String("%1"), kPurityTag);
  prompts().message(this, QMessageBox::Information, QString(),
                    tr("You must add the interest nuclide after the tag.") + QLatin1Char('\n') + tr("Examples:") +
                        QStringLiteral("\n\n") + examples);
}
