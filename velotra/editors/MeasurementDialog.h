// The editor of a document's measurement: ID, operator, live and real time,
// start and stop, comments and tags. Ok checks the times, writes everything
// or nothing, and stays open when it cannot.
#pragma once

#include <QDateTime>
#include <QDialog>
#include <QStringList>
#include <memory>

#include "DesktopHooks.h"
#include "DocumentState.h"

namespace Ui {
class DialogMeasurement;
}
class QAbstractButton;

class DialogMeasurement : public QDialog {
  Q_OBJECT
 public:
  // document: borrowed, may be null; state: asked before Ok writes.
  DialogMeasurement(void* document, QWidget* parent = nullptr,
                    velotra::DocumentState* state = nullptr);
  ~DialogMeasurement() override;

  void initDialog();
  bool loadMeasurementFromDoc(void* document);
  bool checkTimes();
  bool setMeasurementToDoc(void* document);

  void setMenuRunner(editors::MenuRunner runner) { runMenu_ = std::move(runner); }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private slots:
  void on_doubleSpinBoxLiveTime_valueChanged(double value);
  void on_doubleSpinBoxRealTime_valueChanged(double value);
  void on_dateTimeEditMeasStart_dateTimeChanged(const QDateTime& value);
  void on_dateTimeEditMeasStop_dateTimeChanged(const QDateTime& value);
  void on_buttonBox_clicked(QAbstractButton* button);
  void on_listWidgetMeasTags_currentTextChanged(const QString& text);
  void on_listWidgetMeasTags_customContextMenuRequested(const QPoint& pos);
  void on_toolButtonAddTag_clicked();
  void deleteATag();
  void clearTags();
  void AddATagToList();

 private:
  // True when the edit of one time is taken: always after the first
  // confirmed edit, else when the user says so.
  bool confirmTimeEdit(const QString& question);
  QStringList shownTags() const;

  // What the document held when the dialog opened, put back when a write fails.
  struct Snapshot {
    QString id, opName, comments;
    QStringList tags;
    double live = 0, real = 0;
    QDateTime start, stop;
    bool hasTimes = false, hasStart = false, hasStop = false, hasTags = false;
  };
  void restore(void* document, const Snapshot& s);

  std::unique_ptr<Ui::DialogMeasurement> ui;
  void* doc = nullptr;
  velotra::DocumentState* state_ = nullptr;
  editors::MenuRunner runMenu_;
  bool loading = true;
  bool timesModified = false;
  double liveTime = 0, realTime = 0;
  QDateTime start, stop;
  bool startEdited = false, stopEdited = false;
  Snapshot opened;
};
