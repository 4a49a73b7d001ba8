// Mouse, wheel and keys: the main cursor, the zoom and ROI drags, the
// double-click views, wheel pan and expansion, the peak keys, and the
// lookups of the ROI or peak under the cursor.
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QToolTip>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "IconsColours.h"
#include "PlotPixels.h"
#include "Prompts.h"
#include "MeasuredFigures.h"
#include "SpectrumPlotWidget.h"
#include "VelotraSettings.h"
#include "gx.h"

// Turns mouse, wheel and key events into moves of the cursor and changes of the shown range. A
// press in the data area may start a zoom or a ROI drag, moves update it, and the release finishes
// it; trackCursor then snaps the cursor and scrolls the view. The shared cursorX is in the unit of
// the x axis, so lookups go through cursorChannel or cursorEnergy. fullSpectrumView and
// workingRegionView decide whether the view may follow the cursor. A ROI drag keeps its state in
// roiMarking, the last entry of roiList and the ckMarking curve, which finishing and cancelling
// both remove.
QString SpectrumPlotWidget::gestureHelp() const {
  QStringList lines;
  if (zoomMode == 0) {
    lines << tr("Ctrl+drag: zoom into a rectangle") << tr("Double-click: whole spectrum");
  } else {
    lines << tr("Double-click, drag, click: zoom into a rectangle");
  }
  // The wording follows the test in mousePressEvent: with roiSelectionMode 0 Shift must be held to
  // mark a ROI, otherwise it must not be.
  lines << (roiSelectionMode == 0 ? tr("Shift+drag: mark a ROI") : tr("Drag: mark a ROI"))
        << tr("Ctrl+wheel or +/-: zoom about the cursor") << tr("Wheel: stretch the counts axis")
        << tr("Wheel over the energy axis: pan") << tr("Click a peak label: peak data")
        << tr("Click: hold or release the cursor; arrow keys move it") << tr("Right click: menu");
  return lines.join(QLatin1Char('\n'));
}

bool SpectrumPlotWidget::event(QEvent* e) {
  if (e->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(e);
    // Over a peak whose label had no room, its label, a line or two beside
    // the pointer. Nothing elsewhere: a box of the gestures would stand
    // over the spectrum the user is looking at, a live one among them; the
    // status bar tells them (statusTip).
    QString text;
    if (plotGrapher->inDataArea(help->pos().x(), help->pos().y(), 0))
      text = plotGrapher->hiddenLabelsNear(help->pos().x(), 0).join(QLatin1Char('\n'));
    if (text.isEmpty())
      QToolTip::hideText();
    else
      QToolTip::showText(help->globalPos(), text, this);
    // The event counts as handled even without a text, so QWidget never gets to show a tooltip of
    // its own.
    return true;
  }
  return QWidget::event(e);
}

// Both limits belong to the region and the fraction of the channel is dropped first: with a region
// of 100 to 120, 120.9 becomes 120 and is still held.
bool SpectrumPlotWidget::regionHolds(double channel) const {
  // An unreadable region holds nothing: the view then follows the cursor.
  int s = 0, e = 0;
  if (!document || gxPMGetRegion(document, &s, &e) != 0) return false;
  const int c = int(channel);
  return c >= s && c <= e;
}

// A null event stands for a move by key or program: cursorX is then already set and is only
// snapped to its pixel. The view is scrolled after the snap, because the shift is worked out from
// the final cursorX.
void SpectrumPlotWidget::trackCursor(QMouseEvent* event) {
  CGrapher& g = *plotGrapher;
  const double lo = g.xDataMin(ckSpectrum, 0), hi = g.xDataMax(ckSpectrum, 0);
  // A cursor left outside the region view is put on the nearest whole value inside it, and the
  // event ends there. Rounding up on the left and down on the right keeps it within the scale: a
  // left edge of 100.4 gives 101.
  if (workingRegionView && event) {
    const double a = std::ceil(g.xScaleMin(0)), b = std::floor(g.xScaleMax(0));
    if (cursorX < a) {
      cursorX = a;
      return;
    }
    if (cursorX > b) {
      cursorX = b;
      return;
    }
  }
  if (tracingEnabled) {
    // The pointer's pixel stands for the channel half a channel to its left;
    // a cursor moved by a key or the program already is where it belongs.
    // Taking the half channel off there too would walk it left at every
    // update (each Escape, and Left stepping three times as far as Right
    // when a channel spans several pixels).
    double x = cursorX;
    if (event) {
      const int p = roundPixel(event->localPos().x());
      // A pointer outside the data area leaves the cursor, the view and the menus as they are.
      if (!g.isXinDataArea(p, 0)) return;
      if (xUnit == 0)
        x = g.WC2DCx(p, 0) - 0.5;
      else
        x = energyDCFromChn(document, chnFromEnergyDC(document, g.WC2DCx(p, 0)) - 0.5);
    }
    // Taking off the half channel can carry x past the left edge when the pointer is on the first
    // pixels.
    if (x < g.xScaleMin(0)) x = g.xScaleMin(0);
    // cursorX takes the position updateTracer gives back for the pixel, while the extra cursors
    // are placed from the unsnapped x.
    cursorX = g.updateTracer(g.DC2WCx(x, 0), 0, 0);
    emit lineCursorChanged();
    placeExtraCursors(x);
  }
  const bool release = event && event->type() == QEvent::MouseButtonRelease;
  // The whole spectrum needs no scrolling, and a button release never scrolls, so the plot does
  // not jump at the end of a click or drag.
  if (!fullSpectrumView && !release) {
    bool follow = true;
    // The region view stays put while the cursor is inside the region. The first step out of it
    // clears the flag, and from then on the view follows the cursor.
    if (workingRegionView) {
      if (regionHolds(cursorChannel()))
        follow = false;
      else
        workingRegionView = false;
    }
    if (follow) {
      double a = g.xScaleMin(0), b = g.xScaleMax(0);
      const double c = cursorX;
      if (c < a) {
        // Twice the overshoot puts the cursor as far inside the edge as it was outside. With 100
        // to 200 shown and the cursor at 95, the shift is 10 and the view becomes 90 to 190. The
        // shift stops at the start of the data, and moving both ends by the same amount keeps the
        // width.
        const double shift = std::min(2 * (a - c), a - lo);
        a -= shift;
        b -= shift;
      } else if (c > b) {
        const double shift = std::min(2 * (c - b), hi - b);
        a += shift;
        b += shift;
      }
      if (a != g.xScaleMin(0) || b != g.xScaleMax(0)) {
        g.setXScale(a, b, 0);
        g.replot(-1);
      }
    }
  }
  if (roiMarking || (event && event->type() == QEvent::MouseMove && event->buttons() == Qt::NoButton))
    g.setIsNotNew();
  update();
  emit updateMenusAtMW(false);
}

void SpectrumPlotWidget::mousePressEvent(QMouseEvent* event) {
  // Stored before the area test, because the release compares its own position with this one to
  // tell a click from a drag.
  pressPos = roundedPos(event);
  CGrapher& g = *plotGrapher;
  if (!g.inDataArea(pressPos.x(), pressPos.y(), 0)) return;
  const Qt::KeyboardModifiers mods = pointerModifiers(event);
  if (event->button() == Qt::LeftButton) {
    const double label = g.inLabel(pressPos.x(), pressPos.y(), 0);
    // A label takes the press before any zoom or ROI drag can start; -1 means that no label was
    // hit.
    if (label != -1) {
      showPeakBalloon(label);
      return;
    }
    // Ctrl starts a zoom only in zoomMode 0; in mode 1 the double-click does it. The ROI test
    // below is an exclusive or: mode 0 needs Shift, the other mode needs it released.
    if (zoomMode == 0 && (mods & Qt::ControlModifier))
      startZoom(event);
    else if ((roiSelectionMode != 0) != bool(mods & Qt::ShiftModifier) && hasRight(UserAction::Rois))
      startRoiSelection(event);
  } else if (event->button() == Qt::RightButton) {
    if ((mods & Qt::ShiftModifier) && hasRight(UserAction::Rois) &&
        mayEdit(velotra::DocumentChange::RoisPeaks)) {
      // roiIndexAt gives -1 where there is no ROI, and the request for new limits is then not
      // sent.
      const int i = roiIndexAt(g.WC2DCx(pressPos.x(), 0));
      if (i >= 0) emit updateThisROILimits(i);
    }
  }
  trackCursor(event);
}

void SpectrumPlotWidget::mouseMoveEvent(QMouseEvent* event) {
  CGrapher& g = *plotGrapher;
  QPoint p = roundedPos(event);
  // The copy lives at function level because e may point to it until the last call below.
  QMouseEvent clamped(event->type(), event->localPos(), event->windowPos(), event->screenPos(), event->button(),
                      event->buttons(), event->modifiers());
  QMouseEvent* e = event;
  // The position is held to the edges of the shown scales, so a drag that leaves the frame still
  // ends exactly at its border.
  if (g.clickedIn(p.x(), p.y()) != 0) {
    const int x0 = g.DC2WCx(g.xScaleMin(0), 0), x1 = g.DC2WCx(g.xScaleMax(0), 0);
    const int yTop = g.DC2WCy(g.yScaleMax(0), 0), yBottom = g.DC2WCy(g.yScaleMin(0), 0);
    // std::clamp needs its lower bound first, and pixel rows grow downwards while counts grow
    // upwards; taking min and max keeps the bounds in order for either direction of an axis.
    p.setX(std::clamp(p.x(), std::min(x0, x1), std::max(x0, x1)));
    p.setY(std::clamp(p.y(), std::min(yTop, yBottom), std::max(yTop, yBottom)));
    clamped = QMouseEvent(event->type(), QPointF(p), event->windowPos(), event->screenPos(), event->button(),
                          event->buttons(), event->modifiers());
    e = &clamped;
  }
  if (zooming)
    updateZoomRect(e);
  else if (roiMarking)
    updateRoiSelection(e);
  trackCursor(e);
}

void SpectrumPlotWidget::mouseReleaseEvent(QMouseEvent* event) {
  const QPoint p = roundedPos(event);
  // Press and release on the same pixel make a click, which holds or frees the cursor. A zoom
  // under way takes the release first in both branches, so it never toggles the tracing.
  if (p == pressPos) {
    if (zooming) {
      finishZoom(event);
      trackCursor(event);
      return;
    }
    tracingEnabled = !tracingEnabled;
  } else if (zooming) {
    finishZoom(event);
    trackCursor(event);
    return;
  }
  if (roiMarking) finishRoiSelection(event);
  trackCursor(event);
}

void SpectrumPlotWidget::mouseDoubleClickEvent(QMouseEvent* event) {
  // Any ROI being marked is dropped first, so the release that follows finds roiMarking false and
  // reports no ROI.
  if (roiMarking) cancelRoiSelection();
  CGrapher& g = *plotGrapher;
  if (event->button() != Qt::LeftButton) {
    update();
    emit updateMenusAtMW(false);
    return;
  }
  const QPoint p = roundedPos(event);
  double v = 0;
  // In the data area the double-click starts a zoom or shows the whole spectrum, depending on
  // zoomMode. On an axis it resets that axis and clears both view flags, after which trackCursor
  // may scroll the view again.
  if (g.inDataArea(p.x(), p.y(), 0)) {
    if (zoomMode == 1) {
      startZoom(event);
    } else {
      fullSpectrumView = true;
      yAutoScale = true;
      showFullSpectrum(nullptr);
    }
  } else if (g.inYAxisArea(p.x(), p.y(), v, 0)) {
    g.setYScaleAuto(0);
    if (yAutoScale) rescaleY(document);
    yAutoScale = true;
    workingRegionView = fullSpectrumView = false;
  } else if (g.inXAxisArea(p.x(), p.y(), v, 0)) {
    g.setXScaleAuto(0);
    resetXScale(document);
    workingRegionView = fullSpectrumView = false;
  }
  g.replot(-1);
  update();
  emit updateMenusAtMW(false);
}

void SpectrumPlotWidget::wheelEvent(QWheelEvent* event) {
  // The larger of the two turns, as the old single-axis delta() gave it.
  const QPoint angle = event->angleDelta();
  const int delta = std::abs(angle.x()) > std::abs(angle.y()) ? angle.x() : angle.y();
  const QPointF at = event->position();
  const QPoint p(roundPixel(at.x()), roundPixel(at.y()));
  CGrapher& g = *plotGrapher;
  double X = 0, Y = 0;
  if (g.inXAxisArea(p.x(), p.y(), X, 0)) {
    // The whole spectrum leaves nothing to pan to.
    if (fullSpectrumView || std::abs(delta) <= 1) return;
    X = g.WC2DCx(p.x(), 0);
    Y = g.WC2DCy(p.y(), 0);
    // A turn of 120 pans by 12 channels. In the other unit the axis values are a thousand times
    // larger, as the division in cursorEnergy shows, so the same turn gives 12000.
    double d = delta * 0.1;
    if (xUnit == 1) d *= 1000;
    emit panRequest(X, Y, X + d, Y);
    return;
  }
  const bool inData = g.inDataArea(p.x(), p.y(), X, Y, 0);
  if (inData && (pointerModifiers(event) & Qt::ControlModifier)) {
    expandXPlot(delta, cursorX);
    return;
  }
  // Turns of 64 or less do nothing here, while a usual notch of 120 passes. The Ctrl zoom above
  // has no such threshold.
  if (std::abs(delta) > 64) emit expandYRequest(delta, Y);
}

// One step of the arrow and Page keys: a data bin, or one pixel's width where
// the bins are narrower. The width is that of the cursor's pixel, not the
// distance from the cursor to the next pixel: a cursor set between pixels
// (a peak jump, a highlight) would otherwise step up to half a pixel more or
// less, so that Page Up and Page Down no longer undo each other.
double SpectrumPlotWidget::keyStep() const {
  CGrapher& g = *plotGrapher;
  const double bin = g.xDataBinSize(ckSpectrum, 0);
  const int p = g.DC2WCx(cursorX, 0);
  const double pixel = std::fabs(g.WC2DCx(p + 1, 0) - g.WC2DCx(p, 0));
  // With bins of 1 channel, 400 channels over 800 pixels give half a channel per pixel and a step
  // of 1; 4000 channels over the same width give a step of 5.
  return std::max(bin, pixel);
}

void SpectrumPlotWidget::keyPressEvent(QKeyEvent* event) {
  const Qt::KeyboardModifiers mods = event->modifiers();
  // Keys of the number pad carry KeypadModifier; without it Insert and Delete work from there too.
  const Qt::KeyboardModifiers plain = mods & ~Qt::KeypadModifier;
  switch (event->key()) {
    case Qt::Key_Plus: expandXPlot(50, cursorX); break;
    case Qt::Key_Minus: expandXPlot(-50, cursorX); break;
    case Qt::Key_F:
      if (mods == Qt::ControlModifier && !mcsMode && hasRight(UserAction::Analysis)) {
        // The zoom is dropped and the tracing stopped before the search is asked for, so later
        // pointer moves do not carry the cursor off the energy being looked up.
        zooming = false;
        unsetCursor();
        tracingEnabled = false;
        emit lookForNuclide(cursorEnergy());
      }
      break;
    case Qt::Key_Escape:
      if (roiMarking) cancelRoiSelection();
      if (zooming) {
        zooming = false;
        unsetCursor();
      }
      update();
      trackCursor(nullptr);
      break;
    case Qt::Key_Insert:
      if ((plain == Qt::NoModifier || plain == Qt::ShiftModifier) && hasRight(UserAction::Peaks) &&
          mayEdit(velotra::DocumentChange::RoisPeaks))
        emit insertPeakAtPos(plain == Qt::ShiftModifier);
      break;
    case Qt::Key_Delete:
      if (plain == Qt::NoModifier && hasRight(UserAction::Peaks)) {
        removePeakAtCurrentPos();
        update();
      }
      break;
    case Qt::Key_Left:
    case Qt::Key_Right: {
      const bool right = event->key() == Qt::Key_Right;
      if (mods == Qt::ControlModifier) {
        // With Ctrl the move itself is left to the receiver of movetopeak, which gets the
        // direction and the cursor's channel as a whole number.
        emit movetopeak(right ? Qt::Key_Right : Qt::Key_Left, int(roundHalfAway(cursorChannel())));
      } else {
        cursorX += right ? keyStep() : -keyStep();
      }
      trackCursor(nullptr);
      break;
    }
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
      // Page Up goes towards higher channels. Fifty steps make 50 channels when a bin is one
      // channel wide and not narrower than a pixel.
      cursorX += (event->key() == Qt::Key_PageUp ? 50 : -50) * keyStep();
      trackCursor(nullptr);
      break;
    case Qt::Key_F5:
      plotGrapher->replot(-1);
      repaint();
      break;
    default: break;
  }
  // Handled keys are passed on as well; QWidget ignores them, so the parent widget may still see
  // them.
  QWidget::keyPressEvent(event);
}

// Unlike trackCursor, this takes x as given, without snapping it to a pixel. The view is then
// centred on x, unless the whole spectrum is shown or the working region holds the cursor.
void SpectrumPlotWidget::moveCursorTo(double x) {
  cursorX = x;
  CGrapher& g = *plotGrapher;
  // The tag goes where the status bar's channel goes (a jump to a peak).
  if (tracingEnabled) {
    g.placeTracer(x, 0, 0);
    placeExtraCursors(x);
  }
  emit lineCursorChanged();
  const int p = g.DC2WCx(x, 0);
  int left = 0, top = 0, w = 0, hgt = 0;
  g.dataArea(left, top, w, hgt, 0);
  if (fullSpectrumView) {
    update();
    emit updateMenusAtMW(false);
    return;
  }
  if (workingRegionView) {
    if (regionHolds(cursorChannel())) {
      update();
      emit updateMenusAtMW(false);
      return;
    }
    workingRegionView = false;
  }
  // Half the width of the data area on either side of the cursor's pixel keeps the present zoom:
  // an area of 800 pixels reaches 400 to each side. The counts range is then taken anew from the
  // channels that come into view.
  const double a = g.WC2DCx(p - w / 2, 0), b = g.WC2DCx(p + w / 2, 0);
  double y0 = 0, y1 = 0;
  getFullYRange(document, int(xChannel(document, a)), int(xChannel(document, b)), &y0, &y1);
  g.setScale(a, b, y0, y1, 0);
  g.replot(-1);
  update();
  emit updateMenusAtMW(false);
}

void SpectrumPlotWidget::startRoiSelection(QMouseEvent* event) {
  const double x = plotGrapher->WC2DCx(roundedPos(event).x(), 0);
  setCursor(Qt::SizeHorCursor);
  roiMarking = true;
  if (!tracingEnabled) {
    tracingEnabled = true;
    trackCursor(nullptr);
  }
  // The marking entry stands at the back of roiList until the drag ends. Its limits are in the
  // unit of the axis, not always in channels; finishRoiSelection converts them.
  RoiEntry e;
  e.firstChannel = e.lastChannel = x;
  e.curveKey = ckMarking;
  roiList.push_back(e);
  const QColor colour = storedColour(
      VelotraSettings().value(QStringLiteral("preferences/spectrumplot/cursors/ROIselectionColor")),
      QColor(255, 0, 255));
  CGrapher& g = *plotGrapher;
  // A band left from an earlier drag goes first, so the new one starts from the pressed point
  // alone.
  if (g.isCurve(ckMarking, 0)) g.removeCurve(ckMarking, 0);
  g.addLinkedCurveData(x, ckMarking, ckSpectrum, 0);
  g.setLineAttribute(CGrapher::LT_FilledBand, colour, 1, ckMarking, 0);
  g.setMarkerAttribute(CGrapher::MT_None, colour, 1, ckMarking, 0);
  trackCursor(event);
}

// Needs the entry that startRoiSelection pushed, since back() on an empty list is undefined.
void SpectrumPlotWidget::updateRoiSelection(QMouseEvent* event) {
  const double x = plotGrapher->WC2DCx(roundedPos(event).x(), 0);
  RoiEntry& e = roiList.back();
  // Only the stretch since the last move is filled, for instance 120 to 130, so lastChannel must
  // be advanced after this call and not before.
  plotGrapher->fillCurveData(e.lastChannel, x, ckMarking, ckSpectrum, 0);
  e.lastChannel = x;
  plotGrapher->replot(-1);
  trackCursor(event);
}

void SpectrumPlotWidget::finishRoiSelection(QMouseEvent* event) {
  roiMarking = false;
  unsetCursor();
  RoiEntry& e = roiList.back();
  e.lastChannel = plotGrapher->WC2DCx(roundedPos(event).x(), 0);
  // A drag to the left, say from 300 to 250, is turned round so that begin never lies above end.
  if (e.firstChannel > e.lastChannel) std::swap(e.firstChannel, e.lastChannel);
  // Both ends are read here because e refers into roiList and is no longer valid once the entry
  // has been popped.
  const double begin = xChannel(document, e.firstChannel), end = xChannel(document, e.lastChannel);
  plotGrapher->clearCurve(ckMarking, 0);
  // The marking band is only the plot's: it goes whether the ROI is taken or not.
  if (!roiList.empty() && roiList.back().curveKey == ckMarking) roiList.pop_back();
  plotGrapher->replot(-1);
  update();
  if (hasRight(UserAction::Rois) && mayEdit(velotra::DocumentChange::RoisPeaks))
    emit ROIselected(begin, end);
}

void SpectrumPlotWidget::cancelRoiSelection() {
  plotGrapher->clearCurve(ckMarking, 0);
  // The key is checked so that only the marking entry is popped and a real ROI at the back stays.
  if (!roiList.empty() && roiList.back().curveKey == ckMarking) roiList.pop_back();
  unsetCursor();
  roiMarking = false;
  plotGrapher->replot(-1);
  update();
}

// Only a peak of a multiplet can go by itself; for a peak alone in its ROI the user is told to
// remove the ROI.
void SpectrumPlotWidget::removePeakAtCurrentPos() {
  if (!document || !mayEdit(velotra::DocumentChange::RoisPeaks)) return;
  const double c = findPeakNearChannel(cursorChannel());
  if (c <= 0) return;
  QString label;
  bool identified = false;
  stNucLib line;
  // The nuclide's label comes before the peak's own one; either is used only in the message below.
  if (gxPEAKGetNucLibData(document, c, &identified, &line) == 0 && identified)
    label = line.label;
  else
    gxPEAKGetLabel(document, c, &label);
  bool multiplet = false;
  if (gxPEAKGetIfMultiplet(document, c, &multiplet) == 0 && multiplet) {
    emit removePeakAtPos(c);
    return;
  }
  prompts().message(this, QMessageBox::Warning, tr("Remove peak") + QLatin1Char(' ') + label,
                    tr("Remove peak") + QLatin1Char(' ') + label + QStringLiteral("\n\n") +
                        tr("Peak belongs to a single ROI, you should remove corresponding ROI instead."));
}

// The cursor's channel without its fraction picks a point of the spectrum curve, so 511.7 gives
// point 511. The x read there is in the axis unit and is turned back into a channel before it is
// sent.
void SpectrumPlotWidget::setWROIStart() {
  if (!mayEdit(velotra::DocumentChange::Analysis)) return;
  double x = plotGrapher->xData(int(cursorChannel()), ckSpectrum, 0);
  if (xUnit == 1) x = chnFromEnergyDC(document, x);
  emit setWROIStartRequest(x);
}

void SpectrumPlotWidget::setWROIEnd() {
  if (!mayEdit(velotra::DocumentChange::Analysis)) return;
  double x = plotGrapher->xData(int(cursorChannel()), ckSpectrum, 0);
  if (xUnit == 1) x = chnFromEnergyDC(document, x);
  emit setWROIEndRequest(x);
}

double SpectrumPlotWidget::currentChannel() const { return cursorChannel(); }

double SpectrumPlotWidget::cursorChannel() const {
  return xUnit == 0 ? cursorX : chnFromEnergyDC(document, cursorX);
}

// The axis holds a thousand times the value returned: 511000 on the axis gives 511.
double SpectrumPlotWidget::cursorEnergy() const {
  return xUnit != 0 ? cursorX / 1000.0 : energyDCFromChn(document, cursorX) / 1000.0;
}

// Takes x in the axis unit. The plot's own list is searched first and gives the roiIndex of its
// first match; the document's ROIs come after it and give their position. -1 means none.
int SpectrumPlotWidget::roiIndexAt(double x) const {
  const double c = xUnit == 1 ? chnFromEnergyDC(document, x) : x;
  for (const RoiEntry& e : roiList)
    if (c >= e.firstChannel && c <= e.lastChannel) return e.roiIndex;
  // During a fit only the plot's list is used, and the document is not read.
  if (!document || fitRunning) return -1;
  const std::vector<void*> rois = roiHandles(document);
  for (size_t i = 0; i < rois.size(); ++i) {
    int first = 0, last = 0;
    // Here the limits themselves do not count, unlike in the list above: for a ROI of 100 to 120,
    // channel 100 is a miss.
    if (gxROIGetLimits(document, rois[i], &first, &last) == 0 && c > first && c < last) return int(i);
  }
  return -1;
}

int SpectrumPlotWidget::roiIndexAtEnergy(double energy) const {
  // roiIndexAt expects the axis unit, so the energy is scaled by a thousand and becomes a channel
  // only when the axis shows channels.
  double x = energy * 1000.0;
  if (xUnit == 0) x = chnFromEnergyDC(document, x);
  return roiIndexAt(x);
}

int SpectrumPlotWidget::roiIndexAtCursor() const { return roiIndexAt(cursorX); }

double SpectrumPlotWidget::findPeakNearEnergy(double energy) const {
  return findPeakNearChannel(chnFromEnergyDC(document, energy * 1000.0));
}

// Returns the centroid of the peak, which the gxPEAK calls use to find it, or 0 for none. Callers
// test for a value above 0.
double SpectrumPlotWidget::findPeakNearChannel(double c) const {
  if (!document || fitRunning || c <= 0) return 0;
  for (void* roi : roiHandles(document)) {
    int first = 0, last = 0;
    if (gxROIGetLimits(document, roi, &first, &last) != 0 || !(c > first && c < last)) continue;
    double best = 0, distance = 1e6;
    for (const stDataHolder& p : roiPeaks(document, roi))
      if (std::fabs(p.value - c) < distance) {
        distance = std::fabs(p.value - c);
        best = p.value;
      }
    int lo = 0, hi = 0;
    // Being the nearest is not enough, the channel must also lie within the peak's limits. With
    // peaks at 500 and 520, channel 507 picks 500, but limits of 495 to 505 rule it out and the
    // search goes on to the next ROI.
    if (best > 0 && gxPEAKGetLimits(document, best, &lo, &hi) == 0 && c >= lo && c <= hi) return best;
  }
  return 0;
}

void SpectrumPlotWidget::clearFitCurves() {
  plotGrapher->clearCurve(ckContinuum, 0);
  plotGrapher->clearCurve(ckFit, 0);
  plotGrapher->clearCurve(ckFitPeaks, 0);
  plotGrapher->replot(-1);
  update();
}

// The ROI curves go first because clearFitCurves ends with the replot, which then serves all of
// them.
void SpectrumPlotWidget::clearAcqCurves() {
  plotGrapher->clearCurve(ckSingletRois, 0);
  plotGrapher->clearCurve(ckMultipletRois, 0);
  clearFitCurves();
}
