// Finding library lines for points: the queries of the Nuclide cell, the
// search field of "Calculation + NID" and the line chooser popup.
#include <QCompleter>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QWidgetAction>
#include <algorithm>
#include <cmath>

#include "EnergyCalibrationDialog.h"
#include "Prompts.h"
#include "cLibRadiation.h"
#include "elements.h"
#include "gx.h"
#include "ui_EnergyCalibrationDialog.h"
#include "LibraryEntries.h"

namespace {
// Capacities of the buffers handed to the tag queries; entries beyond them are not seen here.
constexpr int kTagTable = 255;
constexpr int kTagKeyTable = 512;
}  // namespace

stNucLib EnergyCalibrationDialog::candidateFrom(const stALibRadiation& r) const { return libraryEntry(document, r); }

// Reads the library's tags into parallel lists, where index i means the same tag in each. Names
// and descriptions may be null when the caller has no use for them. On failure it returns false
// and leaves the outputs untouched.
bool EnergyCalibrationDialog::readTags(std::vector<int>* ids, QStringList* names, QStringList* descriptions) const {
  std::vector<int> id(kTagTable);
  std::vector<QString> name(kTagTable), description(kTagTable);
  int count = 0;
  if (gxNUKGetTagsN(document, id.data(), name.data(), description.data(), kTagTable, &count) != 0) return false;
  // Keeps the copies below inside the buffers whatever count is reported.
  count = std::max(0, std::min(count, kTagTable));
  ids->assign(id.begin(), id.begin() + count);
  if (names) *names = QStringList(name.begin(), name.begin() + count);
  if (descriptions) *descriptions = QStringList(description.begin(), description.begin() + count);
  return true;
}

// Global position of the current cell's top right corner, where the popups open. Viewport
// positions leave out the headers, so their sizes are added: a column at 80 that is 60 wide,
// beside a 30 wide header, gives x = 170. Without a current cell the first row and column are
// used.
QPoint EnergyCalibrationDialog::currentCellCorner() const {
  const QTableWidget* t = ui->tableWidget;
  const int c = std::max(0, t->currentColumn());
  const int r = std::max(0, t->currentRow());
  const int x = t->columnViewportPosition(c) + t->columnWidth(c) + t->verticalHeader()->width();
  const int y = t->rowViewportPosition(r) + t->horizontalHeader()->height();
  return t->mapToGlobal(QPoint(x, y));
}

// Prefers the energy typed in the row and otherwise converts its channel through the current
// calibration. Returns 0 when neither gives a value, which callers have to treat as no energy.
double EnergyCalibrationDialog::rowEnergyForSearch(int row) const {
  const double e = ui->tableWidget->item(row, ColEnergy) ? cellValue(row, ColEnergy) : 0.0;
  if (e > 0) return e;
  const double ch = cellValue(row, ColChannel);
  double out = 0;
  if (ch > 0 && gxCALEnGetEnOfChn(document, ch, &out) == 0) return out;
  return 0.0;
}

// Interprets the text of a Nuclide cell: "?" looks around the row's energy, "lib" lists the
// included lines, "tags" opens the tag menu, "#name" lists the lines of one tag, and anything else
// is read as a nuclide. The keywords are tested first so that they never reach decodeNuclide. When
// no line gets assigned, the cell returns to the label of its point, or to empty text for a row
// without a point.
void EnergyCalibrationDialog::searchNuclideCell(int row) {
  QTableWidgetItem* cell = ui->tableWidget->item(row, ColNuclide);
  if (!cell) return;
  const QString query = cell->text().trimmed();
  QString previous;
  if (row < static_cast<int>(points.size())) previous = pointLabel(points[static_cast<size_t>(row)]);
  if (query.isEmpty()) return;
  // Puts the old label back with internalUpdate raised, so that the change can be told from
  // typing. The flag is restored rather than cleared, because it may already have been set. The
  // cell is looked up again instead of relying on the earlier pointer.
  auto revert = [&] {
    const bool old = internalUpdate;
    internalUpdate = true;
    if (QTableWidgetItem* c = ui->tableWidget->item(row, ColNuclide)) c->setText(previous);
    internalUpdate = old;
  };
  auto warn = [&](const QString& text, const QString& info) {
    prompts().message(ui->tableWidget, QMessageBox::Warning, QString(), text + QStringLiteral("\n\n") + info);
  };
  if (query == QLatin1String("?")) {
    const double e = rowEnergyForSearch(row);
    const double given = ui->tableWidget->item(row, ColEnergyUnc) ? cellValue(row, ColEnergyUnc) : 0.0;
    // The row's own uncertainty sets the half-width, or 0.5 keV without one: 661.66 with an empty
    // uncertainty searches 661.16 to 662.16.
    const double tol = given > 0 ? given : 0.5;
    // Written as a negation so that NaN is refused as well.
    if (!(e > 0)) {
      revert();
      warn(tr("Looking for nuclide lines..."), tr("No valid energy value."));
      return;
    }
    searchRadiations.clear();
    int n = 0;
    // The document takes the window's two ends, not its centre and half-width.
    if (gxNUKGetRadiationsFromEnergy(document, e - tol, e + tol, &searchRadiations, &n) != 0 ||
        searchRadiations.empty()) {
      revert();
      warn(tr("Looking for nuclide lines..."),
           tr("No lines were found within") + QStringLiteral(" [%1-%2] ").arg(e - tol).arg(e + tol) + tr("keV"));
      return;
    }
    const QString title = tr("Lines within range") +
                          QStringLiteral(" [%L1-%L2] ").arg(e - tol, 0, 'F', 2).arg(e + tol, 0, 'F', 2) + tr("keV");
    // offerLibraryLines sorts by distance from searchEnergy, so it must be set before the call.
    searchEnergy = e;
    // The offer methods share one convention: 0 means a line was assigned, a negative value that
    // the popup was closed without a choice, and a positive one that there was nothing to offer.
    // Closing the popup therefore reverts the cell without a warning.
    const int r = offerLibraryLines(EnergyLines, title);
    if (r != 0) revert();
    if (r > 0) warn(tr("Looking for nuclide lines..."), tr("No lines to show for") + QLatin1Char(' ') + query);
    return;
  }
  if (query.compare(QLatin1String("lib"), Qt::CaseInsensitive) == 0) {
    const int r = offerIncludedLines();
    if (r != 0) revert();
    if (r > 0) warn(tr("Looking for included radiation lines..."), tr("No radiations have been included yet."));
    return;
  }
  if (query.compare(QLatin1String("tags"), Qt::CaseInsensitive) == 0) {
    const int r = showTagsMenu();
    if (r != 0) revert();
    // showTagsMenu keeps two cases apart: 1 when there are no tags to read, 2 when the chosen tag
    // has no lines.
    if (r == 1)
      warn(tr("Looking for included library tags..."), tr("No nuclear library tags have been included yet."));
    else if (r == 2)
      warn(tr("Looking for radiation lines..."), tr("No radiations have been included yet for this tag."));
    return;
  }
  if (query.startsWith(QLatin1Char('#'))) {
    const QString name = query.mid(1);
    const int r = offerLinesOfTagName(name);
    if (r != 0) revert();
    if (r == 1)
      warn(tr("Looking for radiation lines..."), tr("No radiations have been included yet for this tag."));
    else if (r >= 2)
      warn(tr("Looking for radiation lines..."),
           QStringLiteral("\"%1\" ").arg(name) + tr("tag doesn't exist in current nuclear library"));
    return;
  }
  std::string elementName;
  int z = -1, a = 0;
  if (!decodeNuclide(query.toUtf8().toStdString(), &elementName, &z, &a)) {
    revert();
    warn(tr("Nuclide not found or wrongly defined..."),
         tr("try for example:") + tr(" Co-60, Cs137, u 238...") + QStringLiteral("\n\n") +
             tr("Or search keyword not found or wrongly defined...") + QStringLiteral("\n") + tr("try for example:") +
             tr(" tags, lib, #tag..."));
    return;
  }
  const QString normalised = QStringLiteral("%1-%2").arg(QString::fromStdString(elementName)).arg(a);
  // Writing the normalised name is a change made by the program, so internalUpdate is raised
  // around it.
  internalUpdate = true;
  cell->setText(normalised);
  internalUpdate = false;
  searchRadiations.clear();
  int n = 0;
  if (gxNUKGetRadiationsFromZA(document, z, a, &searchRadiations, &n) != 0 || searchRadiations.empty()) {
    revert();
    warn(tr("Looking for nuclide lines..."), tr("No lines were found for") + QLatin1Char(' ') + normalised);
    return;
  }
  const QString title = QString::fromUtf8(getElemNames(z)) + QStringLiteral("-") + QString::number(a);
  const int r = offerLibraryLines(NuclideLines, title);
  if (r != 0) revert();
  if (r > 0) warn(tr("Looking for nuclide lines..."), tr("No lines to show for") + QLatin1Char(' ') + normalised);
}

// Sorts searchRadiations in place and copies it to candidateLines, so the popup shows the most
// likely line first. For a nuclide that is the strongest line, with the longer half-life winning a
// tie. For tags and energies it is the one nearest to searchEnergy, then the stronger: with 660
// wanted, 661.7 comes before 657.8.
int EnergyCalibrationDialog::offerLibraryLines(int mode, const QString& title) {
  if (mode == NuclideLines) {
    std::sort(searchRadiations.begin(), searchRadiations.end(), [](const stALibRadiation& a, const stALibRadiation& b) {
      if (a.intensity.value != b.intensity.value) return a.intensity.value > b.intensity.value;
      return a.hlInSec.value > b.hlInSec.value;
    });
  } else if (mode == TagLines || mode == EnergyLines) {
    const double e = searchEnergy;
    std::sort(searchRadiations.begin(), searchRadiations.end(),
              [e](const stALibRadiation& a, const stALibRadiation& b) {
                const double da = std::fabs(a.energy.value - e), db = std::fabs(b.energy.value - e);
                if (da != db) return da < db;
                return a.intensity.value > b.intensity.value;
              });
  }
  candidateLines.clear();
  for (const stALibRadiation& r : searchRadiations) candidateLines.push_back(candidateFrom(r));
  return showLineChooser(mode, title);
}

// Fills candidateLines straight from the document's included lines, in the document's order,
// without going through searchRadiations.
int EnergyCalibrationDialog::offerIncludedLines() {
  int n = 0;
  if (gxNUKGetNucLines(document, &n) != 0 || n <= 0) return 1;
  candidateLines.clear();
  for (int i = 0; i < n; ++i) {
    cLibRadiation r;
    // A line that cannot be read is skipped, so positions in candidateLines may differ from i. The
    // chooser works with the positions in candidateLines.
    if (gxNUKGetNucLibRadiation(document, i, &r) != 0) continue;
    stNucLib c;
    r.bGetKey(&c.radiationKey);
    r.bGetType(&c.radiationType);
    r.bGetEnergy(&c.energy);
    r.bGetIntensity(&c.intensity);
    r.bGetHLinSec(&c.halfLife);
    r.bGetPublishHL(&c.halfLifeText);
    r.bGetLabel(&c.label);
    candidateLines.push_back(c);
  }
  return showLineChooser(IncludedLines, QString());
}

int EnergyCalibrationDialog::offerTagLines(int tagId) {
  QString name;
  // The name is needed just for the title, so a failed lookup does not stop the search.
  if (gxNUKGetTagNameFromID(document, tagId, &name, nullptr) != 0) name.clear();
  int n = 0;
  if (gxNUKGetRadiationsFromTag(document, tagId, &searchRadiations, &n) != 0 || searchRadiations.empty()) return 1;
  const int row = ui->tableWidget->currentRow();
  // Both the sorting and the popup's energy filter are centred on the current row's energy, or on
  // 0 when no row is current.
  searchEnergy = row >= 0 ? rowEnergyForSearch(row) : 0.0;
  return offerLibraryLines(TagLines, name);
}

int EnergyCalibrationDialog::showTagsMenu() {
  std::vector<int> ids;
  QStringList names, descriptions;
  if (!readTags(&ids, &names, &descriptions)) return 1;
  QMenu menu(this);
  QAction* head = menu.addAction(tr("Available tags"));
  QFont f = head->font();
  f.setWeight(75);
  f.setPointSize(12);
  head->setFont(f);
  head->setEnabled(false);
  // The heading is disabled, so it cannot be chosen, and -1 marks it as carrying no tag.
  head->setData(-1);
  menu.addSeparator();
  for (size_t i = 0; i < ids.size(); ++i) {
    QAction* a = menu.addAction(QStringLiteral("%1: %2").arg(ids[i]).arg(names.at(static_cast<int>(i))));
    a->setData(ids[i]);
    a->setToolTip(descriptions.at(static_cast<int>(i)));
  }
  QAction* chosen = runMenu(&menu, currentCellCorner());
  if (!chosen) return -1;
  if (!chosen->data().isValid()) return 1;
  // Doubling turns "no lines for this tag" from 1 into 2, since 1 already stands for "no tags"
  // here. Success stays 0 and a closed popup becomes -2, which is still negative.
  return 2 * offerTagLines(chosen->data().toInt());
}

int EnergyCalibrationDialog::offerLinesOfTagName(const QString& name) {
  std::vector<int> ids;
  QStringList names;
  if (!readTags(&ids, &names, nullptr)) return 1;
  // The comparison ignores case, and the first match wins if names differ in case alone.
  for (size_t i = 0; i < ids.size(); ++i)
    if (names.at(static_cast<int>(i)).compare(name, Qt::CaseInsensitive) == 0) return offerTagLines(ids[i]);
  return 2;
}

// Shows candidateLines in a popup with a filter box on top and assigns the chosen line. Rows refer
// to candidateLines by index, so the list must not change while the popup is open. Tag lists are
// filtered by distance in keV, the others by least intensity. Returns 0 after an assignment, -1
// without a choice and 1 for an empty list.
int EnergyCalibrationDialog::showLineChooser(int mode, const QString& title) {
  if (candidateLines.empty()) {
    prompts().warning(this, QString(), tr("No radiations have been included yet in current document."));
    return 1;
  }
  const QPoint pos = currentCellCorner();
  QMenu* menu = new QMenu;
  menu->setObjectName(QStringLiteral("lineChooser"));
  auto* header = new QWidgetAction(menu);
  auto* box = new QWidget;
  auto* layout = new QHBoxLayout(box);
  layout->setContentsMargins(2, 2, 2, 2);
  auto* titleLabel = new QLabel;
  auto* filter = new QDoubleSpinBox;
  filter->setObjectName(QStringLiteral("lineChooserFilter"));
  filter->setLocale(locale);
  filter->setToolTip(tr("Filter by intensity"));
  filter->setRange(0, 100);
  filter->setDecimals(2);
  filter->setSingleStep(1.0);
  filter->setValue(0.1);
  filter->setPrefix(tr("Int") + QStringLiteral(" \u2265 "));
  filter->setSuffix(QStringLiteral(" %"));
  layout->addWidget(titleLabel);
  layout->addStretch(1);
  layout->addWidget(filter);
  QFont tf = titleLabel->font();
  tf.setWeight(75);
  tf.setPointSize(11);
  titleLabel->setFont(tf);
  if (mode == TagLines) {
    titleLabel->setText(QStringLiteral("\"%1\" @%L2 ").arg(title).arg(searchEnergy, 0, 'F', 2) + tr("keV"));
    filter->setToolTip(tr("Filter by energy range"));
    filter->setRange(0, 100000);
    filter->setSingleStep(10);
    filter->setValue(50);
    filter->setPrefix(QStringLiteral("\u00b1 "));
    filter->setSuffix(QStringLiteral(" ") + tr("keV"));
  } else if (mode == EnergyLines) {
    titleLabel->setText(title);
  } else if (mode == NuclideLines) {
    titleLabel->setText(tr("Radiations for") + QLatin1Char(' ') + title);
  } else {
    titleLabel->setText(tr("Included radiations"));
  }
  // The action takes ownership of box and is itself a child of the menu, so the filter goes when
  // the menu is deleted.
  header->setDefaultWidget(box);
  // The negative values make filterLineChooser pass over this row; otherwise the filter could hide
  // itself.
  header->setData(QPointF(-1, -1000));
  menu->addAction(header);
  menu->addSeparator();
  double largest = 0, closest = 1e10;
  for (size_t i = 0; i < candidateLines.size(); ++i) {
    const stNucLib& c = candidateLines[i];
    largest = std::max(largest, c.intensity.value);
    closest = std::min(closest, std::fabs(c.energy.value - searchEnergy));
    // The text goes into the call holding the pattern for this radiation type. If the formatting
    // fails the row is left blank but can still be chosen.
    QString text = radiationRowPattern(c.radiationType);
    if (gxNUKGetNucLibLabelFormatted(document, c.radiationKey, c.radiationType, &text) != 0) text.clear();
    auto* a = new QAction(text, menu);
    a->setEnabled(true);
    // x carries the index into candidateLines and y the quantity to filter on, which is energy for
    // tag lists and intensity for the others.
    a->setData(QPointF(static_cast<double>(i), mode == TagLines ? c.energy.value : c.intensity.value));
    const double energy = c.energy.value;
    const QString label = c.label;
    // Hovering first sends the normal lines again, which takes the previous highlight away before
    // the new one is set. Energy and label are captured as copies because c ends with this pass of
    // the loop.
    connect(a, &QAction::hovered, this, [this, energy, label] {
      resendNUKLines();
      emit highLightNUKLine(energy, label, true);
    });
    // Bold marks the lines most worth choosing: in tag lists a half-life over 3e7 seconds, about
    // 347 days, elsewhere an intensity above 1 %.
    if ((mode == TagLines && c.halfLife.value > 3e7) || (mode != TagLines && c.intensity.value > 1.0)) {
      QFont f = a->font();
      f.setWeight(75);
      a->setFont(f);
    }
    menu->addAction(a);
  }
  connect(filter, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
          [this, mode, menu](double v) { filterLineChooser(v, mode, menu); });
  // Long lists open with a tighter filter, which the user can relax in the box.
  const bool many = candidateLines.size() > 20;
  if (mode == TagLines) {
    // The box has two decimals, so the limit is rounded up to keep the nearest line inside the
    // smallest window: a distance of 12.344 prints as 12.34 and becomes 12.35.
    double m = QString::number(closest, 'f', 2).toDouble();
    if (closest > m) m += 0.01;
    filter->setMinimum(m);
    filter->setValue(searchEnergy);
    if (many) filter->setValue(0.5 * searchEnergy);
  } else {
    // Here the limit is rounded down so that the strongest line still passes at the highest
    // setting: 85.127 prints as 85.13 and becomes 85.12.
    double m = QString::number(largest, 'f', 2).toDouble();
    if (m > largest) m -= 0.01;
    filter->setMaximum(m);
    filter->setValue(0);
    if (many) filter->setValue(0.5);
  }
  // valueChanged is not emitted when a value stays the same, so the filter is applied once
  // explicitly before the popup opens.
  filterLineChooser(filter->value(), mode, menu);
  QAction* chosen = runMenu(menu, pos);
  const QVariant data = chosen ? chosen->data() : QVariant();
  menu->deleteLater();
  if (!chosen) {
    // Takes away the highlight that hovering may have left behind.
    resendNUKLines();
    return -1;
  }
  const int index = static_cast<int>(std::trunc(data.toPointF().x()));
  // Guards the list access against an action that carries no row index, such as the header with
  // its -1.
  if (index < 0 || index >= static_cast<int>(candidateLines.size())) return -1;
  assignLibraryLine(candidateLines[static_cast<size_t>(index)]);
  return 0;
}

// Hides rows without removing them, so the indices stored in the actions stay valid. A tag list at
// 661.66 keV with a value of 50 shows energies from 611.66 to 711.66, both ends included; the
// other lists show intensities of at least the value.
void EnergyCalibrationDialog::filterLineChooser(double value, int mode, QMenu* menu) {
  for (QAction* a : menu->actions()) {
    if (a->isSeparator()) continue;
    const QPointF d = a->data().toPointF();
    if (static_cast<int>(std::trunc(d.x())) < 0 || d.y() < 0) continue;
    const bool show = mode == TagLines ? (searchEnergy - value <= d.y() && d.y() <= searchEnergy + value)
                                       : d.y() >= value;
    a->setVisible(show);
  }
}

// Swaps the button for an empty search field that completes "lib" and the tag names. The words are
// collected afresh on each start; if the tags cannot be read, "lib" alone is offered.
void EnergyCalibrationDialog::startNidSearchEntry() {
  ui->pushbuttonAutoEnCal->hide();
  ui->lineEditAutoEnCal->clear();
  ui->lineEditAutoEnCal->show();
  ui->lineEditAutoEnCal->setFocus(Qt::OtherFocusReason);
  QStringList words{QStringLiteral("lib")};
  std::vector<int> ids;
  QStringList names;
  if (readTags(&ids, &names, nullptr))
    for (const QString& n : names) words << QStringLiteral("#") + n;
  auto* completer = new QCompleter(words, this);
  completer->setCaseSensitivity(Qt::CaseInsensitive);
  completer->setCompletionMode(QCompleter::PopupCompletion);
  ui->lineEditAutoEnCal->setCompleter(completer);
}

// Ends the entry begun by startNidSearchEntry, turns the text into radiation keys and runs the
// identification with them. The button comes back before the text is examined, so each early
// return leaves the controls in their normal state.
void EnergyCalibrationDialog::runNidSearch() {
  const QString text = ui->lineEditAutoEnCal->text().trimmed();
  ui->lineEditAutoEnCal->hide();
  if (QCompleter* c = ui->lineEditAutoEnCal->completer()) {
    ui->lineEditAutoEnCal->setCompleter(nullptr);
    // The completer's parent is the dialog, not the field, so detaching it does not free it;
    // without this one would pile up with each search.
    c->deleteLater();
  }
  ui->pushbuttonAutoEnCal->show();
  if (text.isEmpty()) return;
  std::vector<int> keys;
  if (text.compare(QLatin1String("lib"), Qt::CaseInsensitive) == 0) {
    int n = 0;
    if (gxNUKGetNucLines(document, &n) != 0 || n == 0) {
      prompts().warning(this, QString(), tr("No radiations included yet for this document..."));
      return;
    }
    gxNUKGetRadKeys(document, &keys);
  } else if (text.startsWith(QLatin1Char('#'))) {
    const QString name = text.mid(1);
    std::vector<int> ids;
    QStringList names;
    // 0 stands for "not found" and also ends the loop below at the first match.
    int tag = 0;
    if (readTags(&ids, &names, nullptr))
      for (size_t i = 0; i < ids.size() && tag == 0; ++i)
        if (names.at(static_cast<int>(i)).compare(name, Qt::CaseInsensitive) == 0) tag = ids[i];
    if (tag == 0) {
      prompts().warning(this, QString(),
                        QStringLiteral("\"%1\" ").arg(name) + tr("tag doesn't exist in current nuclear library"));
      return;
    }
    std::vector<unsigned int> tagKeys(kTagKeyTable);
    int n = 0;
    if (gxNUKGetRadiationsOfTagN(document, tag, tagKeys.data(), kTagKeyTable, &n) != 0 || n <= 0) {
      prompts().warning(this, QString(), tr("No radiations found for tag") + QStringLiteral(" \"%1\"").arg(name));
      return;
    }
    // The reported count is capped at the table size, so no key is read from beyond the buffer.
    for (int i = 0; i < std::min(n, kTagKeyTable); ++i) keys.push_back(static_cast<int>(tagKeys[static_cast<size_t>(i)]));
  } else {
    std::string elementName;
    int z = -1, a = 0;
    if (!decodeNuclide(text.toUtf8().toStdString(), &elementName, &z, &a)) {
      prompts().message(this, QMessageBox::Warning, QString(),
                        tr("Decoding nuclide...") + QStringLiteral("\n\n") +
                            tr("Nuclide not found or wrongly defined...") + QStringLiteral("\n") +
                            tr("try for example:") + tr(" Co-60, Cs137, u 238"));
      return;
    }
    const QString normalised = QStringLiteral("%1-%2").arg(QString::fromStdString(elementName)).arg(a);
    std::vector<stALibRadiation> lines;
    int n = 0;
    if (gxNUKGetRadiationsFromZA(document, z, a, &lines, &n) != 0 || lines.empty()) {
      prompts().warning(this, QString(), tr("No radiations were found for") + QLatin1Char(' ') + normalised);
      return;
    }
    for (const stALibRadiation& r : lines) keys.push_back(r.radKey);
  }
  // The search works on a copy, so a failure leaves points, the table and the plot as they were.
  std::vector<stCalibrationPoint> copy = points;
  if (gxNIDdoSearchFromEnergyCalibration(document, 1.5, keys, &copy) != 0) return;
  points = copy;
  // The table and the fit are rebuilt from the new points, so this comes after the assignment.
  refillTableFromPoints();
  redrawEnergyFit();
  updateControls();
  updateTableControls();
}
