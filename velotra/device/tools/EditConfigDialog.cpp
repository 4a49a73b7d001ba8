/*
 * Turns a board's configuration text into a two-column table and the edited table back into text
 * for the board. The constructor reads the text once into textAsRead_ and fills the rows that
 * configRows makes from it; OkClicked gives the same text and the current rows to configUpload and
 * sends the result. In between, ParamValueChanged checks an edit as it is made and, when the ROI
 * count changes, has limit rows added or removed. valuesAsRead_ runs parallel to the table, so a
 * row inserted or removed must be inserted or removed in both.
 */
#include "EditConfigDialog.h"

#include <QHeaderView>
#include <QSignalBlocker>

#include "Board.h"
#include "Channel.h"
#include "DeviceException.h"
#include "DeviceLog.h"
#include "Prompts.h"
#include "Spectra.h"
#include "ui_varn_EditCnfg.h"
#include "varnmca.h"

namespace VARN {

namespace {

QTableWidgetItem* cell(const QString& text, bool editable) {
  auto* item = new QTableWidgetItem(text);
  item->setTextAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
  if (!editable) item->setFlags(item->flags() & ~Qt::ItemIsEditable);
  return item;
}

QString errorText(const VARNMCAException& e) {
  return QString::fromStdString(e.message()) + QStringLiteral(" [ERR %1]").arg(e.code());
}

}  // namespace

varn_EditCnfg::varn_EditCnfg(Board* board, QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::varn_EditCnfg>()), board_(board) {
  ui_->setupUi(this);
  QTableWidget* t = ui_->tableWidget_config;
  t->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  connect(ui_->pushButton_apply, &QPushButton::clicked, this, &varn_EditCnfg::OkClicked);
  connect(ui_->pushButton_cancel, &QPushButton::clicked, this, &varn_EditCnfg::CancelClicked);
  try {
    if (!board_) throw VARNMCAException("No board.", std::string(), -1);
    textAsRead_ = QString::fromUtf8(QByteArray::fromStdString(board_->readConfigFile()));
  } catch (const VARNMCAException& e) {
    failed_ = true;
    logger().log(kLevelError, "An error occurred getting current settings: " + e.fullText());
    prompts().critical(
        parent, tr("Config"),
        QStringLiteral("An error occurred reading current settings: %1.").arg(errorText(e)));
    return;
  }
  const ConfigRows filled = configRows(textAsRead_);
  t->setRowCount(filled.rows.size());
  for (int i = 0; i < filled.rows.size(); ++i) appendRow(i, filled.rows[i]);
  roiCount_ = filled.roiCount;
  // Connected only after the table is filled: earlier, the cells set by appendRow would be checked
  // as if the user had typed them.
  connect(t, &QTableWidget::itemChanged, this, &varn_EditCnfg::ParamValueChanged);
}

varn_EditCnfg::~varn_EditCnfg() = default;

int varn_EditCnfg::exec() {
  if (failed_) {
    setResult(QDialog::Rejected);
    return QDialog::Rejected;
  }
  return QDialog::exec();
}

void varn_EditCnfg::appendRow(int row, const ConfigRow& r) {
  QTableWidget* t = ui_->tableWidget_config;
  t->setItem(row, 0, cell(r.name, false));
  t->setItem(row, 1, cell(r.value, true));
  // Inserted at the row's index, not at the end: later values move down just as insertRow moved
  // their rows, so one index still finds both.
  valuesAsRead_.insert(row, r.value);
}

QVector<ConfigRow> varn_EditCnfg::rows() const {
  QVector<ConfigRow> out;
  const QTableWidget* t = ui_->tableWidget_config;
  for (int r = 0; r < t->rowCount(); ++r)
    if (t->item(r, 0) && t->item(r, 1))
      out << ConfigRow{t->item(r, 0)->text(), t->item(r, 1)->text()};
  return out;
}

void varn_EditCnfg::ParamValueChanged(QTableWidgetItem* item) {
  QTableWidget* t = ui_->tableWidget_config;
  if (!item || item->column() != 1 || !t->item(item->row(), 0)) return;
  // The texts set below (a corrected value, a restored one, new ROI rows) would otherwise emit
  // itemChanged and enter this slot again.
  const QSignalBlocker block(t);
  const int row = item->row();
  const QString name = t->item(row, 0)->text();
  QString nrois;
  for (int r = 0; r < t->rowCount() && nrois.isNull(); ++r)
    if (t->item(r, 0) &&
        t->item(r, 0)->text().contains(QLatin1String("NROIs"), Qt::CaseInsensitive))
      nrois = t->item(r, 1) ? t->item(r, 1)->text() : QString();
  const ValueCheck c = checkConfigValue(name, item->text(), nrois, board_, LISTS_DATA_MAXLEN);
  if (!c.accepted) {
    prompts().critical(this, tr("Config"), c.refusal);
    // A refused edit returns to the value the row was filled with, not to an earlier accepted
    // edit.
    item->setText(valuesAsRead_.value(row));
    return;
  }
  item->setText(c.value);
  if (!c.notice.isEmpty()) prompts().critical(this, tr("Config"), c.notice);
  if (name.contains(QLatin1String("NROIs"), Qt::CaseInsensitive)) {
    const int to = c.value.toInt();
    // A negative roiCount_ counts as no ROIs, so going from -1 to 2 asks for the rows of two.
    adjustRoiRows(std::max(0, roiCount_), to);
    roiCount_ = to;
  }
}

void varn_EditCnfg::adjustRoiRows(int from, int to) {
  QTableWidget* t = ui_->tableWidget_config;
  // The ROI limit rows alone anchor the change; "NROIs" itself is not one.
  int anchor = -1;
  for (int r = 0; r < t->rowCount(); ++r)
    if (t->item(r, 0) && isRoiLimitName(t->item(r, 0)->text())) anchor = r;
  if (to > from) {
    int at = anchor >= 0 ? anchor + 1 : t->rowCount();
    for (const ConfigRow& r : newRoiRows(from, to)) {
      t->insertRow(at);
      appendRow(at, r);
      ++at;
    }
  } else if (to < from && anchor >= 0) {
    // An ROI takes two limit rows. Going from 3 to 1 with the last limit row at 9 gives 9 - 4 + 1
    // = 6, so rows 9, 8, 7 and 6 go. Removing from the bottom keeps the indices of the remaining
    // ones valid.
    const int first = std::max(0, anchor - 2 * (from - to) + 1);
    for (int r = anchor; r >= first; --r) {
      t->removeRow(r);
      valuesAsRead_.removeAt(r);
    }
  }
}

void varn_EditCnfg::OkClicked() {
  const ConfigUpload u = configUpload(textAsRead_, rows(), CONFIG_FILE_MAXLEN);
  if (!u.refusal.isEmpty()) {
    prompts().critical(this, tr("Config"), u.refusal);
    return;
  }
  upload_ = u.bytes;
  try {
    // The spectrum gets the new ROI count only after the board has taken the text. A failure
    // returns before accept, so the dialog stays open with the edits in it.
    board_->writeConfigFile(upload_.toStdString());
    if (roiCount_ >= 0 && !board_->channels().empty())
      if (Spectrum* s = board_->channels().front()->spectrum()) s->setNROIs(roiCount_);
  } catch (const VARNMCAException& e) {
    logger().log(kLevelError, "An error occurred uploading new settings: " + e.fullText());
    prompts().critical(this, tr("Config"), errorText(e) + QLatin1Char('.'));
    return;
  }
  accept();
}

void varn_EditCnfg::CancelClicked() { reject(); }

}  // namespace VARN
