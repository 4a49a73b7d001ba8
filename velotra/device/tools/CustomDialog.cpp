/*
 * Builds a warning or question box from a table of fixed texts and records what the user chose.
 * The constructor takes the entry for its kind, fills the form from it and decides which slots the
 * two buttons run. The button slots set answer before they close the box, and the check box sets
 * askAgain, so the owner can read the outcome from these public members afterwards. For the kinds
 * tied to the signal inspector, the slots also show or close that borrowed window.
 */
#include "CustomDialog.h"

#include <QTextCursor>

#include "ui_custom_dialog.h"

namespace {

struct KindText {
  const char* text;
  bool askBox;   // "Do not ask again", else "Do not show again"
  int buttons;   // 0: "Yes" and "No"; 1: "Ok"
  bool picture;  // appended below the picture
  int width, height;
};

// The index is the kind number, so the entries must stay in the order of the Kind enum, and the
// range test in the constructor must follow the size of the array. QT_TRANSLATE_NOOP only marks
// the texts for translation; tr() looks them up when a dialog is built, under the same context
// name.
const KindText kKinds[11] = {
    {QT_TRANSLATE_NOOP("custom_dialog",
                       "Acquisition is running, by enabling the signal inspector statistics will "
                       "be invalidated.\n\n "
                       "Start signal inspector anyway?"),
     true, 0, false, 400, 250},
    {QT_TRANSLATE_NOOP("custom_dialog",
                       "Check lists save options when coincidence mode is active:\n if saturated "
                       "and/or energy skim "
                       "events are discarded, output files may not be properly aligned."),
     false, 1, false, 480, 230},
    {QT_TRANSLATE_NOOP(
         "custom_dialog",
         "Gain stabilization enabled.\n - The peak inside the user defined ROI will be taken as "
         "reference.\n - The ROI limits should be at least 2 sigma from the peak centroid.\n - "
         "Gain "
         "stabilization will be active after the Stabilization time.\n - The Stabilization time "
         "value "
         "should not be too small if count rate is low."),
     false, 1, false, 610, 250},
    {QT_TRANSLATE_NOOP("custom_dialog",
                       "Coincidence mode enabled.\n NOTE: the coincidence window should be smaller "
                       "than the peaking "
                       "time.\n(The peaking time is the sum of the trapezoid rise time and the "
                       "position on the flat top "
                       "where energy is calculated)\n "),
     false, 1, true, 540, 470},
    {QT_TRANSLATE_NOOP(
         "custom_dialog",
         "Coincidence mode is active for both device channels.\n NOTE: - the peaking time should "
         "be the "
         "same for both channels.\n- the coincidence window should be smaller than the peaking "
         "time.\n(The peaking time is the sum of the trapezoid rise time and the position on the "
         "flat top "
         "where energy is calculated)\n "),
     false, 1, true, 540, 470},
    {QT_TRANSLATE_NOOP("custom_dialog",
                       "Enabling SYNC start mode.\n Make sure that the SATA cable is "
                       "connected.\nNOTE: acquisition "
                       "start/stop is now controlled by the master device; any start/stop command "
                       "issued to the slave "
                       "device will be ignored.\nWARNING: acquisition time preset, if set, must be "
                       "the same on both "
                       "master and slave devices."),
     false, 1, false, 400, 230},
    {QT_TRANSLATE_NOOP("custom_dialog",
                       "Custom parameters should be defined by expert users only.\nAre you sure "
                       "you want to enable "
                       "advanced settings?"),
     true, 0, false, 400, 200},
    {QT_TRANSLATE_NOOP("custom_dialog",
                       "MCS mode is active, by enabling the signal inspector the spectrum will be "
                       "reset and MCS data "
                       "will not be available.\n\n Start signal inspector anyway?"),
     true, 0, false, 400, 250},
    {QT_TRANSLATE_NOOP("custom_dialog",
                       "MCS counting mode is MCS on SCA, but SCA is not active. No MCS data will "
                       "be available.\nEnable "
                       "the SCA from the Energy filter tab."),
     true, 1, false, 400, 200},
    {QT_TRANSLATE_NOOP(
         "custom_dialog",
         "Device start mode is SYNC, set start mode to Software in order to use the signal "
         "inspector.\n\n"),
     false, 1, false, 400, 200},
    {QT_TRANSLATE_NOOP("custom_dialog",
                       "Data acquisition is armed, start/stop is now controlled by the external "
                       "signal.\nif lists are "
                       "enabled, consider selecting 'Increment filename number' option."),
     false, 1, false, 400, 230},
};

}  // namespace

custom_dialog::custom_dialog(QWidget* parent, QWidget* inspector, int kind)
    : QDialog(parent),
      ui_(std::make_unique<Ui::custom_dialog>()),
      inspector_(inspector),
      kind_(kind) {
  ui_->setupUi(this);
  ui_->checkBox_ask->setChecked(false);
  connect(ui_->pushButton_ok, &QPushButton::clicked, this, &custom_dialog::YesClicked);
  connect(ui_->pushButton_no, &QPushButton::clicked, this, &custom_dialog::NoClicked);
  connect(ui_->checkBox_ask, &QCheckBox::stateChanged, this, &custom_dialog::askChanged);
  // A kind outside the table keeps the form's own text and size, and both buttons with their plain
  // slots.
  if (kind >= 0 && kind <= 10) {
    const KindText& k = kKinds[kind];
    const QString text = tr(k.text);
    if (k.picture) {
      // The text is inserted at the end of the document that setupUi filled; setPlainText would
      // replace that whole document, picture included.
      QTextCursor end(ui_->textEdit->document());
      end.movePosition(QTextCursor::End);
      end.insertText(text);
    } else {
      ui_->textEdit->setPlainText(text);
    }
    ui_->checkBox_ask->setText(k.askBox ? tr("Do not ask again") : tr("Do not show again"));
    if (k.buttons == 1) {
      // The button that stays is the "no" button under a new label, so acknowledging such a
      // message gives answer = false. removeWidget only takes the other button out of the layout;
      // it is still a child of the dialog and has to be hidden as well.
      ui_->pushButton_no->setText(tr("Ok"));
      ui_->buttonRow->removeWidget(ui_->pushButton_ok);
      ui_->pushButton_ok->hide();
    }
    resize(k.width, k.height);
    if (kind == InspectorWhileAcquiring || kind == InspectorInMcs) {
      // Without this, YesClicked and NoClicked would still run beside the slots connected next.
      disconnect(ui_->pushButton_ok, &QPushButton::clicked, nullptr, nullptr);
      disconnect(ui_->pushButton_no, &QPushButton::clicked, nullptr, nullptr);
      connect(ui_->pushButton_ok, &QPushButton::clicked, this,
              &custom_dialog::show_digitaloscilloscope);
      connect(ui_->pushButton_no, &QPushButton::clicked, this,
              &custom_dialog::hide_digitaloscilloscope);
    } else if (kind == InspectorInSync) {
      // With the box hidden, askAgain stays true and this message cannot be silenced. NoClicked
      // stays connected here; Qt calls slots in the order of connection, so it runs first and the
      // inspector is closed after it.
      ui_->checkBox_ask->hide();
      connect(ui_->pushButton_no, &QPushButton::clicked, this,
              &custom_dialog::hide_digitaloscilloscope);
    }
  }
  // The whole text at 12 points, centred, with nothing left selected.
  QTextCursor cursor = ui_->textEdit->textCursor();
  // A second cursor does the formatting, so the widget's own cursor never holds the selection.
  // Merging sets just the point size and the alignment and keeps the other format properties.
  QTextCursor all(ui_->textEdit->document());
  all.select(QTextCursor::Document);
  QTextCharFormat size;
  size.setFontPointSize(12);
  all.mergeCharFormat(size);
  QTextBlockFormat centre;
  centre.setAlignment(Qt::AlignHCenter);
  all.mergeBlockFormat(centre);
  ui_->textEdit->setTextCursor(cursor);
  setWindowTitle(tr("warning message"));
  hide();
}

// Defined here because the unique_ptr needs the complete form type, which the header only
// declares.
custom_dialog::~custom_dialog() = default;

void custom_dialog::YesClicked() {
  answer = true;
  close();
}

void custom_dialog::NoClicked() {
  answer = false;
  close();
}

// The argument is a Qt check state in which 0 means unchecked, so clearing the box again sets
// askAgain back to true.
void custom_dialog::askChanged(int checked) { askAgain = checked == 0; }

// The "yes" answer of kinds 0 and 7. The QPointer turns null when the inspector is deleted
// elsewhere; proceed is set in that case too, and only the showing is left out.
void custom_dialog::show_digitaloscilloscope() {
  answer = true;
  if (inspector_) {
    inspector_->close();
    proceed = true;
    // Qt hides a window when its flags change, so show() has to follow this call.
    inspector_->setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowMinimizeButtonHint |
                               Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    inspector_->show();
  } else {
    proceed = true;
  }
  close();
}

// The "no" answer of kinds 0 and 7, and the second slot behind the single button of kind 9. It
// leaves proceed as it was.
void custom_dialog::hide_digitaloscilloscope() {
  answer = false;
  if (inspector_) inspector_->close();
  close();
}
