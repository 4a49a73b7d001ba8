// Stand-in for the report settings object shared by every view: its
// signals, the append flag, the report type and a user-defined template
// (.grep, one template line per text line); the real dialog replaces it.
#pragma once

#include <QDialog>
#include <QStringList>

class ReportTemplate : public QDialog {
  Q_OBJECT
 public:
  explicit ReportTemplate(QWidget* parent = nullptr) : QDialog(parent) {
    setObjectName(QStringLiteral("ReportTemplate"));
  }
  void loadSettings() {}
  void setAppendMode(bool append) { append_ = append; }
  bool appendMode() const { return append_; }

  // 1 short, 2 full, 3 user-defined.
  void setReportType(int type) { type_ = type; }
  int reportType() const { return type_; }
  // Reads a user-defined template; false (and nothing changed) when the file
  // cannot be read.
  bool loadTemplateFile(const QString& path);
  const QStringList& templateLines() const { return lines_; }

 signals:
  void updateReport();
  void previewReport();

 private:
  bool append_ = false;
  int type_ = 1;
  QStringList lines_;
};
