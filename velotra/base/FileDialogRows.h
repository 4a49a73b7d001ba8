// Helpers shared by the file dialogs that add rows of their own below Qt's
// (non-native) file dialog.
#pragma once

class QBoxLayout;
class QFileDialog;
class QWidget;

// A margin of 0 or more is set and doubles as the spacing when the spacing
// is negative; both negative give 0 and 0.
void setBoxMargins(QBoxLayout* layout, int margin, int spacing);
// Qt's own dialog with title bar, system menu and close button only.
void useQtFileDialog(QFileDialog* dialog);
// Appends a widget as a new last row of the dialog's grid, across all columns.
void appendFileDialogRow(QFileDialog* dialog, QWidget* row);
// A row container (Preferred, Fixed) holding, left-aligned, an inner widget
// whose horizontal layout is returned in *inner.
QWidget* makeFileDialogRow(QFileDialog* dialog, QBoxLayout** inner);
