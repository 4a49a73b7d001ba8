// Report export to HTML or PDF, printing and the print preview.
#include "MainWindow.h"

void MainWindow::exportReport() { commandNotAvailable(tr("Report export")); }
void MainWindow::printReport(bool) { commandNotAvailable(tr("Printing")); }
void MainWindow::printPreview() { printReport(false); }
