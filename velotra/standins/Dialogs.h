// Stand-ins for the dialogs that the shell's commands open: the
// spectra-summing and activity-decay tools. Each is an empty modal dialog
// with the constructor, members and signals the window uses; the real
// dialogs replace them.
#pragma once

#include <QDateTime>
#include <QDialog>
#include <QString>

class cNukeLib;

class ToolSumSpectra : public QDialog {
  Q_OBJECT
 public:
  ToolSumSpectra(QWidget* parent, void* nukeLibHandle);

 signals:
  void openOutputFile(QString strFilename);
};

class ToolActivityDecay : public QDialog {
  Q_OBJECT
 public:
  ToolActivityDecay(cNukeLib* library, QWidget* parent = nullptr);
  void setDocumentDates(const QDateTime& sample, const QDateTime& stop);
  bool hasDocumentDates() const { return sample_.isValid() && stop_.isValid(); }

 private:
  QDateTime sample_, stop_;
};
