// The document table: the refresh from the document and the write-back into
// it, the summary line, key lines, the context menu of both tables, the
// highlight of the selected line in the spectrum view and the removal of
// lines.
#include <QCursor>
#include <QHeaderView>
#include <QIcon>
#include <QMenu>
#include <QSet>
#include <QTableWidget>
#include <QToolTip>
#include <map>
#include <set>
#include <vector>

#include "DocumentWrites.h"
#include "IconsColours.h"
#include "NuclideLibraryDialog.h"
#include "Prompts.h"
#include "cLibRadiation.h"
#include "cNukeLib.h"
#include "gx.h"
#include "ui_NuclideLibraryDialog.h"

namespace {
// Both tables keep a line's library key in the UserRole data of column 0, so this works for either
// of them. A row without that item yields 0.
int keyOf(const QTableWidget* table, int row) {
  const QTableWidgetItem* item = table->item(row, 0);
  return item ? item->data(Qt::UserRole).toInt() : 0;
}

// The comparison is exact, without tolerance, so the smallest change of a value or its uncertainty
// counts as a difference.
bool same(const stDataHolder& a, const stDataHolder& b) {
  return a.value == b.value && a.uncertainty == b.uncertainty;
}

// Decides in storeDocumentLines whether a held line can stay as it is. A field left out of this
// comparison would let a change to it pass as "same" and not reach the document, so a new field
// that the table or the library can change has to be added here.
bool sameLine(const cLibRadiation& a, const cLibRadiation& b) {
  return a.key == b.key && a.type == b.type && a.isKeyLine == b.isKeyLine &&
         a.isAnalytical == b.isAnalytical && a.isWeightLine == b.isWeightLine &&
         same(a.energy, b.energy) && same(a.intensity, b.intensity) && same(a.dose, b.dose) &&
         a.label == b.label && a.decayMode == b.decayMode && a.decayProdZ == b.decayProdZ &&
         a.decayProdAt == b.decayProdAt && same(a.hlInSec, b.hlInSec) &&
         a.publishHL == b.publishHL && a.decayBranch == b.decayBranch && a.z == b.z &&
         a.at == b.at && same(a.abundance, b.abundance) && same(a.massExc, b.massExc) &&
         a.corrSelfAbs == b.corrSelfAbs && a.corrTcs == b.corrTcs;
}

// A record built from the document's own copy of a line the library no
// longer knows, so that its row keeps the line.
stALibRadiation fromDocumentLine(const cLibRadiation& line) {
  // The label, the analytical mark and the two correction factors are not copied into the record
  // here.
  stALibRadiation r;
  r.radKey = line.key;
  r.type = line.type;
  r.energy = line.energy;
  r.intensity = line.intensity;
  r.isKeyLine = line.isKeyLine;
  r.dose = line.dose;
  r.z = line.z;
  r.at = line.at;
  r.decayMode = line.decayMode;
  r.hlInSec = line.hlInSec;
  r.hlText = line.publishHL;
  r.decayBranch = line.decayBranch;
  return r;
}
}  // namespace

// Collects the keys and one record per key first and clears the table last, so a failure on the
// way leaves the old rows on screen. Those rows no longer count as the working copy, because
// tableLoaded_ is already false by then.
bool dialogNukeLib::updateDocumentLinesTable() {
  QTableWidget* table = ui->tableWidgetRadToTovrin;
  // Cleared before anything can fail: each early return, and an exception, then leaves
  // storeDocumentLines refusing to write. It also stays false while the rows are filled, so a
  // store set off by a half-filled table does nothing.
  tableLoaded_ = false;
  try {
    int n = 0;
    if (!documentHandle || gxNUKGetNucLines(documentHandle, &n) != 0 || n < 0) return false;
    QList<int> keys;
    for (int i = 0; i < n; ++i) {
      int key = 0;
      if (gxNUKGetRadKey(documentHandle, i, &key) != 0) return false;
      keys.append(key);
    }
    std::vector<stALibRadiation> records(static_cast<size_t>(n));
    // The library has to account for all n records, or the refresh stops. An empty document skips
    // the call and ends as a loaded table with no rows.
    if (n > 0 && nukeLib->getRadiationsFromKeys(keys, records.data()) != n) return false;
    int unknown = 0;
    for (int i = 0; i < n; ++i) {
      stALibRadiation& r = records[static_cast<size_t>(i)];
      // A record that doesn't carry the key asked for marks a line the library doesn't know. Its
      // data is then taken from the document, and if the document can't supply it either, the
      // whole refresh fails rather than showing a table with a line missing.
      if (r.radKey == keys.at(i)) continue;
      cLibRadiation line;
      if (gxNUKGetNucLibRadiationRadKey(documentHandle, keys.at(i), &line) != 0) return false;
      r = fromDocumentLine(line);
      ++unknown;
    }
    table->setRowCount(0);
    documentKeys_.clear();
    if (n > 0) fillRadiationTable(table, DocumentLayout, records.data(), n, false, true);
    updateDocumentLinesSummary();
    // Set before the signal and the warning below, so whatever runs in response to them already
    // finds a valid working copy.
    tableLoaded_ = true;
    emit updateNUKlines();
    if (unknown > 0)
      prompts().warning(
          this, QString(),
          tr("%n line(s) of the document's radiation library are not in the nuclear data library; "
             "they are kept as the document holds them.",
             nullptr, unknown));
    return true;
  } catch (...) {
    tableLoaded_ = false;
    return false;
  }
}

// Builds the wanted lines from the rows, compares them with what the document holds and writes the
// difference. Returns true when nothing differs as well as after a successful write; false when
// there is no working copy, when the write is refused or when a call reports an error.
bool dialogNukeLib::storeDocumentLines() {
  // Only a table that holds the document's lines may replace them.
  if (!documentHandle || !tableLoaded_) return false;
  QTableWidget* table = ui->tableWidgetRadToTovrin;
  void* library = nukeLib->getNukeLibHandler();
  // Every line is built before the document's are deleted.
  std::vector<cLibRadiation> lines;
  lines.reserve(static_cast<size_t>(table->rowCount()));
  for (int row = 0; row < table->rowCount(); ++row) {
    const QTableWidgetItem* check = table->item(row, DocCheck);
    if (!check) continue;
    const int key = check->data(Qt::UserRole).toInt();
    cLibRadiation line;
    // The physical data comes fresh from the library, looked up by key; the cells supply just the
    // mark, the label and the two factors set below.
    if (!library || !line.updateFromTessik(library, key)) {
      // A line the library no longer knows keeps the document's copy.
      if (gxNUKGetNucLibRadiationRadKey(documentHandle, key, &line) != 0) continue;
    }
    // From here on the table wins: its mark, label and factors replace whatever the library or the
    // document's copy put into the line.
    line.bSetIsAnalytical(check->checkState() == Qt::Checked);
    if (const QTableWidgetItem* label = table->item(row, DocLabel)) line.bSetLabel(label->text());
    const QTableWidgetItem* selfAbs = table->item(row, DocSelfAbs);
    const QTableWidgetItem* tcs = table->item(row, DocTcs);
    if (selfAbs && tcs) {
      bool ok = false;
      // The factors are read from the UserRole data, not from the displayed text. A cell without a
      // usable number gives 1.0, and ok is set anew by the second conversion, so each factor falls
      // back on its own.
      double a = selfAbs->data(Qt::UserRole).toDouble(&ok);
      if (!ok) a = 1.0;
      double t = tcs->data(Qt::UserRole).toDouble(&ok);
      if (!ok) t = 1.0;
      line.bSetCorrFactors(a, t);
    }
    lines.push_back(line);
  }
  // The document sorts its whole list on every line added, so only the
  // lines that differ are replaced; the result is the same as a rebuild.
  std::map<int, cLibRadiation> held;
  int n = 0;
  // If the count can't be read, held stays empty, every row counts as fresh, and the size test
  // below picks the full rebuild.
  if (gxNUKGetNucLines(documentHandle, &n) != 0) n = 0;
  for (int i = 0; i < n; ++i) {
    cLibRadiation r;
    if (gxNUKGetNucLibRadiation(documentHandle, i, &r) == 0) held.emplace(r.key, r);
  }
  std::set<int> wanted;
  std::vector<int> stale;
  // These pointers refer to elements of lines, so lines must not grow or be reordered until the
  // writes below are done.
  std::vector<cLibRadiation*> fresh;
  for (cLibRadiation& line : lines) {
    // Of two rows of one key the first counts, as the document keeps it.
    if (!wanted.insert(line.key).second) continue;
    const auto it = held.find(line.key);
    if (it != held.end() && sameLine(it->second, line)) continue;
    // A changed line goes into both lists: its old version is deleted and its new one added.
    if (it != held.end()) stale.push_back(line.key);
    fresh.push_back(&line);
  }
  // Held lines without a row in the table were removed there, so they go from the document too.
  for (const auto& h : held)
    if (!wanted.count(h.first)) stale.push_back(h.first);
  // An unchanged table ends here, before the owner is asked for permission and without a change
  // notice, so storing again costs no prompt.
  if (stale.empty() && fresh.empty()) return true;
  if (!editors::mayWrite(state_, this, velotra::DocumentChange::Library)) return false;
  int status = 0;
  // Counts single deletes and adds against half the wanted lines. With 10 rows and 2 edited, 2 + 2
  // = 4 is not above 5 and the lines are replaced one by one; with 3 edited, 3 + 3 = 6 is above 5
  // and the list is rebuilt. An emptied table gives a limit of 0, so one stale line is enough for
  // the delete-all.
  if (stale.size() + fresh.size() > wanted.size() / 2) {
    status = gxNUKDeleteAllNucLibRadiations(documentHandle);
    for (cLibRadiation& line : lines) status += gxNUKAddNucLibRadiation(documentHandle, &line);
  } else {
    // All deletes come before the adds: the document keeps the first line of a key, so the old
    // version has to be gone before the new one arrives.
    for (int key : stale) status += gxNUKDeleteNucLibRadiationRadKey(documentHandle, key);
    for (cLibRadiation* line : fresh) status += gxNUKAddNucLibRadiation(documentHandle, line);
  }
  // Sent even when a call failed, since some of the writes may have gone through. The summed
  // status tells the caller about the failure.
  editors::notifyChanged(state_, velotra::DocumentChange::Library);
  return status == 0;
}

// Counts from the rows of the document table, not from the document, so it has to be called again
// after the rows, their checks or their fonts change.
void dialogNukeLib::updateDocumentLinesSummary() {
  const QTableWidget* table = ui->tableWidgetRadToTovrin;
  int analytical = 0, keyLines = 0;
  QSet<QString> nuclides;
  for (int r = 0; r < table->rowCount(); ++r) {
    const QTableWidgetItem* check = table->item(r, DocCheck);
    if (check && check->checkState() == Qt::Checked) ++analytical;
    if (const QTableWidgetItem* n = table->item(r, DocNuclide)) {
      // The key-line mark is read back from the font. showKeyLines sets weight 75 for key lines
      // and 50 for others, so a threshold of 57 separates them; changing those weights means
      // changing this test.
      if (n->font().weight() > 57) ++keyLines;
      // The set holds each nuclide text once, so five lines of one nuclide count as one.
      nuclides.insert(n->text());
    }
  }
  ui->labelRadSummaryTotal->setText(tr("Total radiations:") + QLatin1Char(' ') +
                                    QString::number(table->rowCount()));
  ui->labelRadSummaryAnalytical->setText(tr("Analytical:") + QLatin1Char(' ') +
                                         QString::number(analytical));
  ui->labelRadSummaryKeylines->setText(tr("Key lines:") + QLatin1Char(' ') +
                                       QString::number(keyLines));
  ui->labelRadSummaryNuclides->setText(tr("Nuclides:") + QLatin1Char(' ') +
                                       QString::number(nuclides.size()));
}

void dialogNukeLib::showKeyLines(QTableWidget* table) {
  // Changing an item's font makes the table emit itemChanged. Blocking its signals keeps this
  // repaint from being handled as an edit by the user.
  const QSignalBlocker quiet(table);
  for (int r = 0; r < table->rowCount(); ++r) {
    bool mark = false;
    // A key the library can't answer for is shown as an ordinary line.
    if (nukeLib->getRadiationKeyline(keyOf(table, r), &mark) != 0) mark = false;
    for (int c = 0; c < table->columnCount(); ++c) {
      QTableWidgetItem* item = table->item(r, c);
      if (!item) continue;
      QFont font = item->font();
      font.setWeight(mark ? 75 : 50);
      item->setFont(font);
    }
  }
  updateDocumentLinesSummary();
}

// Selected cells are reduced to their rows, each listed once, in the order the selection gives
// them. Callers that need sorted rows must sort them.
QList<int> dialogNukeLib::selectedRows(QTableWidget* table) const {
  QList<int> rows;
  for (const QTableWidgetItem* item : table->selectedItems())
    if (!rows.contains(item->row())) rows.append(item->row());
  return rows;
}

// keyLines: 0 any row, 1 key lines only, -1 non-key lines only.
void dialogNukeLib::setRowsAnalytical(QTableWidget* table, bool analytical, bool onlySelected,
                                      int keyLines) {
  const QList<int> rows = selectedRows(table);
  if (onlySelected && rows.isEmpty()) return;
  bool changed = false;
  for (int r = 0; r < table->rowCount(); ++r) {
    if (onlySelected && !rows.contains(r)) continue;
    QTableWidgetItem* check = table->item(r, DocCheck);
    if (!check) continue;
    // With a key-line filter, rows already in the wanted state are passed over first, which spares
    // them the library lookup. "Mark all key lines" thus looks up unchecked rows and checks the
    // key lines among them; rows whose lookup fails keep their state.
    if (keyLines != 0) {
      if ((check->checkState() == Qt::Checked) == analytical) continue;
      bool mark = false;
      if (nukeLib->getRadiationKeyline(check->data(Qt::UserRole).toInt(), &mark) != 0) continue;
      if (mark != (keyLines > 0)) continue;
    }
    check->setCheckState(analytical ? Qt::Checked : Qt::Unchecked);
    changed = true;
  }
  if (changed || onlySelected) updateDocumentLinesSummary();
}

// Removing and marking act on all selected rows, whereas the key-line and tag entries act on the
// current row alone, whose key is taken before the menu opens.
void dialogNukeLib::showRadiationContextMenu(QTableWidget* table) {
  const QTableWidgetItem* current = table->currentItem();
  if (!current || current->row() < 0) return;
  const int key = keyOf(table, current->row());
  int tags[kMaxTags] = {};
  int carried = 0;
  if (nukeLib->getFlagsOfRadiation(key, tags, &carried, kMaxTags) != 0) carried = 0;
  const QList<int> carriedTags =
      QList<int>(std::begin(tags), std::begin(tags) + std::min(carried, kMaxTags));
  bool keyLine = false;
  if (nukeLib->getRadiationKeyline(key, &keyLine) != 0) keyLine = false;

  const bool document = table == ui->tableWidgetRadToTovrin;
  const QString icons = toolbarIconFolder();
  QMenu menu(this);
  auto add = [&](const QString& text, const char* icon, const QString& tip) {
    QAction* a = menu.addAction(QIcon(icons + QLatin1String(icon)), text);
    a->setToolTip(tip);
    return a;
  };
  // These stay null for the library table. The chosen action is known to be non-null when it is
  // compared with them, so the document's entries can't match there.
  QAction *remove = nullptr, *mark = nullptr, *unmark = nullptr, *markKeys = nullptr,
          *unmarkOthers = nullptr;
  if (document) {
    remove = add(tr("Remove selected line(s)"), "Delete.png",
                 tr("Remove selected radiation(s) from the current document library"));
    menu.addSeparator();
    mark = add(tr("Mark selected line(s)"), "Check.png",
               tr("Set selected radiation(s) as analytical"));
    unmark = add(tr("Unmark selected line(s)"), "Uncheck.png",
                 tr("Set selected radiation(s) as not analytical"));
    menu.addSeparator();
    markKeys = add(tr("Mark all key lines"), "Check-All.png",
                   tr("Set all key line radiations as analytical"));
    unmarkOthers = add(tr("Unmark all non-key lines"), "Uncheck-All.png",
                       tr("Set all non-key line radiation(s) as not analytical"));
    menu.addSeparator();
  }
  const QString keyText = keyLine ? tr("Unset as key line") : tr("Set as key line");
  QAction* keyAction = menu.addAction(keyText);
  keyAction->setToolTip(keyText);
  keyAction->setCheckable(true);
  keyAction->setChecked(keyLine);
  QMenu* tagMenu = menu.addMenu(tr("Add tag"));
  std::vector<int> ids(kMaxTags, 0);
  std::vector<QString> names(kMaxTags), descriptions(kMaxTags);
  int count = 0;
  if (nukeLib->getTagDescr(ids.data(), names.data(), descriptions.data(), &count, kMaxTags) != 0)
    count = 0;
  for (int i = 0; i < std::min(count, kMaxTags); ++i) {
    QAction* a = tagMenu->addAction(QStringLiteral("%1: %2")
                                        .arg(ids[static_cast<size_t>(i)])
                                        .arg(names[static_cast<size_t>(i)]));
    a->setToolTip(descriptions[static_cast<size_t>(i)]);
    a->setCheckable(true);
    a->setChecked(carriedTags.contains(ids[static_cast<size_t>(i)]));
    // The tag's ID travels with the action, so the choice below doesn't depend on the entry's
    // position or text.
    a->setData(ids[static_cast<size_t>(i)]);
  }

  QAction* chosen = runMenu_(&menu, QCursor::pos());
  if (!chosen) return;
  if (chosen == remove) {
    removeSelectedLines();
  } else if (chosen == mark || chosen == unmark) {
    setRowsAnalytical(table, chosen == mark, true, 0);
  } else if (chosen == markKeys || chosen == unmarkOthers) {
    setRowsAnalytical(table, chosen == markKeys, false, chosen == markKeys ? 1 : -1);
  } else if (chosen == keyAction) {
    // The new state is the opposite of the one shown, however the menu ran.
    nukeLib->setRadiationKeyline(key, !keyLine);
    // The tags tree is rebuilt just when its key-lines tab is on view.
    if (ui->toolBox->currentWidget() == ui->pageTagLibs &&
        ui->tabWidgetLibs->currentWidget() == ui->tabKeylines)
      updateTagsTree();
    // The mark belongs to the library, so the same line may appear in both tables. Each one reads
    // the marks again instead of assuming the new state.
    showKeyLines(ui->tableWidgetLibRadiations);
    showKeyLines(ui->tableWidgetRadToTovrin);
  } else if (chosen->menu() == nullptr && tagMenu->actions().contains(chosen)) {
    toggleTag(key, chosen->data().toInt(), !carriedTags.contains(chosen->data().toInt()));
  }
}

void dialogNukeLib::toggleTag(int key, int tag, bool on) {
  if (on)
    nukeLib->addTagToRadiation(key, tag);
  else
    nukeLib->removeTagFromRadiation(key, tag);
  if (ui->toolBox->currentWidget() == ui->pageTagLibs) updateTagsTree();
}

// Uses the first selected row to build the energy and label for the spectrum view, takes back the
// previous highlight and then sets the new one. With nothing usable selected, it just takes back
// the old one.
void dialogNukeLib::highlightSelectedLine(QTableWidget* table) {
  const bool library = table == ui->tableWidgetLibRadiations;
  double energy = 0;
  QString label;
  bool found = false;
  const QList<int> rows = selectedRows(table);
  if (!rows.isEmpty() && table->item(rows.first(), 0)) {
    const int row = rows.first();
    auto header = [table](int c) {
      const QTableWidgetItem* h = table->horizontalHeaderItem(c);
      return h ? h->text() : QString();
    };
    if (library) {
      // The library table's columns differ between its layouts, so they are found by their
      // translated header text. The document table has fixed columns and its headers are merely
      // checked.
      int energyColumn = -1, nuclideColumn = -1, typeColumn = -1;
      for (int c = 0; c < table->columnCount(); ++c) {
        const QString h = header(c);
        if (h.contains(tr("Energy")))
          energyColumn = c;
        else if (h.contains(tr("Nuclide")))
          nuclideColumn = c;
        else if (h.contains(tr("Type")))
          typeColumn = c;
      }
      const QTableWidgetItem* e = energyColumn >= 0 ? table->item(row, energyColumn) : nullptr;
      const QTableWidgetItem* n = nuclideColumn >= 0 ? table->item(row, nuclideColumn) : nullptr;
      if (e && n) {
        energy = e->data(Qt::UserRole).toDouble();
        // A line at 1460.82 of a nuclide shown as "X" becomes "X[1460.82] ", trailing space
        // included; types from 2 up add their text in brackets. The view gets this same label
        // again when the highlight is taken back, so it has to be kept unchanged.
        label =
            n->text() + QLatin1Char('[') + QString::number(energy, 'g', 6) + QStringLiteral("] ");
        const QTableWidgetItem* t = typeColumn >= 0 ? table->item(row, typeColumn) : nullptr;
        if (t && t->data(Qt::UserRole).toInt() >= 2)
          label += QLatin1Char('(') + t->text() + QLatin1Char(')');
        found = true;
      }
    } else if (header(DocEnergy).contains(tr("Energy")) && header(DocLabel).contains(tr("Label"))) {
      if (const QTableWidgetItem* e = table->item(row, DocEnergy)) {
        energy = e->data(Qt::UserRole).toDouble();
        const QTableWidgetItem* l = table->item(row, DocLabel);
        label = l ? l->text() : QString();
        // A document line without a label of its own gets one from nuclide and energy, such as "X
        // [1460.82]".
        if (label.isEmpty())
          if (const QTableWidgetItem* n = table->item(row, DocNuclide))
            label = QStringLiteral("%1 [%2]").arg(n->text(), QString::number(energy, 'g'));
        found = true;
      }
    }
  }
  // The sign records which table the highlight came from: 1460.82 is kept as -1460.82 for the
  // library table and as 1460.82 for the document table. The same line selected in the other table
  // therefore counts as a new highlight.
  const double remembered = library ? -energy : energy;
  // The same line again (the press and the current-item notice of one
  // click) changes nothing in the view.
  if (found && highlighted_ && remembered == highlightedEnergy_ && label == highlightedLabel_)
    return;
  if (highlighted_) {
    // removeNUKLine takes the label by non-const reference, so a copy is passed and a receiver
    // can't alter the remembered one.
    QString old = highlightedLabel_;
    // A highlight from the library table is removed from the view altogether, with its sign turned
    // back. One from the document table just has its highlight switched off.
    if (highlightedEnergy_ < 0)
      emit removeNUKLine(-highlightedEnergy_, old);
    else
      emit highLightNUKLine(highlightedEnergy_, old, false);
    highlighted_ = false;
  }
  if (!found) return;
  emit highLightNUKLine(energy, label, true);
  highlighted_ = true;
  highlightedEnergy_ = remembered;
  highlightedLabel_ = label;
}

// Deletes the lines directly in the document and drops their rows in the same pass, without going
// through storeDocumentLines. The permission is asked once, before the first deletion, and a
// refusal leaves everything as it was.
void dialogNukeLib::removeSelectedLines() {
  QTableWidget* table = ui->tableWidgetRadToTovrin;
  QList<int> rows = selectedRows(table);
  if (rows.isEmpty()) {
    lastHint_ = tr("Please select a cell in the table");
    QToolTip::showText(QCursor::pos(), lastHint_);
    return;
  }
  if (!documentHandle || !editors::mayWrite(state_, this, velotra::DocumentChange::Library)) return;
  // Rows go from the bottom up, because removing a row shifts those below it. With rows 2 and 5
  // selected, removing 2 first would turn row 5 into row 4 and the next step would hit the wrong
  // line.
  std::sort(rows.begin(), rows.end(), std::greater<int>());
  QList<int> removed;
  for (int row : rows) {
    const QTableWidgetItem* check = table->item(row, DocCheck);
    if (!check) continue;
    const int key = check->data(Qt::UserRole).toInt();
    gxNUKDeleteNucLibRadiationRadKey(documentHandle, key);
    removed.append(key);
    table->removeRow(row);
    documentKeys_.removeOne(key);
  }
  QTableWidget* library = ui->tableWidgetLibRadiations;
  for (int r = 0; r < library->rowCount() && !removed.isEmpty(); ++r) {
    QTableWidgetItem* check = library->item(r, 0);
    if (!check || !removed.contains(check->data(Qt::UserRole).toInt())) continue;
    // Each key is struck off once its row in the library table is found, so the search ends as
    // soon as none are left.
    removed.removeAll(check->data(Qt::UserRole).toInt());
    check->setCheckState(Qt::Unchecked);
  }
  updateDocumentLinesSummary();
  editors::notifyChanged(state_, velotra::DocumentChange::Library);
  emit updateNUKlines();
}
