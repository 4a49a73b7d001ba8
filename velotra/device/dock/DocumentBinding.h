// The document side of the panel's binding: the document the device record
// belongs to, the main window's active document whose owner is asked before
// a write, the record itself (its old fixed fields from the reused
// codenames and the settings map of every other writeable parameter), and
// per board the document each channel's view holds.
#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <vector>

struct stDevice;

namespace velotra {
class ActiveDocument;
class DocumentState;
}  // namespace velotra

namespace VARN {

class DeviceControlDockWidget;
class ModelParameter;
struct ActiveNodes;

class DocumentBinding : public QObject {
  Q_OBJECT
 public:
  DocumentBinding(DeviceControlDockWidget& panel, stDevice* record);

  // The document the record belongs to; null unbinds.
  void setDocument(void* handle) { document_ = handle; }
  void* document() const { return document_; }
  // The main window's active document: the panel asks its owner before it
  // writes, and drops the binding when that document goes.
  void setActiveDocument(velotra::ActiveDocument* active);
  // The bound document's state while it is the active one, else null.
  velotra::DocumentState* boundState() const;
  // Asks the document's owner whether the device record may change now.
  bool mayWriteDocument();

  // The document's device record, which the panel keeps; null for none.
  stDevice* record() const { return record_; }
  // The record into the bound document, when it takes it now.
  void pushRecord(const char* who);
  static QString OldKeyFromCodename(const QString& codename);
  static QString ParamsMapKey(const ModelParameter* parameter);
  static QString ParamsMapValue(ModelParameter* parameter);
  void Update_Tovrin_ReusedPar(ModelParameter* parameter);
  void UpdateTovrinReusedParams();
  void UpdateTovrinParamsMap(ModelParameter* parameter);
  void FillTovrinParamsMap();
  const QStringList& reused() const { return reusedCodenames_; }

  // Channel documents: per board, the document each channel's view holds,
  // by channel index. The panel's document joins its channel's slot at each
  // change of the active channel.
  void updateChannelDocuments();
  // The open document of a board's channel, null when none is known or it
  // was closed since.
  void* channelDocument(int board, int channel) const;
  // A board's documents in channel order (null for a channel without one).
  QList<void*> channelDocuments(int board) const;

 signals:
  // Another document became the active one.
  void activeChanged();
  // The bound document's run began or ended.
  void busyChanged();

 private:
  // Whether the record may go to the document now (not during a run).
  bool documentTakesRecord() const;
  float monitoredHighVoltage();
  void dropChannelDocument(velotra::DocumentState* state);

  DeviceControlDockWidget& panel_;
  const ActiveNodes& at_;
  stDevice* record_;
  void* document_ = nullptr;
  QPointer<velotra::ActiveDocument> active_;
  QStringList reusedCodenames_;
  // A handle whose state is known is handed out only while that state is
  // open and still holds it.
  struct ChannelDocument {
    void* handle = nullptr;
    QPointer<velotra::DocumentState> state;
    bool watched = false;
    // Without a known owner a handle is kept as given; with one, it is
    // good only while that owner still holds it open.
    bool isOpen() const;
  };
  std::vector<std::vector<ChannelDocument>> channelDocuments_;
};

}  // namespace VARN
