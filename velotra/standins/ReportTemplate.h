// Stand-in for the report settings object shared by every view: its signals
// and the append flag; the real dialog replaces it.
#pragma once

#include <QDialog>

class ReportTemplate : public QDialog {
  Q_OBJECT
 public:
  explicit ReportTemplate(QWidget* parent = nullptr) : QDialog(parent) {
    setObjectName(QStringLiteral("ReportTemplate"));
  }
  void loadSettings() {}
  void setAppendMode(bool append) { append_ = append; }
  bool appendMode() const { return append_; }

 signals:
  void updateReport();
  void previewReport();

 private:
  bool append_ = false;
};
