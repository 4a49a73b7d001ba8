/*
 * Puts extra rows of widgets below Qt's file dialog. useQtFileDialog() has to run before
 * appendFileDialogRow(), because the grid that takes the rows belongs to the non-native dialog.
 */
#include "FileDialogRows.h"

#include <QBoxLayout>
#include <QFileDialog>
#include <QGridLayout>

void setBoxMargins(QBoxLayout* layout, int margin, int spacing) {
  // Both negative has to be tested first, or the spacing would take over a negative margin. (4,
  // -1) gives 4 and 4; (-1, 5) gives 0 and 5.
  if (margin < 0 && spacing < 0) {
    margin = 0;
    spacing = 0;
  } else if (spacing < 0) {
    spacing = margin;
  } else if (margin < 0) {
    margin = 0;
  }
  layout->setContentsMargins(margin, margin, margin, margin);
  layout->setSpacing(spacing);
}

void useQtFileDialog(QFileDialog* dialog) {
  dialog->setOption(QFileDialog::DontUseNativeDialog, true);
  dialog->setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::CustomizeWindowHint |
                         Qt::WindowCloseButtonHint);
}

void appendFileDialogRow(QFileDialog* dialog, QWidget* row) {
  auto* grid = qobject_cast<QGridLayout*>(dialog->layout());
  if (!grid) return;
  // Rows count from 0, so the count taken before adding is the index of the new last row.
  const int r = grid->rowCount();
  grid->addWidget(row, r, 0, 1, grid->columnCount());
  grid->setRowStretch(r, 0);
}

QWidget* makeFileDialogRow(QFileDialog* dialog, QBoxLayout** inner) {
  auto* row = new QWidget(dialog);
  row->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  auto* outer = new QVBoxLayout(row);
  setBoxMargins(outer, 0, 5);
  auto* content = new QWidget(row);
  auto* layout = new QHBoxLayout(content);
  setBoxMargins(layout, 0, 5);
  outer->addWidget(content, 0, Qt::AlignLeft);
  *inner = layout;
  return row;
}
