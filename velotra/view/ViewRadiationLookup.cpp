// Radiation lookup and the "Nuclide search" window: the find box's queries
// (a nuclide, a search tag, the document's radiations, the radiations
// around the cursor), the list of checkable rows with its filter and sort
// menu, and the plot's library radiation markers kept in step with it.
#include <QAction>
#include <QActionGroup>
#include <QCompleter>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPoint>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <algorithm>
#include <cmath>
#include <vector>

#include "DialogPlacement.h"
#include "RadiationOrderings.h"
#include "SpectrumPlotWidget.h"
#include "TovrinSplitWidget.h"
#include "ChannelRules.h"
#include "cLibRadiation.h"
#include "cNukeLib.h"
#include "elements.h"
#include "LibraryEntries.h"
#include "gx.h"

namespace {
// Room for the tags of one radiation and of the library.
constexpr int kTagRoom = 255;
// 365 days of 86,400 seconds. Rows with a longer half-life than this are set in bold by
// fillRadiationList.
constexpr double kYearSeconds = 31536000.0;

// The state a nuclide name ends with: "m" or "m2" for a metastable state,
// empty for the ground state ("Tc-99m", "Tc99", as the library labels them).
QString nuclideState(const QString& name) {
  // The digit before the "m" is required, so an element symbol that ends in m is not read as a
  // state: "Tc-99m" gives "m", "Fm" gives nothing. The match is case-sensitive and anchored to the
  // end of the name.
  static const QRegularExpression state(QStringLiteral("\\d(m\\d?)$"));
  const QRegularExpressionMatch m = state.match(name);
  return m.hasMatch() ? m.captured(1) : QString();
}

// Decides whether the "tagged first" sort entry is enabled: with no tagged entry in the list it
// would have nothing to bring forward.
bool anyTagged(const QList<stNucLib>& entries) {
  for (const stNucLib& e : entries)
    if (!e.extraCodes.empty()) return true;
  return false;
}
}  // namespace

// Returns the tag ids of one library radiation, or an empty list when the library call fails, so
// callers cannot tell a failure from an untagged radiation.
QList<int> TovrinSplitWidget::radiationTags(int key) {
  // Bounded: a radiation with more tags than the room keeps its first ones.
  std::vector<int> tags(kTagRoom, 0);
  int count = 0;
  if (gxNUKGetTagsOfRadiationN(gxHandle, unsigned(key), tags.data(), kTagRoom, &count) != 0) return {};
  QList<int> out;
  // The reported count is capped at the buffer size, since reading past it would run off the end
  // of the vector.
  for (int i = 0; i < std::min(count, kTagRoom); ++i) out << tags[size_t(i)];
  return out;
}

// Turns a library record into a list entry and adds its tags. The tags later drive the row's green
// background, its tooltip and the count stored with the item.
stNucLib TovrinSplitWidget::entryFromLibrary(const stALibRadiation& r) {
  stNucLib e = libraryEntry(gxHandle, r);
  for (int t : radiationTags(r.radKey)) e.extraCodes.push_back(t);
  return e;
}

// Only ticks the menu entry that describes the new list; it does not reorder radiationLines.
// Lookups that need a particular order sort their records before calling this.
void TovrinSplitWidget::selectSortAction(QAction* action, bool taggedFirstEnabled) {
  action->setChecked(true);
  sortTaggedFirstAction->setEnabled(taggedFirstEnabled);
}

// ---- the lookups ----

void TovrinSplitWidget::findNuclide(double dEn) {
  // Kept as the reference energy for what follows: a tag search sorts by distance from it and
  // filters around it. A search around the cursor replaces it with the cursor's energy.
  dLookupEnergy = dEn;
  findNuclideEdit->clear();
  findNuclideEdit->show();
  findNuclideEdit->setFocus();
  QStringList words = {QStringLiteral("lib"), QStringLiteral("candidates")};
  std::vector<int> ids(kTagRoom, 0);
  std::vector<QString> names(kTagRoom), descriptions(kTagRoom);
  int count = 0;
  // Without a document handle, or if the tag query fails, the box still opens and offers the two
  // fixed words. Tags are offered with a leading "#", the form lookForNuclide expects.
  if (gxHandle && gxNUKGetTagsN(gxHandle, ids.data(), names.data(), descriptions.data(), kTagRoom, &count) == 0)
    for (int i = 0; i < std::min(count, kTagRoom); ++i)
      if (!names[size_t(i)].isEmpty()) words << QLatin1Char('#') + names[size_t(i)];
  // The completer is owned by this widget, not by the line edit, so detaching it does not delete
  // it. lookForNuclide does that once the query has been entered.
  auto* completer = new QCompleter(words, this);
  completer->setCaseSensitivity(Qt::CaseInsensitive);
  completer->setCompletionMode(QCompleter::PopupCompletion);
  findNuclideEdit->setCompleter(completer);
}

void TovrinSplitWidget::lookForNuclide() {
  const QString text = findNuclideEdit->text().trimmed();
  // The box is closed and its completer released before any check, so an empty or refused query
  // also leaves the box hidden. The text has to be read first.
  findNuclideEdit->hide();
  if (QCompleter* c = findNuclideEdit->completer()) {
    findNuclideEdit->setCompleter(nullptr);
    c->deleteLater();
  }
  if (text.isEmpty() || !gxHandle || refuseWhileFitting()) return;
  // Keywords are tried before the text is decoded as a nuclide. "?" and "candidates" run the same
  // search around the cursor, but only "candidates" insists on an ROI there.
  if (text.compare(QLatin1String("lib"), Qt::CaseInsensitive) == 0) return showIncludedRadiations();
  if (text == QLatin1String("?")) return lookForCandidates(false);
  if (text.compare(QLatin1String("candidates"), Qt::CaseInsensitive) == 0) return lookForCandidates(true);
  if (text.startsWith(QLatin1Char('#'))) return lookForTag(text.mid(1));

  std::string element;
  int z = 0, a = 0;
  if (!decodeNuclide(text.toUtf8().toStdString(), &element, &z, &a)) {
    warn(tr("Decoding nuclide..."), tr("Nuclide not found or wrongly defined...") + QStringLiteral("\n") +
                                        tr("try for example: Co-60, Cs137, u 238"));
    return;
  }
  // A metastable state keeps only its own lines; a plain name keeps every
  // line of that mass, the states' included.
  const QString state = nuclideState(text);
  // Rebuilds the name in one spelling for titles and messages: "tc99m", decoded as Tc and 99 with
  // state "m", becomes "Tc-99m".
  const QString name = QStringLiteral("%1-%2").arg(QString::fromStdString(element)).arg(a) + state;
  std::vector<stALibRadiation> records;
  int n = 0;
  if (gxNUKGetRadiationsFromZA(gxHandle, z, a, &records, &n) != 0 || records.empty()) {
    warn(tr("Looking for nuclide lines..."), tr("No lines were found for") + QLatin1Char(' ') + name);
    return;
  }
  // The records are sorted here, before they become entries, because the list is later filled with
  // sort key -1 instead of a menu order.
  sortNuclideLookup(records);
  radiationLines.clear();
  for (const stALibRadiation& r : records) {
    // A mass of zero switches this test off, so records of every mass the query returned go on to
    // the state check.
    if (a > 0 && r.at != a) continue;
    if (!state.isEmpty()) {
      // The string goes in as a format pattern and comes back as the label. The state is then read
      // from that label and must match exactly: a query for "m" rejects both "m2" and the ground
      // state. A record whose label cannot be built is dropped too.
      QString label = QStringLiteral("%s-%a");
      if (gxNUKGetNucLibLabelFormatted(gxHandle, r.radKey, r.type, &label) != 0 ||
          nuclideState(label) != state)
        continue;
    }
    radiationLines << entryFromLibrary(r);
  }
  // A second emptiness check is needed because the mass and state tests can reject every record
  // the library returned.
  if (radiationLines.isEmpty()) {
    warn(tr("Looking for nuclide lines..."), tr("No lines to show for") + QLatin1Char(' ') + name);
    return;
  }
  ensureSearchWindow();
  selectSortAction(sortByIntensityAction, anyTagged(radiationLines));
  // The first argument is the list type, which selects label, filter and colouring: 0 for included
  // radiations, 1 for a nuclide, 2 for a tag, 3 for the surroundings of the cursor.
  fillRadiationList(1, name, -1);
}

void TovrinSplitWidget::lookForCandidates(bool fromCandidates) {
  if (!gxHandle || refuseWhileFitting()) return;
  const double e = plot->cursorEnergy();
  const double x = plot->cursorChannel();
  // A negative index means that no ROI covers the cursor's energy. The plain "?" search skips this
  // condition.
  if (fromCandidates && plot->roiIndexAtEnergy(e) < 0) {
    warn(tr("Looking for candidates at:") + QStringLiteral(" %L1 keV").arg(e, 0, 'f', 2),
         tr("This value is not inside any existing ROI in the spectrum..."));
    return;
  }
  double w = 0, unc = 0;
  gxCALFwhmGetFwhmValue(gxHandle, x, 0, &w, &unc);
  // The width found at the cursor's channel is passed in by value and overwritten with its energy
  // equivalent, so w is in channels before this call and in keV after it.
  gxCALEnGetFwhmEnFromFwhmChan(gxHandle, x, 0, w, 0, &w, &unc);
  // One continuous rule for the window (see candidateHalfWidthKeV).
  const double h = candidateHalfWidthKeV(w);
  // Set before sorting and filling, so that the order of the list and the distances worked out in
  // fillRadiationList refer to the same energy.
  dLookupEnergy = e;
  std::vector<stALibRadiation> records;
  int n = 0;
  // The document's search takes the window's two ends.
  if (gxNUKGetRadiationsFromEnergy(gxHandle, e - h, e + h, &records, &n) != 0 || records.empty()) {
    warn(fromCandidates ? tr("Looking for radiation candidates...") : tr("Looking for library radiations..."),
         tr("No radiations have been found around current position."));
    return;
  }
  sortByProximity(records, e);
  radiationLines.clear();
  for (const stALibRadiation& r : records) radiationLines << entryFromLibrary(r);
  bFromCandidates = fromCandidates;
  // The "L" in the placeholders applies the default locale's number format. With e = 661.66 and h
  // = 2.5, an English locale gives "Candidates within [661.66 ± 2.50] keV".
  const QString title = (fromCandidates ? tr("Candidates within") : tr("Radiations within")) +
                        QStringLiteral(" [%L1 ± %L2] keV").arg(e, 0, 'f', 2).arg(h, 0, 'f', 2);
  ensureSearchWindow();
  selectSortAction(sortByProximityAction, anyTagged(radiationLines));
  fillRadiationList(3, title, -1);
}

void TovrinSplitWidget::lookForTag(const QString& tag) {
  if (!gxHandle || refuseWhileFitting()) return;
  std::vector<int> ids(kTagRoom, 0);
  std::vector<QString> names(kTagRoom), descriptions(kTagRoom);
  int count = 0, id = 0;
  // An id of 0 stands for "not found", and the loop ends at the first match. Case is ignored, as
  // in the completer that offers the tags.
  if (gxNUKGetTagsN(gxHandle, ids.data(), names.data(), descriptions.data(), kTagRoom, &count) == 0)
    for (int i = 0; i < std::min(count, kTagRoom) && id == 0; ++i)
      if (names[size_t(i)].compare(tag, Qt::CaseInsensitive) == 0) id = ids[size_t(i)];
  if (id == 0) {
    warn(tr("Looking for radiation lines for specific tag..."),
         QStringLiteral("\"%1\" ").arg(tag) + tr("tag doesn't exist in current nuclear library"));
    return;
  }
  std::vector<stALibRadiation> records;
  int n = 0;
  if (gxNUKGetRadiationsFromTag(gxHandle, id, &records, &n) != 0 || records.empty()) {
    warn(tr("Looking for radiation lines for specific tag..."), tr("No radiations have been included yet for this tag."));
    return;
  }
  sortByProximity(records, dLookupEnergy);
  radiationLines.clear();
  for (const stALibRadiation& r : records) radiationLines << entryFromLibrary(r);
  ensureSearchWindow();
  // "Tagged first" is disabled because the rows were fetched by their tag, so such an order would
  // separate nothing.
  selectSortAction(sortByProximityAction, false);
  fillRadiationList(2, tag, -1);
}

void TovrinSplitWidget::showIncludedRadiations() {
  if (!gxHandle || refuseWhileFitting()) return;
  int n = 0;
  if (gxNUKGetNucLines(gxHandle, &n) != 0 || n == 0) {
    warn(tr("Looking for included radiation lines..."), tr("No radiations have been included yet."));
    return;
  }
  radiationLines.clear();
  for (int i = 0; i < n; ++i) {
    cLibRadiation r;
    stNucLib e;
    // An entry is used only if every field can be read; otherwise it is skipped and the rest are
    // still listed. bGetLabel reports success as 0, unlike the other getters here, which return
    // true.
    if (gxNUKGetNucLibRadiation(gxHandle, i, &r) != 0 || !r.bGetKey(&e.radiationKey) || !r.bGetType(&e.radiationType) ||
        !r.bGetEnergy(&e.energy) || !r.bGetIntensity(&e.intensity) || !r.bGetHLinSec(&e.halfLife) ||
        !r.bGetPublishHL(&e.halfLifeText) || r.bGetLabel(&e.label) != 0 || !r.bGetIsAnalytical(&e.analytical))
      continue;
    for (int t : radiationTags(e.radiationKey)) e.extraCodes.push_back(t);
    radiationLines << e;
  }
  if (radiationLines.isEmpty()) return;
  ensureSearchWindow();
  selectSortAction(sortByEnergyAction, anyTagged(radiationLines));
  fillRadiationList(0, QString(), -1);
}

// ---- the window ----

void TovrinSplitWidget::fillRadiationList(int listType, const QString& title, int sortKey) {
  ensureSearchWindow();
  // Takes the current default locale on each fill, so the filter writes its numbers the same way
  // as the label above the list.
  radiationFilter->setLocale(QLocale());
  if (radiationLines.isEmpty()) {
    warn(tr("No radiations have been found around the current position."), QString());
    return;
  }
  iListType = listType;
  strListTitle = title;
  // Read before the ranges change, because a spin box clamps its value to a new range. The user's
  // setting is restored from v further down if it still fits.
  const double v = radiationFilter->value();
  // Sorts radiationLines itself. Each row stores an index into it, so any reordering must be
  // followed by rebuilding the rows, as happens here.
  sortRadiationEntries(radiationLines, sortKey, dLookupEnergy);
  plot->clearRadiationMarkers();
  radiationList->clearSelection();
  radiationList->clear();

  // Stays in force to the end of the method, so none of the changes to the filter is signalled.
  // That is why applyRadiationFilter is called explicitly at the end.
  const QSignalBlocker filterBlock(radiationFilter);
  radiationFilter->setToolTip(tr("Filter by intensity"));
  radiationFilter->setRange(0, 100);
  radiationFilter->setDecimals(2);
  radiationFilter->setSingleStep(1);
  radiationFilter->setValue(v);
  radiationFilter->setPrefix(tr("Int") + QStringLiteral(" ≥ "));
  radiationFilter->setSuffix(QStringLiteral(" %"));
  // For a tag the filter means a distance in keV from dLookupEnergy; for the other list types it
  // means a minimum intensity.
  if (listType == 2) {
    radiationListLabel->setText(QStringLiteral("\"%1\" @%2 keV").arg(title, QLocale().toString(dLookupEnergy, 'f', 2)));
    radiationFilter->setToolTip(tr("Filter by energy range"));
    radiationFilter->setRange(0, 100000);
    radiationFilter->setSingleStep(10);
    radiationFilter->setValue(v);
    radiationFilter->setPrefix(QStringLiteral("± "));
    radiationFilter->setSuffix(QStringLiteral(" keV"));
  } else if (listType == 3) {
    radiationListLabel->setText(title);
  } else if (listType == 1) {
    radiationListLabel->setText(tr("Radiations for") + QLatin1Char(' ') + title);
  } else {
    radiationListLabel->setText(tr("Included radiations"));
  }

  double largestIntensity = 0, smallestDistance = 1e10, upper = -1;
  int first = 0, last = 0;
  double e1 = 0, e2 = 0;
  // The spectrum's limits are the energies of its first and last channel. If any of the three
  // calls fails, range is false and no row is disabled for lying outside.
  const bool range = gxSPCGetMinMaxChannels(gxHandle, &first, &last) == 0 &&
                     gxCALEnGetEnOfChn(gxHandle, first, &e1) == 0 && gxCALEnGetEnOfChn(gxHandle, last, &e2) == 0;
  {
    const QSignalBlocker listBlock(radiationList);
    for (int i = 0; i < radiationLines.size(); ++i) {
      const stNucLib& e = radiationLines[i];
      largestIntensity = std::max(largestIntensity, e.intensity.value);
      smallestDistance = std::min(smallestDistance, std::abs(e.energy.value - dLookupEnergy));
      QString text = radiationRowPattern(e.radiationType);
      if (gxNUKGetNucLibLabelFormatted(gxHandle, e.radiationKey, e.radiationType, &text) != 0) text.clear();
      auto* item = new QListWidgetItem(text);
      // Rows are not selectable; the current one is shown by the yellow background that
      // radiationCurrentItemChanged sets.
      item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
      if (listType >= 1 && listType <= 3) {
        // A half-life of 5.27 years, about 1.66e8 s, gives a bold row; one of 8 days, 691,200 s,
        // does not. In a tag list an intensity above 1 is enough as well.
        const bool bold = e.halfLife.value > kYearSeconds || (listType == 2 && e.intensity.value > 1.0);
        if (bold) {
          QFont f = item->font();
          f.setWeight(75);
          item->setFont(f);
        }
      }
      // The tick reflects what the document's peaks hold now, not an earlier state of the list.
      // Only assigned radiations get a plot marker during the fill.
      if (isRadiationAssigned(e.radiationKey)) {
        item->setCheckState(Qt::Checked);
        item->setForeground(Qt::blue);
        plot->addRadiationMarker(e.energy.value, e.label, e.intensity.value);
      } else {
        item->setCheckState(Qt::Unchecked);
      }
      if (range) {
        upper = e2;
        // An energy equal to either limit counts as outside. Red replaces the blue of an assigned
        // row, and the disabled row can no longer be ticked or unticked by the user.
        if (e.energy.value <= e1 || e.energy.value >= e2) {
          item->setForeground(Qt::red);
          item->setToolTip(tr("This radiation is out of the spectrum range..."));
          item->setFlags(item->flags() & ~Qt::ItemIsEnabled);
        }
      }
      if (!e.extraCodes.empty()) {
        // Tag lists are left without green, since it would mark their rows without telling them
        // apart.
        if (listType != 2) item->setBackground(QColor(QStringLiteral("#66ff66")));
        QStringList names;
        for (int tag : e.extraCodes) {
          QString name, description;
          if (gxNUKGetTagNameFromID(gxHandle, tag, &name, &description) == 0 && !name.isEmpty()) names << name;
        }
        item->setToolTip(tr("This radiation is tagged as:") + QLatin1Char(' ') + names.join(QStringLiteral(", ")));
      }
      // The point carries two numbers: x is the index into radiationLines, read by entryIndex, and
      // y is the number of tags, used to restore the background.
      item->setData(Qt::UserRole, QPoint(i, int(e.extraCodes.size())));
      radiationList->insertItem(i, item);
    }
  }
  const auto rounded = [](double x) { return std::round(x * 100.0) / 100.0; };
  if (listType == 2) {
    // Rounded up to the filter's two decimals, so the nearest line still passes at the lowest
    // setting: 0.123 rounds to 0.12, which is too small, and becomes 0.13.
    double minimum = rounded(smallestDistance);
    if (minimum < smallestDistance) minimum += 0.01;
    const double maximum = upper >= 0 ? upper : 100000;
    radiationFilter->setRange(minimum, maximum);
    // A previous value inside the new range is kept; otherwise the widest window is chosen. With a
    // range of 0.13 to 2000, 50 stays 50 and 0 becomes 2000.
    radiationFilter->setValue(minimum <= v && v < maximum ? v : maximum);
  } else {
    // Rounded down here, so the strongest line still passes at the highest setting: 85.126 rounds
    // to 85.13, which would hide it, and becomes 85.12.
    double maximum = rounded(largestIntensity);
    if (maximum > largestIntensity) maximum -= 0.01;
    radiationFilter->setRange(0, std::max(0.0, maximum));
    // A previous value that does not lie strictly between 0 and the maximum falls back to 0, the
    // least restrictive setting.
    radiationFilter->setValue(0 < v && v < maximum ? v : 0);
  }
  if (radiationList->count() > 0) {
    if (applyRadiationFilter(radiationFilter->value(), listType) > 0) {
      findNuclideContainer->update();
      // Size and place are set only when the window is about to appear, so refilling an open
      // window leaves it where the user put it.
      if (!findNuclideContainer->isVisible()) {
        // As wide as its longest line, centred on the window.
        radiationList->setMinimumWidth(std::min(
            1200, radiationList->sizeHintForColumn(0) + 2 * radiationList->frameWidth() + 24));
        placeDialog(findNuclideContainer, window());
      }
      findNuclideContainer->show();
    } else {
      warn(tr("No radiations to show around the current position."), QString());
    }
  }
}

// Hides or shows each row against the filter value and returns how many remain visible.
// fillRadiationList warns instead of showing the window when that is zero.
int TovrinSplitWidget::applyRadiationFilter(double value, int listType) {
  if (radiationLines.isEmpty() || listType < 0 || !radiationList) return 0;
  int shown = 0;
  for (int i = 0; i < radiationList->count() && i < radiationLines.size(); ++i) {
    const stNucLib& e = radiationLines[i];
    // Both comparisons include the limit itself, which the rounding of the filter range relies on.
    // In a tag list, negative energies are hidden at any setting.
    const bool show = listType == 2 ? e.energy.value >= 0 && std::abs(e.energy.value - dLookupEnergy) <= value
                                    : e.intensity.value >= value;
    // Rows are hidden rather than removed, so row numbers keep matching radiationLines and a
    // looser filter can bring them back.
    radiationList->item(i)->setHidden(!show);
    shown += show;
  }
  return shown;
}

int TovrinSplitWidget::updateContextMenuNucLib(double dFilter, int iType) {
  if (radiationLines.isEmpty() || iType < 0) return 0;
  return applyRadiationFilter(dFilter, iType);
}

// Walks through the peaks of every ROI until one holds this library key. Calls that fail count as
// "not assigned". fillRadiationList runs this search once per row, so its cost grows with rows
// times peaks.
bool TovrinSplitWidget::isRadiationAssigned(int key) {
  int n = 0;
  if (!gxHandle || gxROIGetNoOfRois(gxHandle, &n) != 0 || n <= 0) return false;
  std::vector<void*> rois(size_t(n), nullptr);
  int got = 0;
  if (gxROIGetHandlersN(gxHandle, rois.data(), n, &got) != 0) return false;
  for (int r = 0; r < std::min(got, n); ++r) {
    int peaks = 0;
    // The call also delivers the number of peaks, which sizes the buffer below. ROIs without peaks
    // are passed over.
    if (gxROIGetType(gxHandle, rois[size_t(r)], &peaks) != 0 || peaks <= 0) continue;
    std::vector<stDataHolder> c(static_cast<size_t>(peaks));
    int read = 0;
    if (gxROIGetPeaksN(gxHandle, rois[size_t(r)], c.data(), peaks, &read) != 0) continue;
    for (int i = 0; i < std::min(read, peaks); ++i) {
      bool has = false;
      stNucLib lib;
      // The peak is addressed by the value just read for it. Its library data counts only if has
      // is set, and the comparison uses the key, not the energy or label.
      if (gxPEAKGetNucLibData(gxHandle, c[size_t(i)].value, &has, &lib) == 0 && has && lib.radiationKey == key)
        return true;
    }
  }
  return false;
}

void TovrinSplitWidget::highlightRadiationLine(double energy, const QString& label, bool state) {
  plot->highlightRadiationMarker(energy, label, state);
}

namespace {
// Gives -1 for a missing item or an index outside the present entries. The latter can happen when
// a lookup has emptied or replaced radiationLines while older rows are still listed.
int entryIndex(const QListWidgetItem* item, int entries) {
  if (!item) return -1;
  const int i = item->data(Qt::UserRole).toPoint().x();
  return i >= 0 && i < entries ? i : -1;
}
}  // namespace

void TovrinSplitWidget::radiationCurrentItemChanged(QListWidgetItem* current, QListWidgetItem* previous) {
  // Changing a row's background also raises the list's itemChanged signal, which
  // radiationItemChanged would take for a change of the tick.
  const QSignalBlocker block(radiationList);
  if (previous) {
    const bool tagged = previous->data(Qt::UserRole).toPoint().y() > 0;
    previous->setBackground(tagged && iListType != 2 ? QColor(QStringLiteral("#66ff66")) : QColor(Qt::white));
    const int i = entryIndex(previous, radiationLines.size());
    if (i >= 0) {
      const stNucLib& e = radiationLines[i];
      // An assigned radiation keeps its marker and only loses the highlight. The marker of an
      // unticked row lasts only while that row is current.
      if (previous->checkState() == Qt::Checked)
        highlightRadiationLine(e.energy.value, e.label, false);
      else
        plot->removeRadiationMarker(e.energy.value, e.label);
    }
  }
  if (current) {
    // Yellow is more than decoration: radiationItemChanged reads it back to find the current row
    // when it redraws the markers.
    current->setBackground(Qt::yellow);
    const int i = entryIndex(current, radiationLines.size());
    if (i >= 0) highlightRadiationLine(radiationLines[i].energy.value, radiationLines[i].label, true);
  }
}

void TovrinSplitWidget::radiationItemChanged(QListWidgetItem* item) {
  const int i = entryIndex(item, radiationLines.size());
  if (i < 0) return;
  // The tick may be set back below when the document refuses the change; without the block, that
  // would call this handler again.
  const QSignalBlocker block(radiationList);
  // A copy, because fillRadiationList reorders radiationLines on the way.
  const stNucLib e = radiationLines[i];
  if (item->checkState() == Qt::Checked) {
    if (assignRadiationToPeak(e)) {
      QAction* checked = sortGroup->checkedAction();
      // The refill deletes all rows, including the one passed in, so item must not be touched
      // afterwards. The order ticked in the menu is kept, with -1 standing for none.
      fillRadiationList(iListType, strListTitle, checked ? checked->data().toInt() : -1);
    } else {
      item->setCheckState(Qt::Unchecked);
    }
    return;
  }
  // The ROI is found from the library line's own energy. If removal fails, the tick is put back so
  // the row still agrees with the document.
  if (!removeRadiationFromPeak(plot->roiIndexAtEnergy(e.energy.value), e.radiationKey)) {
    item->setCheckState(Qt::Checked);
    return;
  }
  item->setForeground(Qt::black);
  // Unticking does not refill the list, so the current row stays as it is. The markers are rebuilt
  // from the rows instead: ticked rows plus the yellow one.
  plot->clearRadiationMarkers();
  for (int r = 0; r < radiationList->count(); ++r) {
    QListWidgetItem* row = radiationList->item(r);
    const int k = entryIndex(row, radiationLines.size());
    if (k < 0) continue;
    const bool yellow = row->background().color() == QColor(Qt::yellow);
    if (row->checkState() == Qt::Checked) {
      highlightRadiationLine(radiationLines[k].energy.value, radiationLines[k].label, true);
      // The highlight is switched on and then off again, so a ticked row that is not current ends
      // with a plain marker.
      if (!yellow) highlightRadiationLine(radiationLines[k].energy.value, radiationLines[k].label, false);
    } else if (yellow) {
      highlightRadiationLine(radiationLines[k].energy.value, radiationLines[k].label, true);
    }
  }
}

// ---- markers of the nuclide library dialog ----

void TovrinSplitWidget::updateLibraryRadiationMarkers() {
  int n = 0;
  // A missing handle, a failed call or a negative count all become zero, which keeps the vector
  // sizes valid and hands the plot empty lists.
  if (!gxHandle || gxNUKGetNucLines(gxHandle, &n) != 0 || n < 0) n = 0;
  // The three vectors are matched by index, so all have n places from the start and a record's
  // values go to the same position in each.
  QVector<double> energies(n, 0.0), intensities(n, 0.0);
  QVector<QString> labels(n);
  for (int i = 0; i < n; ++i) {
    cLibRadiation r;
    if (gxNUKGetNucLibRadiation(gxHandle, i, &r) != 0) continue;
    stDataHolder e, in;
    r.bGetEnergy(&e);
    r.bGetIntensity(&in);
    r.bGetLabel(&labels[i]);
    energies[i] = e.value;
    intensities[i] = in.value;
  }
  plot->setRadiationMarkers(energies, labels, intensities);
}

void TovrinSplitWidget::highlightLibraryRadiation(double energy, QString label, bool state) {
  highlightRadiationLine(energy, label, state);
}

void TovrinSplitWidget::removeLibraryRadiationMarker(double energy, QString& label) {
  plot->removeRadiationMarker(energy, label);
}

// fillRadiationList clears the plot through the same call, so this also takes away the markers set
// by the search window.
void TovrinSplitWidget::clearLibraryRadiationMarkers() { plot->clearRadiationMarkers(); }
