// Small program-wide pieces of the user interface: the resource folder of
// the toolbar and menu icons, a text colour that stays readable on a
// coloured background, check marks that climb a tree of check boxes, and a
// table item that sorts by a hidden value instead of its text.
#pragma once

#include <QColor>
#include <QIcon>
#include <QString>
#include <QTableWidgetItem>
#include <QVariant>

class QTreeWidgetItem;

// ":/toolbar" + colour + "icons/toolbar/" + style + colour from the settings
// preferences/program/usemetroiconstyle and iconscolorschema, read on each
// call; the default is ":/toolbar/blue/icons/toolbar/round/blue/".
QString toolbarIconFolder();
// The icon of that name in toolbarIconFolder(), read once per process: the
// resources never change, and every new document view shows one.
QIcon toolbarIcon(const QString& name);

// Black on light backgrounds, white on dark ones (perceived brightness
// against 0.65 times the background's opacity).
QColor contrastTextColor(const QColor& background);
// The same, as "#rrggbb", for a variant that holds the background colour.
QString contrastTextColorName(const QVariant& background);
// A colour read from the settings: the stored value when it is a valid
// colour, else the key's default, so that a damaged value is never drawn
// (or written back) as "no colour".
QColor storedColour(const QVariant& stored, const QColor& fallback);

// After the user changed an item's check box (direction 0) its children take
// its state and its ancestors are brought in line; direction -1 updates only
// the ancestors. Any other direction does nothing.
void updateTreeItemCheckState(QTreeWidgetItem* item, int direction);

// A table item ordered by the value under Qt::UserRole, so a column of
// formatted numbers sorts by number.
class myQTableWidgetItem : public QTableWidgetItem {
 public:
  using QTableWidgetItem::QTableWidgetItem;
  bool operator<(const QTableWidgetItem& other) const override;
};
