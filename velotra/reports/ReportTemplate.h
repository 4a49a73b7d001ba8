// The report settings dialog that every document view shares: the report
// type and its template (Short, Full or the user's own), the report font,
// the append and grayscale flags and the page set-up of printing, kept in
// the settings group "reports". The user's template is edited here and kept
// in .grep files.
#pragma once

#include <QDialog>
#include <QString>

class QTextDocument;
class myMenu;

namespace Ui {
class ReportTemplate;
}

class ReportTemplate : public QDialog {
  Q_OBJECT
 public:
  explicit ReportTemplate(QWidget* parent = nullptr);
  ~ReportTemplate() override;

  // Members and widgets from the store, and back (saveSettings reloads).
  void loadSettings();
  void saveSettings();
  // The main window's two toggles; each stores all settings.
  void setAppendMode(bool append);
  void setGrayscale(bool grayscale);
  // 1 Short, 2 Full, 3 User-defined; any other value is kept but selects no
  // template and no radio button.
  void setReportType(int type);

  // The user's template from or to a .grep file. A failed write tells the
  // user why and keeps the old file.
  bool loadTemplateFile(const QString& path);
  bool saveTemplateFile(const QString& path);

  QString fontFamily() const { return fontFamily_; }
  int fontSize() const { return fontSize_; }
  bool grayscale() const { return grayscale_; }
  bool appendMode() const { return append_; }
  int reportType() const { return reportType_; }
  QString templateFilePath() const { return templateFilePath_; }
  // The template of the current type; null for a type outside 1 to 3.
  QTextDocument* activeTemplateDocument() const;

  // The editor's context menu, built afresh (parent: the dialog; the caller
  // deletes it). showTemplateEditorMenu runs it at the clicked place.
  myMenu* templateEditorMenu();

 signals:
  void updateReport();
  void previewReport();

 public slots:
  void insertHeader(int level);
  void insertLine();
  void insertReportTag(const QString& tag);

 private slots:
  void onShortReportClicked();
  void onFullReportClicked();
  void onUserDefinedReportClicked();
  void newTemplate();
  void openTemplateFile();
  void saveTemplateFileAs();
  void saveTemplate();
  void onApply();
  void onAccepted();
  void onRejected();
  void onPreview();
  void showTemplateEditorMenu(const QPoint& position);

 private:
  void applyWidgetValues();
  void setTemplateEditorEnabled(bool enabled);
  void setTemplateFilePath(const QString& path);
  void buildShortTemplate();
  void buildFullTemplate();
  // The line rules of the menu's insertions.
  void insertOnOwnLine(const QString& text, bool breakAtEnd);
  QString templateFolder() const;

  Ui::ReportTemplate* ui;
  QTextDocument* shortTemplate_ = nullptr;
  QTextDocument* fullTemplate_ = nullptr;
  QTextDocument* userTemplate_ = nullptr;
  int reportType_ = 1;
  QString templateFilePath_;
  QString fontFamily_;
  // What the font box shows for the stored family: fontconfig may show a
  // substitute, which must not replace the stored family on Apply.
  QString shownFamily_;
  int fontSize_ = 8;
  bool append_ = false;
  bool grayscale_ = false;
};
