/*
 * Supplies toolbar icons according to the settings, picks readable or stored colours, carries
 * check marks through a tree and orders table items by a hidden value. toolbarIcon() builds its
 * path with toolbarIconFolder() and keeps each icon in one table shared by the process, which is
 * emptied when the application object goes away.
 */
#include "IconsColours.h"

#include <QCoreApplication>
#include <QHash>
#include <QTreeWidgetItem>
#include <cmath>

#include "VelotraSettings.h"

QString toolbarIconFolder() {
  VelotraSettings settings;
  settings.beginGroup(QStringLiteral("preferences/program"));
  const bool metro = settings.value(QStringLiteral("usemetroiconstyle"), false).toBool();
  const int scheme = settings.value(QStringLiteral("iconscolorschema"), 0).toInt();
  settings.endGroup();
  static const char* const colours[] = {"/blue/", "/green/", "/black/", "/orange/"};
  // A scheme outside 0 to 3 falls back to blue. The colour carries its own slashes and is used
  // twice: scheme 1 with metro gives ":/toolbar/green/icons/toolbar/metro/green/".
  const QString colour = QLatin1String(scheme >= 0 && scheme < 4 ? colours[scheme] : colours[0]);
  return QStringLiteral(":/toolbar") + colour + QStringLiteral("icons/toolbar/") +
         (metro ? QStringLiteral("metro") : QStringLiteral("round")) + colour;
}

namespace {
// Let go of while the application is still there, as icons must be.
QHash<QString, QIcon>& readIcons() {
  // The table is on the heap and never deleted, so no static destructor touches icons after the
  // application has ended. The clearing routine is registered once, when the table is made.
  static QHash<QString, QIcon>* icons = [] {
    auto* made = new QHash<QString, QIcon>;
    qAddPostRoutine([] { readIcons().clear(); });
    return made;
  }();
  return *icons;
}
}  // namespace

QIcon toolbarIcon(const QString& name) {
  // The full path is the key, so after a change of style or colour the next call finds no old icon
  // under it and loads the new one.
  const QString path = toolbarIconFolder() + name;
  QHash<QString, QIcon>& icons = readIcons();
  const auto found = icons.constFind(path);
  if (found != icons.constEnd()) return *found;
  const QIcon icon(path);
  icons.insert(path, icon);
  return icon;
}

QColor contrastTextColor(const QColor& background) {
  const double r = background.redF(), g = background.greenF(), b = background.blueF();
  // The weights add up to 1, so brightness runs from 0 to 1. Opaque green gives about 0.83 and
  // black text; opaque red gives about 0.49 and white. At half opacity the limit falls to 0.325,
  // and red gets black text too.
  const double brightness = std::sqrt(0.241 * r * r + 0.691 * g * g + 0.068 * b * b);
  return brightness > 0.65 * background.alphaF() ? QColor(Qt::black) : QColor(Qt::white);
}

QString contrastTextColorName(const QVariant& background) {
  return contrastTextColor(background.value<QColor>()).name(QColor::HexRgb);
}

QColor storedColour(const QVariant& stored, const QColor& fallback) {
  if (!stored.isValid()) return fallback;
  // Text that names no colour, and values of other types (a number), give the default.
  const QColor c = stored.canConvert<QColor>() ? stored.value<QColor>() : QColor();
  return c.isValid() ? c : fallback;
}

void updateTreeItemCheckState(QTreeWidgetItem* item, int direction) {
  if (direction != 0 && direction != -1) return;
  while (item) {
    const Qt::CheckState state = item->checkState(0);
    if (item->childCount() > 0 && direction == 0) {
      // A partial state is no single value to hand down, so neither children nor ancestors are
      // changed.
      if (state == Qt::PartiallyChecked) return;
      for (int i = 0; i < item->childCount(); ++i) item->child(i)->setCheckState(0, state);
    }
    QTreeWidgetItem* parent = item->parent();
    if (!parent) return;
    bool same = true;
    // Stops at the first child that differs from the item; one such child is enough to make the
    // parent partially checked.
    for (int i = 0; i < parent->childCount() && same; ++i) same = parent->child(i)->checkState(0) == state;
    parent->setCheckState(0, same ? state : Qt::PartiallyChecked);
    item = parent;
    // From here on the loop only climbs. With 0 the next round would push the parent's state down
    // onto the item's siblings, or stop early at a partially checked parent.
    direction = -1;
  }
}

namespace {
// Goes by the stored type, so text that looks like a number is not one.
bool isNumber(const QVariant& v) {
  switch (v.userType()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
      return true;
    default:
      return false;
  }
}
}  // namespace

// Numbers as numbers, anything else as text.
bool myQTableWidgetItem::operator<(const QTableWidgetItem& other) const {
  // Both sides have to be numbers: 9 then sorts before 10, while as text "10" comes before "9".
  const QVariant mine = data(Qt::UserRole), theirs = other.data(Qt::UserRole);
  if (isNumber(mine) && isNumber(theirs)) return mine.toDouble() < theirs.toDouble();
  return mine.toString() < theirs.toString();
}
