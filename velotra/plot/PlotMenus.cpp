// The right-click menus (radial or standard) and the manual identification
// of a peak from the standard menu's candidate list.
#include <QContextMenuEvent>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <set>
#include <utility>

#include "IconsColours.h"
#include "PieMenu.h"
#include "Prompts.h"
#include "SpectrumPlotWidget.h"
#include "VelotraSettings.h"
#include "gx.h"

namespace {
// Builds the right-click menu at the clicked point and carries out the choice of a nuclide for a
// peak. contextMenuEvent stops the tracing and opens either the pie menu, which lives on after the
// call and deletes itself when closed, or the standard menu, which lives only while it runs. In
// both, the clicked position finds the ROI, while the standard menu looks for the peak at the held
// cursor. Entries depend on the user's rights, on mcsMode and on a running fit. A chosen candidate
// reaches changePeakIdentification through the data stored in its action.
QString colourFolder() {
  // A missing setting reads as 0 and, like any value not listed, gives the blue set.
  switch (VelotraSettings().value(QStringLiteral("preferences/program/iconscolorschema"), 0).toInt()) {
    case 1: return QStringLiteral("/green/");
    case 2: return QStringLiteral("/black/");
    case 3: return QStringLiteral("/orange/");
    default: return QStringLiteral("/blue/");
  }
}
}  // namespace

void SpectrumPlotWidget::contextMenuEvent(QContextMenuEvent* event) {
  if (!plotGrapher->inDataArea(event->pos().x(), event->pos().y(), 0)) return;
  // The cursor is held while the pointer travels to an entry. The working region entries and the
  // peak lookup use the cursor's channel, which would otherwise follow the mouse.
  tracingEnabled = false;
  const double clickX = plotGrapher->WC2DCx(event->pos().x(), 0);
  if (usePieMenu)
    showPieMenu(clickX);
  else
    showStandardMenu(event, clickX);
  emit updateMenusAtMW(false);
}

void SpectrumPlotWidget::showPieMenu(double clickX) {
  const QString C = colourFolder();
  // C brings its own slashes and is used twice: the blue set gives :/pmenu/blue/icons/pmenu/blue/.
  const QString folder = QStringLiteral(":/pmenu") + C + QStringLiteral("icons/pmenu") + C;
  const auto icon = [&](const char* name) { return QIcon(folder + QLatin1String(name)); };
  // One tree at a time: the last one goes now, whether it was closed or
  // dismissed by a click elsewhere (which never says so).
  if (pieMenu) pieMenu->deleteLater();
  auto* menu = new PieMenu(this);
  pieMenu = menu;
  connect(menu, SIGNAL(hidden()), this, SLOT(enableTracing()));
  // The sub-menus are children of the root menu, so deleting the root releases them too.
  auto* scales = new PieMenu(menu);
  auto* attributes = new PieMenu(menu);
  auto* region = new PieMenu(menu);
  // The tree is released when the last menu shown in it has closed; a
  // menu that hands over to a sub-menu keeps it alive for that one.
  QPointer<PieMenu> tree = menu;
  // Each menu of the tree can be the last to close, so all four are watched. The QPointer becomes
  // null once the root is gone, and a late signal then does nothing.
  for (PieMenu* m : {menu, scales, attributes, region})
    connect(m, &PieMenu::hidden, this, [tree, m]() {
      if (tree && !m->pendingMenu()) tree->deleteLater();
    });

  menu->addAction(tr("Close"), icon("Closing.png"), menu, SLOT(clicked_slot()));
  menu->addSubMenu(tr("Spectrum scale"), icon("Scales.png"), scales);
  menu->addSubMenu(tr("Spectrum attributes"), icon("ShowHide.png"), attributes);
  if (hasRight(UserAction::Rois)) menu->addAction(tr("Delete all ROIs"), icon("DelROis.png"), this, SLOT(removeAllROIs()));
  if (hasRight(UserAction::Analysis)) menu->addSubMenu(tr("Working region"), icon("WR.png"), region);
  const int i = roiIndexAt(clickX);
  // roiIndexAt can also return a position among the document's ROIs, so the index is checked
  // against roiList before the label is read from it.
  if (i >= 0 && size_t(i) < roiList.size() && hasRight(UserAction::Rois)) {
    // Copied, because the button is clicked later, when roiList may hold other entries.
    const int index = roiList[size_t(i)].roiIndex;
    ButtonGraphicsItem* b = menu->addButton(tr("Delete") + QLatin1Char(' ') + roiList[size_t(i)].label,
                                            icon("DelROis.png"));
    // Qt calls the slots in the order they were connected: the ROI is removed first, then the menu
    // closes.
    connect(b, &ButtonGraphicsItem::clicked, this, [this, index]() { removeROI(index); });
    connect(b, &ButtonGraphicsItem::clicked, menu, &PieMenu::closeMenu);
  }

  // The last argument is handed to setYScale: 0 is linear, 1 logarithmic and 2 square root, the
  // same codes that fillScaleMenu uses.
  scales->addMappedAction(tr("Log"), QIcon(QStringLiteral(":/Drovix/icons/Log.png")), this, SLOT(setYScale(int)), 1);
  scales->addMappedAction(tr("Sqrt"), QIcon(QStringLiteral(":/Drovix/icons/Sqrt.png")), this, SLOT(setYScale(int)), 2);
  scales->addMappedAction(tr("Linear"), QIcon(QStringLiteral(":/Drovix/icons/Lin.png")), this, SLOT(setYScale(int)),
                          0);

  // QT_TR_NOOP only marks the names for translation; the tr call in the loop translates them when
  // the menu is built.
  const std::pair<enCurveKey, std::pair<const char*, const char*>> curves[] = {
      {ckSingletRois, {QT_TR_NOOP("ROI singlets"), "Singlet.png"}},
      {ckMultipletRois, {QT_TR_NOOP("ROI multiplets"), "Multiplet.png"}},
      {ckManualRois, {QT_TR_NOOP("Manual ROIs"), "Manual.png"}},
      {ckFit, {QT_TR_NOOP("Fitting results"), "Graph.png"}},
      {ckSpectrum, {QT_TR_NOOP("Spectrum"), "Graph.png"}},
      {ckPeaksAuto, {QT_TR_NOOP("Auto Peaks"), "Automatic.png"}},
      {ckPeaksManual, {QT_TR_NOOP("Manual Peaks"), "Peaks.png"}}};
  for (const auto& c : curves) {
    // Curves the plot does not hold get no button.
    if (!plotGrapher->isCurve(c.first, 0)) continue;
    const bool hidden = plotGrapher->isCurveHidden(c.first, 0);
    const QString text = (hidden ? tr("Show") : tr("Hide")) + QLatin1Char(' ') + tr(c.second.first);
    ButtonGraphicsItem* b = attributes->addButton(text, icon(c.second.second));
    const enCurveKey key = c.first;
    // The state is the one read when the menu was built, so the click does what the button says:
    // for a hidden curve hideCurve gets false and shows it.
    connect(b, &ButtonGraphicsItem::clicked, this, [this, hidden, key]() { hideCurve(!hidden, key); });
    connect(b, &ButtonGraphicsItem::clicked, attributes, &PieMenu::closeMenu);
  }
  // Filled even without the Analysis right; the sub-menu is then not attached above and is simply
  // released with the tree.
  region->addAction(tr("Set working region Start"), icon("ToLeft.png"), this, SLOT(setWROIStart()));
  region->addAction(tr("Set working region End"), icon("ToRight.png"), this, SLOT(setWROIEnd()));
  menu->showMenu();
}

void SpectrumPlotWidget::showStandardMenu(QContextMenuEvent* event, double clickX) {
  const QString folder = toolbarIconFolder();
  const auto icon = [&](const char* name) { return QIcon(folder + QLatin1String(name)); };
  // On the stack: exec below waits for the choice, and the sub-menus and entries created here go
  // when the function returns.
  QMenu menu(this);
  QMenu* work = menu.addMenu(icon("ROI.png"), tr("Work region"));
  // The two actions belong to the widget and are reused. QMenu does not take ownership of an
  // action added this way, so they outlive the menu.
  setStartAction->setIcon(icon("WR-Start.png"));
  setEndAction->setIcon(icon("WR-End.png"));
  work->addAction(setStartAction);
  work->addAction(setEndAction);
  work->setEnabled(hasRight(UserAction::Analysis));
  menu.addSeparator();
  fillScaleMenu(menu.addMenu(icon("Scale2.png"), tr("Spectrum scale")));
  fillAttributesMenu(menu.addMenu(icon("Node.png"), tr("Spectrum attributes")));
  QAction* exportAction = menu.addAction(icon("SaveAs.png"), tr("Spectrum plot export"), this,
                                         &SpectrumPlotWidget::exportSpectrumPlot);
  exportAction->setEnabled(hasRight(UserAction::SaveFiles));
  menu.addSeparator();
  if (!mcsMode) {
    QAction* multi = menu.addAction(icon("MultipleCursor.png"), tr("Show multiple cursors"));
    multi->setCheckable(true);
    multi->setEnabled(hasRight(UserAction::Analysis));
    // Without the Analysis right the entry is shown unticked whatever the setting says. Setting
    // the tick does not call the slot, since triggered is sent only when the user picks the entry.
    multi->setChecked(multi->isEnabled() &&
                      VelotraSettings()
                          .value(QStringLiteral("preferences/spectrumplot/cursors/usemultiplecursors"), true)
                          .toBool());
    connect(multi, &QAction::triggered, this, &SpectrumPlotWidget::toggleMultipleCursors);
    int fitted = 0;
    // The order of the tests matters: fitRunning is checked before the call, so the document is
    // not read during a fit. The residuals are offered only once at least one peak has been
    // fitted.
    if (document && !fitRunning && gxPEAKGetNumberFitted(document, &fitted) == 0 && fitted > 0) {
      showResidualsAction->setIcon(icon("Chart Axes.png"));
      showResidualsAction->setCheckable(true);
      showResidualsAction->setChecked(residualsShown);
      menu.addAction(showResidualsAction);
    }
    menu.addSeparator();
  }
  int peaks = 0;
  if (fitRunning) {
    // Its entries would read the document the worker is fitting.
    if (!roiList.empty()) menu.addMenu(icon("Rois.png"), tr("ROI/Peak"))->setEnabled(false);
  } else if (!roiList.empty() ||
             (document && gxPEAKGetNumber(document, &peaks) == 0 && peaks > 0)) {
    // One ROI in the plot or one peak in the document is enough for this sub-menu.
    QMenu* roiPeak = menu.addMenu(icon("Rois.png"), tr("ROI/Peak"));
    fillRoiPeakMenu(roiPeak, clickX);
    roiPeak->setEnabled(hasRight(UserAction::Rois));
  }
  if (!mcsMode) {
    menu.addSeparator();
    QAction* guess = menu.addAction(icon("Find-Data.png"), tr("Guess nuclide"));
    guess->setEnabled(hasRight(UserAction::Analysis));
    // Asks with false, while the library entry in fillRoiPeakMenu sends the same signal with true.
    connect(guess, &QAction::triggered, this, [this]() { emit lookForCandidates(false); });
  }
  menu.exec(event->globalPos());
}

// Shows the present units and scale as ticks. The slots pass fixed values instead of switching
// between two states, so picking the entry already ticked sets the same value again.
void SpectrumPlotWidget::fillScaleMenu(QMenu* menu) {
  const QString folder = toolbarIconFolder();
  const auto icon = [&](const char* name) { return QIcon(folder + QLatin1String(name)); };
  bool done = false;
  // A failed query counts as no energy calibration.
  if (!document || gxCALEnIsDone(document, &done, nullptr) != 0) done = false;
  const auto entry = [&](const QIcon& ic, const QString& text, bool checked, auto slot) {
    QAction* a = menu->addAction(ic, text);
    a->setCheckable(true);
    // Ticked before the connect: toggled is also sent for changes made by the program, and the
    // slot would otherwise run while the menu is being built.
    a->setChecked(checked);
    connect(a, &QAction::toggled, this, slot);
  };
  // The choice of x unit needs a second unit to offer: energy once the calibration is done, or
  // time in mcsMode, which needs no calibration.
  if (done || mcsMode) {
    menu->addSection(tr("X-unit"));
    entry(icon("Ruler.png"), QObject::tr("Channel"), xUnit == 0, [this]() { setXAxisUnit(document, 0); });
    if (mcsMode)
      entry(icon("RulerEnergy.png"), QObject::tr("Time [sec]"), xUnit == 1, [this]() { setXAxisUnit(document, 1); });
    else
      entry(icon("RulerEnergy.png"), QObject::tr("Energy [keV]"), xUnit == 1,
            [this]() { setXAxisUnit(document, 1); });
  }
  menu->addSection(tr("Y-unit"));
  entry(QIcon(), mcsMode ? QObject::tr("Counts/Dwell") : QObject::tr("Counts"), yUnit == 0,
        [this]() { setYAxisUnit(document, 0); });
  entry(QIcon(), QObject::tr("Counts/sec") + QStringLiteral(" (cps)"), yUnit == 1,
        [this]() { setYAxisUnit(document, 1); });
  menu->addSection(tr("Y-scale"));
  entry(icon("Lin.png"), tr("Lin"), scaleType == 0, [this]() { setYScale(0); });
  // The order in the menu is not that of the codes: square root is 2 and stands before the
  // logarithm, which is 1.
  entry(icon("Sqrt.png"), tr("Sqrt"), scaleType == 2, [this]() { setYScale(2); });
  entry(icon("Log.png"), tr("Log"), scaleType == 1, [this]() { setYScale(1); });
}

void SpectrumPlotWidget::fillAttributesMenu(QMenu* menu) {
  const QMap<int, bool> states = getWhatToPlotStates();
  const std::pair<const char*, enWhatToPlot> layers[] = {
      {QT_TR_NOOP("Spectrum"), wpSpectrum},         {QT_TR_NOOP("Peaks"), wpPeaks},
      {QT_TR_NOOP("Manual ROIs"), wpManualRois},    {QT_TR_NOOP("Automatic ROIs"), wpAutoRois},
      {QT_TR_NOOP("Background"), wpBackground},     {QT_TR_NOOP("Fitting results"), wpFit},
      {QT_TR_NOOP("NID labels"), wpNidLabels}};
  for (const auto& l : layers) {
    QAction* a = menu->addAction(tr(l.first));
    a->setCheckable(true);
    // In mcsMode the fit and the nuclide labels stay in the list but are greyed out, and the loop
    // skips their tick and connection.
    const bool enabled = !(mcsMode && (l.second == wpFit || l.second == wpNidLabels));
    a->setEnabled(enabled);
    if (!enabled) continue;
    // A layer missing from the map counts as switched off.
    a->setChecked(states.value(l.second, false));
    const enWhatToPlot layer = l.second;
    // checked is the state after the click, so it is what the layer should become; the layer is
    // captured by value because the loop variable is gone by then.
    connect(a, &QAction::triggered, this, [this, layer](bool checked) { updateWhatToPlot(checked, layer); });
  }
}

void SpectrumPlotWidget::fillRoiPeakMenu(QMenu* menu, double clickX) {
  const QString folder = toolbarIconFolder();
  const auto icon = [&](const char* name) { return QIcon(folder + QLatin1String(name)); };
  // P is the centroid of the peak at the cursor and stays 0 if there is none. L is its label, and
  // A is filled only when the peak has been identified.
  double P = 0;
  QString L;
  stNucLib A;
  int peaks = 0;
  if (document && gxPEAKGetNumber(document, &peaks) == 0 && peaks > 0) {
    // The cursor's own channel: the lookup then works without calibration.
    P = findPeakNearChannel(cursorChannel());
    bool identified = false;
    stNucLib line;
    if (P > 0 && gxPEAKGetNucLibData(document, P, &identified, &line) == 0 && identified) {
      L = line.label;
      A = line;
    } else if (P > 0 && gxPEAKGetLabel(document, P, &L) != 0) {
      L.clear();
    }
  }
  const int i = roiIndexAt(clickX);
  void* roi = nullptr;
  // The ROI entries need both the label from roiList and a handle from the document; if either is
  // missing they are left out.
  if (i >= 0 && size_t(i) < roiList.size() && gxROIGetHandlerFromIndex(document, i, &roi) == 0) {
    const QString R = roiList[size_t(i)].label;
    QAction* limits = menu->addAction(icon("Roi-Change.png"), tr("Set new limits for") + QLatin1Char(' ') + R);
    connect(limits, &QAction::triggered, this, [this, i]() { updateROILimits(i); });
    QAction* del = menu->addAction(icon("Delete.png"), tr("Delete") + QLatin1Char(' ') + R);
    connect(del, &QAction::triggered, this, [this, i]() { removeROI(i); });
    int count = 0;
    // A single peak can be deleted only when its ROI holds more than one, the same rule as in
    // removePeakAtCurrentPos.
    if (P > 0 && gxROIGetType(document, roi, &count) == 0 && count > 1) {
      QAction* delPeak = menu->addAction(icon("Delete.png"), tr("Delete peak") + QLatin1Char(' ') + L);
      connect(delPeak, &QAction::triggered, this, [this, P]() {
        // Whether the document may be changed is asked at the click, not when the menu is built.
        if (mayEdit(velotra::DocumentChange::RoisPeaks)) emit removePeakAtPos(P);
      });
    }
    menu->addSeparator();
  }
  if (!mcsMode && P > 0) {
    QMenu* candidates = menu->addMenu(icon("Candidates.png"), L + QLatin1Char(' ') + tr("nuclide candidates"));
    candidates->setEnabled(hasRight(UserAction::Analysis));
    bool nidDone = false;
    // Candidates are read only when the sub-menu can be used and the nuclide identification has
    // finished.
    if (candidates->isEnabled() && gxNIDgetIsdone(document, &nidDone) == 0 && nidDone) {
      QMenu* fromNid = candidates->addMenu(icon("List.png"), tr("From NID calculation"));
      std::vector<stNucLib> list;
      // A failed call leaves no candidates, and the sub-menu is then greyed out below.
      if (gxPEAKGetNIDcandidates(document, P, &list) != 0) list.clear();
      // Collects the key and type of each line already given to a peak of the document, this peak
      // included.
      std::set<std::pair<int, int>> assigned;
      for (const stDataHolder& p : peakCentroids(document)) {
        bool identified = false;
        stNucLib line;
        if (gxPEAKGetNucLibData(document, p.value, &identified, &line) == 0 && identified)
          assigned.insert({line.radiationKey, line.radiationType});
      }
      for (size_t k = 0; k < list.size(); ++k) {
        // A reference, so the labels written here stay in list and are the ones
        // changePeakIdentification shows and logs.
        stNucLib& cand = list[k];
        // The text goes in as a format chosen by the type of radiation and comes back as the
        // finished label. If the call fails, the candidate keeps the label it had.
        QString text = cand.radiationType <= 1   ? QStringLiteral("%s-%a [%e]")
                       : cand.radiationType == 8 ? QStringLiteral("%r [%s-%a]")
                                                 : QStringLiteral("%s-%a %r [%e]");
        if (gxNUKGetNucLibLabelFormatted(document, cand.radiationKey, cand.radiationType, &text) == 0)
          cand.label = text;
        // A without a label means the peak is not identified; the test keeps its default key and
        // type from matching a candidate.
        const bool current = cand.radiationKey == A.radiationKey && cand.radiationType == A.radiationType &&
                             !A.label.isEmpty();
        // A line in use at another peak is not offered again. The peak's own line is in the set as
        // well, so current is tested first to keep it in the menu.
        if (!current && assigned.count({cand.radiationKey, cand.radiationType})) continue;
        QAction* a = fromNid->addAction(cand.label);
        a->setCheckable(true);
        a->setChecked(current);
        // Stores the index in the full list, because skipped candidates shift the positions in the
        // menu. If candidate 1 of 0, 1 and 2 is in use elsewhere, the second entry still carries
        // 2. The other number is 1 for the present nuclide.
        a->setData(QPoint(int(k), current ? 1 : 0));
        if (current) {
          QFont f = a->font();
          f.setWeight(75);
          a->setFont(f);
        }
      }
      fromNid->setEnabled(!fromNid->actions().isEmpty());
      // Connected after the loop, since the lambda copies list and must get the finished labels.
      // The copies also keep the choice independent of these local variables.
      connect(fromNid, &QMenu::triggered, this,
              [this, list, L, P, A](QAction* action) { changePeakIdentification(action, list, L, P, A); });
    }
    QAction* fromLibrary = candidates->addAction(icon("Find-Data.png"), tr("From nuclear library"));
    connect(fromLibrary, &QAction::triggered, this, [this]() { emit lookForCandidates(true); });
    menu->addSeparator();
  }
  menu->addAction(icon("Clean.png"), tr("Delete all ROIs"), this, &SpectrumPlotWidget::removeAllROIs);
}

// Assigns the chosen candidate to the peak or, if the choice is its present nuclide, removes it.
// Rights, the state of the document and the user's answer are checked in that order before
// anything is changed.
void SpectrumPlotWidget::changePeakIdentification(QAction* action, const std::vector<stNucLib>& candidates,
                                                  const QString& label, double centroid, const stNucLib& current) {
  if (!action || !document) return;
  const QPoint data = action->data().toPoint();
  const int k = data.x();
  // The index comes from the action's data, so it is checked before it is used on the list.
  if (k < 0 || size_t(k) >= candidates.size()) return;
  if (!hasRight(UserAction::Analysis) || !hasRight(UserAction::Rois)) {
    prompts().warning(this, tr("Manual identification"), tr("You have no rights to change a peak identification."));
    return;
  }
  // The document's state says whether it may change now (not while the
  // worker fits it).
  if (!mayEdit(velotra::DocumentChange::RoisPeaks | velotra::DocumentChange::Analysis)) return;
  const QString text = tr("Changing identification for peak") + QLatin1Char(' ') + label;
  // Written with the separators of the user's locale; it is only for the log entry, while the
  // calls take the centroid itself.
  const QString where = QStringLiteral("%L1").arg(centroid);
  // The ticked entry is the present nuclide, so choosing it again means taking it away.
  if (data.y() == 1) {
    const QString info = tr("Peak will be unidentified...") + QLatin1Char('\n') + tr("Do you want to proceed?");
    if (prompts().message(this, QMessageBox::Question, text, text + QLatin1Char('\n') + info,
                          QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
      return;
    // If the removal fails the function stops here, and no redraw, changed flag or log entry
    // follows.
    if (gxPEAKRemoveNucLibData(document, centroid) != 0) return;
    // The document has already changed at this point, so the plot, the menus and the report that
    // follow are built from the new state.
    updatePlot(document);
    emit updateMenusAtMW(true);
    emit setDocIsChanged(true);
    emit showReport(23);
    emit sendLogBookInsertToMW(20, current.label + QLatin1Char(' ') +
                                       tr("nuclide was removed successfully from peak at channel") +
                                       QLatin1Char(' ') + where);
    return;
  }
  const QString info = tr("Peak will be identified as") + QLatin1Char(' ') + candidates[size_t(k)].label +
                       QLatin1Char('\n') + tr("Do you want to proceed?");
  if (prompts().message(this, QMessageBox::Question, text, text + QLatin1Char('\n') + info,
                        QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
    return;
  // The candidates are const, so a copy gets the mark of a manual choice before it goes into the
  // document.
  stNucLib copy = candidates[size_t(k)];
  copy.manual = true;
  if (gxPEAKAddNucLibData(document, centroid, copy) != 0) return;
  updatePlot(document);
  emit updateMenusAtMW(true);
  emit setDocIsChanged(true);
  emit showReport(23);
  emit sendLogBookInsertToMW(20, copy.label + QLatin1Char(' ') + tr("nuclide manually assigned to the peak at channel") +
                                     QLatin1Char(' ') + where);
}

// Can be null when no pie menu is open. The tree deletes itself after closing, so a caller must
// not delete the menu or keep the pointer.
PieMenu* SpectrumPlotWidget::currentPieMenu() const { return pieMenu.data(); }
