// Paints the program's images (toolbar and pie-menu icon sets, main icons,
// status lights, application icon, splash and banner) and writes the two
// resource bundle descriptions that list them, so that no binary image has to
// live in the source tree. The action icons are the drawings of an installed
// icon theme (Breeze), chosen by meaning and drawn in the scheme's colour;
// without the theme, or for an icon it lacks, they are painted here.
//
//   velotra_make_images <out folder> <nukeLib.xml> <empty qtbase_en.qm> [<theme folder>]
//
// Writes <out>/velotra_main.qrc and <out>/velotra_images.qrc with the images
// below <out>. The main bundle also carries the built-in nuclear data library
// and Qt's own catalogues (those of the installed Qt, when present).
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLibraryInfo>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QSvgRenderer>
#include <QStringList>
#include <QTextStream>
#include <cmath>
#include <cstdio>
#include <map>
#include <vector>

#include "VelotraFileIo.h"

#ifndef VELOTRA_VERSION
// Stands in when the build has not defined the macro. It has to be a plain narrow string literal,
// because splash() passes it through QStringLiteral.
#define VELOTRA_VERSION ""
#endif

namespace {

// clang-format off
const QStringList kToolbarIcons = {
    "About", "Add-Row", "Add", "AddAll", "ApplySettings", "Batch", "Calibrate", "Calibrate2", "Candidates",
    "Carousel", "Certificate", "Chart Axes", "Check-All", "Check", "Clean-48", "Clean", "Close", "Connect-48",
    "Connect", "CPU", "Decay", "Delete", "Detector", "Disconnect", "DOscilloscope", "Edit", "Efficiency",
    "Exclude", "Execute", "Exit", "ExpSetup", "FileAdd", "FileRemove", "FileRemoveAll", "FileView", "Find-Data",
    "Find", "Fitting", "FullSpct", "Grids-X", "Grids-Y", "Grids", "Header1", "Header2", "Help", "Lin", "List",
    "Log", "Login", "Logout", "LogReview", "Measurement", "Model", "Model2", "MultipleCursor", "Network",
    "New-Doc", "Node", "Nuclear", "Open", "Pause-48", "Pause", "Peak-Add", "Peaks", "Power", "Preferences",
    "Printer", "Procedures", "Projects", "Pt", "PTable", "QA", "RangeSlider", "Refresh", "Report-48", "Report",
    "ReportAppend", "ReportTemplate", "Roi-Change", "ROI", "Rois", "Ruler", "RulerEnergy", "Sample", "Save-48",
    "Save", "SaveAs", "Scale", "Scale2", "Set", "Settings", "Sort", "Sqrt", "Start-48", "Start", "Stats",
    "Stop-48", "Stop", "Sum", "Table", "Tag", "Target", "Template", "ToLeft", "Tools", "ToRight", "Uncheck-All",
    "Uncheck", "USB", "User-Settings", "UserLogin", "ViewCascade", "ViewHorizontal", "ViewSubWindows",
    "ViewTabbedWindows-48", "ViewTabbedWindows", "ViewTiles", "ViewVertical", "WR-End", "WR-Start", "WR"};

// A name here is both the file stem in the bundle and the key looked up in kPieThemeIcons, then
// kThemeIcons, so the spelling must match letter for letter, as with ViewLAyer.
const QStringList kPieIcons = {"Automatic", "ChangeROI", "Close", "Closing", "DelROis", "Graph",
                               "Manual", "Multiplet", "Nuclear", "Peaks", "Scales", "ShowHide",
                               "Singlet", "ToLeft", "ToRight", "ViewLAyer", "WR"};

// Drawn once by mainIcon() in its own colours, with no scheme. BlackWhite, Header3, Line and Saved
// have no entry in kThemeIcons and are painted.
const QStringList kMainIcons = {"BlackWhite", "Clear", "Header3", "Line", "QuestionMark",
                                "Reload", "Saved", "Search", "Warning"};
// clang-format on

// The icon theme's drawing chosen for each of our icons, by what the action
// does. Icons without one (the scale words) are drawn here.
const std::map<QString, QString> kThemeIcons = {
    {"About", "help-about"},
    {"Add-Row", "edit-table-insert-row-below"},
    {"Add", "list-add"},
    {"AddAll", "list-add"},
    {"ApplySettings", "dialog-ok-apply"},
    {"Batch", "media-playlist-play"},
    {"Calibrate", "labplot-xy-fit-curve"},
    {"Calibrate2", "labplot-xy-fit-curve"},
    {"Candidates", "view-list-details"},
    {"Carousel", "media-playlist-repeat"},
    {"Certificate", "view-certificate"},
    {"Chart Axes", "labplot-xy-plot-two-axes-centered"},
    {"Check-All", "edit-select-all"},
    {"Check", "dialog-ok"},
    {"Clean-48", "edit-clear-all"},
    {"Clean", "edit-clear-all"},
    {"Close", "document-close"},
    {"Connect-48", "network-connect"},
    {"Connect", "network-connect"},
    {"CPU", "cpu"},
    {"Decay", "chronometer"},
    {"Delete", "edit-delete"},
    {"Detector", "camera-photo"},
    {"Disconnect", "network-disconnect"},
    {"DOscilloscope", "view-media-visualization"},
    {"Edit", "document-edit"},
    {"Efficiency", "office-chart-line"},
    {"Exclude", "list-remove"},
    {"Execute", "system-run"},
    {"Exit", "application-exit"},
    {"ExpSetup", "transform-move"},
    {"FileAdd", "document-new"},
    {"FileRemove", "list-remove"},
    {"FileRemoveAll", "edit-clear-all"},
    {"FileView", "document-preview"},
    {"Find-Data", "edit-find"},
    {"Find", "edit-find"},
    {"Fitting", "office-chart-area-focus-peak-node"},
    {"FullSpct", "zoom-fit-best"},
    {"Grids-X", "kstars_hgrid"},
    {"Grids-Y", "labplot-editgrid"},
    {"Grids", "view-grid"},
    {"Help", "help-contents"},
    {"Lin", "view-object-histogram-linear"},
    {"List", "view-list-details"},
    {"Log", "view-object-histogram-logarithmic"},
    {"Login", "user-identity"},
    {"Logout", "system-log-out"},
    {"LogReview", "view-history"},
    {"Measurement", "clock"},
    {"Model", "document-properties"},
    {"Model2", "document-properties"},
    {"MultipleCursor", "labplot-cursor-arrow"},
    {"Network", "network-wired"},
    {"New-Doc", "document-new"},
    {"Node", "labplot-xy-curve"},
    {"Nuclear", "atom"},
    {"Open", "document-open"},
    {"Pause-48", "media-playback-pause"},
    {"Pause", "media-playback-pause"},
    {"Peak-Add", "format-add-node"},
    {"Peaks", "office-chart-area"},
    {"Power", "system-shutdown"},
    {"Preferences", "configure"},
    {"Printer", "document-print"},
    {"Procedures", "dialog-scripts"},
    {"Projects", "document-open-folder"},
    {"Pt", "kalzium"},
    {"PTable", "kalzium"},
    {"QA", "security-high"},
    {"RangeSlider", "adjustcurves"},
    {"Refresh", "view-refresh"},
    {"Report-48", "office-report"},
    {"Report", "office-report"},
    {"ReportAppend", "list-add"},
    {"ReportTemplate", "template"},
    {"Roi-Change", "transform-scale-horizontal"},
    {"ROI", "zoom-select-x"},
    {"Rois", "labplot-zoom-select-x"},
    {"Ruler", "labplot-axis-horizontal"},
    {"RulerEnergy", "measure"},
    {"Sample", "applications-science"},
    {"Save-48", "document-save"},
    {"Save", "document-save"},
    {"SaveAs", "document-save-as"},
    {"Scale", "transform-scale"},
    {"Scale2", "transform-scale"},
    {"Set", "configure"},
    {"Settings", "configure"},
    {"Sort", "view-sort-ascending"},
    {"Start-48", "media-playback-start"},
    {"Start", "media-playback-start"},
    {"Stats", "view-statistics"},
    {"Stop-48", "media-playback-stop"},
    {"Stop", "media-playback-stop"},
    {"Sum", "gnumeric-autosum"},
    {"Table", "table"},
    {"Tag", "tag"},
    {"Target", "crosshairs"},
    {"Template", "template"},
    {"ToLeft", "go-previous"},
    {"Tools", "tools"},
    {"ToRight", "go-next"},
    {"Uncheck-All", "edit-select-none"},
    {"Uncheck", "dialog-cancel"},
    {"USB", "drive-removable-media-usb"},
    {"User-Settings", "user-properties"},
    {"UserLogin", "user-identity"},
    {"ViewCascade", "window-duplicate"},
    {"ViewHorizontal", "view-split-top-bottom"},
    {"ViewSubWindows", "window-new"},
    {"ViewTabbedWindows-48", "tab-new"},
    {"ViewTabbedWindows", "tab-new"},
    {"ViewTiles", "view-list-icons"},
    {"ViewVertical", "view-split-left-right"},
    {"WR-End", "go-last"},
    {"WR-Start", "go-first"},
    {"WR", "zoom-select-x"},
    // The radial menu's own.
    {"Automatic", "system-run"},
    {"ChangeROI", "transform-scale-horizontal"},
    {"Closing", "dialog-close"},
    {"DelROis", "edit-delete"},
    {"Graph", "office-chart-line"},
    {"Manual", "draw-freehand"},
    {"Multiplet", "office-chart-area"},
    {"Scales", "transform-scale"},
    {"ShowHide", "view-visible"},
    {"Singlet", "office-chart-area-focus-peak-node"},
    {"ViewLAyer", "view-visible"},
    // The main set.
    {"Clear", "edit-clear"},
    {"QuestionMark", "dialog-question"},
    {"Reload", "view-refresh"},
    {"Search", "edit-find"},
    {"Warning", "dialog-warning"},
};
// The radial menu says "Close" for closing the menu, not a document.
const std::map<QString, QString> kPieThemeIcons = {{"Close", "window-close"}};

// The name becomes a folder name twice in the resource paths built in main(), so renaming a scheme
// moves its icons to other aliases.
struct Scheme {
  const char* name;
  QColor colour;
};
// The first entry also colours the three scale icons that do not depend on a scheme, and main()
// gives the one called "blue" an extra pie icon. Reordering or renaming the entries changes both.
const Scheme kSchemes[] = {{"blue", QColor(0x1f, 0x6f, 0xb5)},
                           {"green", QColor(0x2e, 0x8b, 0x3a)},
                           {"black", QColor(0x33, 0x33, 0x33)},
                           {"orange", QColor(0xe0, 0x7b, 0x00)}};

// ---- drawing ----

// Up to two letters that stand for an icon without a drawn symbol.
QString letters(const QString& name) {
  // Takes the first two capitals or digits, or the first two characters when there are fewer:
  // "Roi-Change" gives "RC", "Header1" gives "H1", "Template" gives "Te".
  QString base = name;
  // Must go before the digits are gathered, or "Report-48" would come out as "R4" and differ from
  // "Report".
  base.remove(QStringLiteral("-48"));
  QString caps;
  for (const QChar c : base)
    if (c.isUpper() || c.isDigit()) caps += c;
  if (caps.size() >= 2) return caps.left(2);
  return base.left(2);
}

// Draws one symbol in the given ink, choosing it by name; a name without a branch ends as text
// from letters(). Coordinates are fractions of the width, used vertically too, so the rectangle
// must be square. Pen and brush are set here, so the painter's earlier ones do not matter.
void drawGlyph(QPainter& p, const QString& name, const QRectF& r, const QColor& ink) {
  const QString n = QString(name).remove(QStringLiteral("-48"));
  const double w = r.width();
  const QPointF c = r.center();
  // The stroke grows with the icon: a 32-pixel disc passes a width of 30 and gets about 2.7
  // pixels, and below a width of 16.5 the floor of 1.5 keeps the line visible.
  QPen pen(ink, std::max(1.5, w / 11), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  // Takes points in fractions of the square and closes the shape. The brush is cleared again
  // afterwards so that shapes drawn later stay outlines.
  auto poly = [&](std::initializer_list<QPointF> pts, bool fill) {
    QPolygonF g;
    for (const QPointF& q : pts) g << QPointF(r.left() + q.x() * w, r.top() + q.y() * w);
    p.setBrush(fill ? QBrush(ink) : Qt::NoBrush);
    p.drawPolygon(g);
    p.setBrush(Qt::NoBrush);
  };
  if (n == "Start" || n == "Execute" || n == "ToRight") {
    poly({{0.32, 0.22}, {0.78, 0.5}, {0.32, 0.78}}, true);
  } else if (n == "ToLeft") {
    poly({{0.68, 0.22}, {0.22, 0.5}, {0.68, 0.78}}, true);
  } else if (n == "Stop") {
    p.fillRect(QRectF(r.left() + 0.27 * w, r.top() + 0.27 * w, 0.46 * w, 0.46 * w), ink);
  } else if (n == "Pause") {
    // The bars run from 0.27 to 0.42 and from 0.58 to 0.73 of the width, which is symmetrical
    // about the centre. fillRect() ignores the pen, so the edges stay sharp and are not widened by
    // the round stroke.
    p.fillRect(QRectF(r.left() + 0.27 * w, r.top() + 0.25 * w, 0.15 * w, 0.5 * w), ink);
    p.fillRect(QRectF(r.left() + 0.58 * w, r.top() + 0.25 * w, 0.15 * w, 0.5 * w), ink);
  } else if (n == "Add" || n == "AddAll" || n == "FileAdd" || n == "Add-Row") {
    p.drawLine(QPointF(c.x(), r.top() + 0.25 * w), QPointF(c.x(), r.top() + 0.75 * w));
    p.drawLine(QPointF(r.left() + 0.25 * w, c.y()), QPointF(r.left() + 0.75 * w, c.y()));
  } else if (n == "Close" || n == "Delete" || n == "Uncheck" || n == "FileRemove" || n == "Exclude") {
    p.drawLine(QPointF(r.left() + 0.3 * w, r.top() + 0.3 * w), QPointF(r.left() + 0.7 * w, r.top() + 0.7 * w));
    p.drawLine(QPointF(r.left() + 0.7 * w, r.top() + 0.3 * w), QPointF(r.left() + 0.3 * w, r.top() + 0.7 * w));
  } else if (n == "Check" || n == "Check-All" || n == "ApplySettings") {
    p.drawPolyline(
        QPolygonF({QPointF(r.left() + 0.25 * w, r.top() + 0.52 * w), QPointF(r.left() + 0.43 * w, r.top() + 0.7 * w),
                   QPointF(r.left() + 0.76 * w, r.top() + 0.3 * w)}));
  } else if (n == "Find" || n == "Find-Data" || n == "Candidates") {
    p.drawEllipse(QPointF(r.left() + 0.44 * w, r.top() + 0.44 * w), 0.18 * w, 0.18 * w);
    p.drawLine(QPointF(r.left() + 0.57 * w, r.top() + 0.57 * w), QPointF(r.left() + 0.76 * w, r.top() + 0.76 * w));
  } else if (n == "Open" || n == "FileView" || n == "Projects") {
    poly({{0.2, 0.3}, {0.42, 0.3}, {0.48, 0.37}, {0.8, 0.37}, {0.8, 0.74}, {0.2, 0.74}}, false);
  } else if (n == "Save" || n == "SaveAs") {
    poly({{0.22, 0.22}, {0.7, 0.22}, {0.78, 0.3}, {0.78, 0.78}, {0.22, 0.78}}, false);
    p.drawRect(QRectF(r.left() + 0.34 * w, r.top() + 0.22 * w, 0.3 * w, 0.18 * w));
  } else if (n == "Peaks" || n == "Fitting" || n == "Peak-Add" || n == "FullSpct") {
    QPainterPath path;
    // A Gaussian sampled at 41 points. Subtracting y from 0.85 turns it upright, since y grows
    // downwards in the painter: the foot (y 0.15) lies at 0.70 of the height and the top (y 0.75)
    // at 0.10.
    for (int i = 0; i <= 40; ++i) {
      const double x = i / 40.0;
      const double y = 0.15 + 0.6 * std::exp(-std::pow((x - 0.5) / 0.12, 2) / 2);
      const QPointF q(r.left() + (0.15 + 0.7 * x) * w, r.top() + (0.85 - y) * w);
      if (i == 0)
        path.moveTo(q);
      else
        path.lineTo(q);
    }
    p.drawPath(path);
  } else if (n == "Exit" || n == "Power") {
    // Qt counts angles in sixteenths of a degree, anticlockwise from three o'clock. Starting at
    // 120 and running 300 degrees ends at 60, which leaves a gap of 60 degrees at the top for the
    // upright stroke.
    p.drawArc(QRectF(r.left() + 0.25 * w, r.top() + 0.27 * w, 0.5 * w, 0.5 * w), 120 * 16, 300 * 16);
    p.drawLine(QPointF(c.x(), r.top() + 0.2 * w), QPointF(c.x(), r.top() + 0.48 * w));
  } else {
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setBold(true);
    // Help, About and Sqrt get a single sign; other names get the letters. The length of this text
    // then decides the font size below.
    const QString text = n == "Help" || n == "About" ? (n == "Help" ? "?" : "i")
                         : n == "Sqrt"               ? QString(QChar(0x221A))
                                                     : letters(n);
    // Two letters need a smaller size to fit side by side: at a width of 30 they get 10 pixels, a
    // single sign 15.
    f.setPixelSize(int(w * (text.size() > 1 ? 0.36 : 0.5)));
    p.setFont(f);
    p.drawText(r, Qt::AlignCenter, text);
  }
}

// ---- the icon theme ----

// The theme's folder (holding index.theme), or empty: then every icon is
// painted here.
QString themeFolder;

// The theme's SVG of an icon, from the sizes that draw best at 32 pixels.
QByteArray themeSvg(const QString& icon) {
  // An empty result covers both a run without a theme and an icon that has no entry in the maps;
  // themeIcon() turns it into a null image, which starts the painted fallback.
  if (themeFolder.isEmpty() || icon.isEmpty()) return QByteArray();
  // The order is the preference, as the first file that opens wins: an icon found under both
  // actions and apps comes from actions, and actions/32 is taken before actions/22.
  for (const char* dir :
       {"actions/32", "actions/22", "actions/24", "actions/16", "status/22", "status/32",
        "places/32", "places/22", "devices/22", "devices/32", "apps/32", "apps/48", "apps/22",
        "categories/32", "mimetypes/32", "emblems/22"}) {
    QFile f(QStringLiteral("%1/%2/%3.svg").arg(themeFolder, QLatin1String(dir), icon));
    if (f.open(QIODevice::ReadOnly)) return f.readAll();
  }
  return QByteArray();
}

// The theme draws its plain glyphs in the text colour of its style sheet;
// ours take the scheme's colour instead. Coloured drawings stay as they are.
QByteArray tinted(QByteArray svg, const QColor& ink) {
  // QColor::name() gives the form #rrggbb, the same form as the texts it replaces; the blue scheme
  // yields #1f6fb5.
  const QByteArray name = ink.name().toLatin1();
  // The replacement works on the whole file, not just its style sheet, and is case-sensitive, so a
  // colour written in capitals would stay as it is.
  for (const char* text : {"#232629", "#31363b", "#4d4d4d"}) svg.replace(text, name);
  return svg;
}

// Renders to a transparent square of the given side. Data that does not parse as SVG gives a null
// image, which callers can test for.
QImage renderedSvg(const QByteArray& svg, int size) {
  QSvgRenderer r(svg);
  if (!r.isValid()) return QImage();
  QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  r.render(&p, QRectF(0, 0, size, size));
  return img;
}

// The theme's drawing of the icon: in the scheme's colour ("round"), or
// white on a tile of that colour ("metro"); null when the theme has none.
QImage themeIcon(const QString& name, const QColor& colour, bool metro, int size,
                 const std::map<QString, QString>* own = nullptr) {
  // The caller's own map wins over the common one: "Close" becomes window-close for the pie menu
  // and document-close for the toolbar. A name in neither leaves this empty, and themeSvg() then
  // finds nothing.
  QString icon;
  if (own && own->count(name))
    icon = own->at(name);
  else if (kThemeIcons.count(name))
    icon = kThemeIcons.at(name);
  const QByteArray svg = themeSvg(icon);
  if (svg.isEmpty()) return QImage();
  // Either marker tells that the drawing takes its colour from a style and may be recoloured. A
  // drawing with fixed colours has neither.
  const bool plain = svg.contains("ColorScheme-Text") || svg.contains("currentColor");
  // Coloured drawings take this path even for metro, because they cannot be turned white to stand
  // on a tile; they appear untinted and without one.
  if (!metro || !plain) {
    // Integer division gives a margin of 2 pixels at size 32, so the glyph is drawn at 28, and 3
    // at size 48, where it is drawn at 42.
    const int inset = size / 16;
    QImage glyph = renderedSvg(plain ? tinted(svg, colour) : svg, size - 2 * inset);
    if (glyph.isNull()) return QImage();
    QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.drawImage(inset, inset, glyph);
    return img;
  }
  QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(colour);
  p.drawRoundedRect(QRectF(1, 1, size - 2, size - 2), size / 8.0, size / 8.0);
  // The margin is wider than without a tile, to keep the glyph clear of the rounded edge: 5 pixels
  // at size 32 leave a glyph of 22, and 8 at size 48 leave 32.
  const int inset = size / 6;
  const QImage glyph = renderedSvg(tinted(svg, Qt::white), size - 2 * inset);
  p.drawImage(inset, inset, glyph);
  return img;
}

// A word or sign where the theme has no drawing (the square-root scale).
QImage wordIcon(const QString& name, const QColor& colour, bool metro, int size) {
  // Follows the same two styles as themeIcon(): the word in the scheme's colour on a transparent
  // ground, or in white on a tile.
  QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  QColor ink = colour;
  if (metro) {
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawRoundedRect(QRectF(1, 1, size - 2, size - 2), size / 8.0, size / 8.0);
    ink = Qt::white;
  }
  QFont f(QStringLiteral("DejaVu Sans"));
  f.setBold(true);
  const QString text = name == "Sqrt" ? QStringLiteral("\u221Ax") : name;
  // The size follows the number of characters: at size 32 the three letters of "Lin" or "Log" get
  // 10 pixels, the two characters of the root sign and x get 14.
  f.setPixelSize(int(size * (text.size() > 2 ? 0.34 : 0.46)));
  p.setFont(f);
  p.setPen(ink);
  p.drawText(QRectF(0, 0, size, size), Qt::AlignCenter, text);
  return img;
}

// Declared ahead because actionIcon() falls back on it and stands before its definition.
QImage toolbarIcon(const QString& name, const QColor& colour, bool metro, int size);

// The icon as the toolbar and menus show it: the theme's, else a word for
// the scale icons, else the painted disc.
QImage actionIcon(const QString& name, const QColor& colour, bool metro, int size,
                  const std::map<QString, QString>* own = nullptr) {
  // A null image is the signal to go on to the next source, so themeIcon() must return one
  // whenever it has nothing to show.
  const QImage theme = themeIcon(name, colour, metro, size, own);
  if (!theme.isNull()) return theme;
  // Sqrt has no entry in kThemeIcons and so arrives here even with a theme installed; Lin and Log
  // arrive only when the theme lacks their drawing.
  if (name == "Sqrt" || name == "Lin" || name == "Log") return wordIcon(name, colour, metro, size);
  return toolbarIcon(name, colour, metro, size);
}

// The last fallback of actionIcon(). It paints a ground in the scheme's colour and lets
// drawGlyph() put a white symbol or letters on it, so it has an image for whatever name comes in.
QImage toolbarIcon(const QString& name, const QColor& colour, bool metro, int size) {
  QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF r(1, 1, size - 2, size - 2);
  p.setPen(Qt::NoPen);
  if (metro) {
    p.setBrush(colour);
    p.drawRoundedRect(r, size / 8.0, size / 8.0);
  } else {
    // The gradient's centre is moved up and left by a sixth of the size, about 5 pixels at 32, so
    // the lighter colour sits there like a highlight and the disc looks raised.
    QRadialGradient g(r.center() - QPointF(size / 6.0, size / 6.0), size * 0.7);
    g.setColorAt(0, colour.lighter(150));
    g.setColorAt(1, colour);
    p.setBrush(g);
    p.drawEllipse(r);
  }
  drawGlyph(p, name, r, Qt::white);
  return img;
}

QImage mainIcon(const QString& name, int size) {
  // Saved is kept out of the theme lookup, so it stays the green tick painted below even if
  // kThemeIcons should gain an entry of that name.
  if (name != "Saved") {
    const QImage theme = themeIcon(name, QColor(0x30, 0x30, 0x30), false, size);
    if (!theme.isNull()) return theme;
  }
  QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF r(2, 2, size - 4, size - 4);
  const QColor ink(0x30, 0x30, 0x30);
  if (name == "BlackWhite") {
    p.setPen(QPen(ink, 1.5));
    p.setBrush(Qt::white);
    p.drawEllipse(r);
    p.setBrush(Qt::black);
    // Starts at twelve o'clock and runs 180 degrees anticlockwise, which blackens the left half
    // over the white disc.
    p.drawPie(r, 90 * 16, 180 * 16);
  } else if (name == "Warning") {
    p.setPen(QPen(QColor(0x90, 0x60, 0), 1.5));
    p.setBrush(QColor(0xf5, 0xc2, 0x1b));
    p.drawPolygon(QPolygonF({QPointF(size / 2.0, 2), QPointF(size - 2, size - 3), QPointF(2, size - 3)}));
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setBold(true);
    f.setPixelSize(size / 2);
    p.setFont(f);
    p.setPen(Qt::black);
    // Lowering the top edge by an eighth of the size moves the centred sign down by half of that,
    // 2 pixels at 32, towards the wide part of the triangle.
    p.drawText(r.adjusted(0, size / 8.0, 0, 0), Qt::AlignCenter, QStringLiteral("!"));
  } else if (name == "Saved") {
    p.setPen(QPen(QColor(0x2e, 0x8b, 0x3a), size / 8.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(QPolygonF(
        {QPointF(size * 0.2, size * 0.55), QPointF(size * 0.42, size * 0.76), QPointF(size * 0.8, size * 0.28)}));
  } else if (name == "Line") {
    p.setPen(QPen(ink, size / 10.0, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(size * 0.15, size * 0.85), QPointF(size * 0.85, size * 0.15));
  } else if (name == "Reload") {
    p.setPen(QPen(QColor(0x1f, 0x6f, 0xb5), size / 9.0, Qt::SolidLine, Qt::RoundCap));
    // Runs from 30 degrees anticlockwise to 330, leaving the gap at the right; the arrowhead below
    // sits at the arc's upper end.
    p.drawArc(r.adjusted(size * 0.15, size * 0.15, -size * 0.15, -size * 0.15), 30 * 16, 300 * 16);
    p.setBrush(QColor(0x1f, 0x6f, 0xb5));
    p.drawPolygon(QPolygonF(
        {QPointF(size * 0.72, size * 0.14), QPointF(size * 0.9, size * 0.36), QPointF(size * 0.64, size * 0.4)}));
  } else {
    // Clear, Header3, QuestionMark, Search: a glyph on a light disc.
    p.setPen(QPen(ink, 1.2));
    p.setBrush(QColor(0xee, 0xee, 0xee));
    p.drawEllipse(r);
    // Find and Close are names drawGlyph() knows as symbols. "H3" matches none of them and is
    // written out as text, since both of its characters count as capital or digit.
    const QString glyph = name == "QuestionMark" ? "Find"
                          : name == "Search"     ? "Find"
                          : name == "Clear"      ? "Close"
                                                 : "H3";
    if (name == "QuestionMark") {
      QFont f(QStringLiteral("DejaVu Sans"));
      f.setBold(true);
      f.setPixelSize(size / 2);
      p.setFont(f);
      p.drawText(r, Qt::AlignCenter, QStringLiteral("?"));
    } else {
      drawGlyph(p, glyph, r, ink);
    }
  }
  return img;
}

// A synthetic gamma spectrum: falling continuum with a few peaks, y in 0..1.
double demoCurve(double x) {
  // The continuum falls from 0.39 at x = 0 to about 0.06 at x = 1; the constant 0.04 keeps it off
  // the baseline.
  double y = 0.35 * std::exp(-3.0 * x) + 0.04;
  // Each row holds centre, height and standard deviation, all as fractions of the plot.
  const double peaks[][3] = {{0.22, 0.9, 0.008}, {0.39, 0.45, 0.01}, {0.44, 0.42, 0.01}, {0.49, 0.2, 0.01}};
  for (const auto& pk : peaks) y += pk[1] * std::exp(-std::pow((x - pk[0]) / pk[2], 2) / 2);
  // The clamp matters at the tallest peak: at x = 0.22 the continuum of about 0.22 and the height
  // of 0.9 add up to 1.12, which would rise above the plotting area.
  return std::min(y, 1.0);
}

// Paints the filled area first and the line over it, both from one path. The caller's pen and
// brush are replaced and not restored.
void drawSpectrum(QPainter& p, const QRectF& area, const QColor& line, const QColor& fill) {
  QPainterPath path(QPointF(area.left(), area.bottom()));
  // One step per whole pixel of width. The area must be at least one pixel wide, because the
  // position below is divided by this count.
  const int steps = int(area.width());
  for (int i = 0; i <= steps; ++i) {
    const double x = double(i) / steps;
    path.lineTo(area.left() + x * area.width(), area.bottom() - demoCurve(x) * area.height());
  }
  // Drops to the baseline at the right. As the path also began on the baseline at the left, the
  // fill covers just the area under the curve; the outline shows both upright ends too.
  path.lineTo(area.right(), area.bottom());
  p.setPen(Qt::NoPen);
  p.setBrush(fill);
  p.drawPath(path);
  p.setPen(QPen(line, std::max(1.0, area.width() / 300)));
  p.setBrush(Qt::NoBrush);
  p.drawPath(path);
}

// Every measure is a fraction of the size, so one drawing serves the 256, 48 and 32 pixel icons
// and the picture on the splash.
QImage appIcon(int size) {
  QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient g(0, 0, 0, size);
  g.setColorAt(0, QColor(0x2a, 0x7f, 0xd0));
  g.setColorAt(1, QColor(0x12, 0x3d, 0x6e));
  p.setPen(Qt::NoPen);
  p.setBrush(g);
  p.drawRoundedRect(QRectF(0, 0, size, size), size / 6.0, size / 6.0);
  drawSpectrum(p, QRectF(size * 0.1, size * 0.18, size * 0.8, size * 0.66), QColor(0xff, 0xd0, 0x4a),
               QColor(0xff, 0xd0, 0x4a, 90));
  return img;
}

QImage splash() {
  const int w = 640, h = 380;
  // A new QImage holds undefined pixels. It is not cleared here because the gradient below covers
  // the whole rectangle; a smaller fill would need a clear first.
  QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient g(0, 0, w, h);
  g.setColorAt(0, QColor(0x12, 0x3d, 0x6e));
  g.setColorAt(1, QColor(0x07, 0x1a, 0x30));
  p.fillRect(img.rect(), g);
  // The plot spans the full width and ends at 0.95 of the height, so 19 of the 380 pixels stay
  // free beneath it.
  drawSpectrum(p, QRectF(0, h * 0.45, w, h * 0.5), QColor(0xff, 0xd0, 0x4a), QColor(0xff, 0xd0, 0x4a, 60));
  p.drawImage(QRectF(36, 36, 96, 96), appIcon(192));
  QFont title(QStringLiteral("DejaVu Sans"));
  title.setBold(true);
  title.setPixelSize(56);
  p.setFont(title);
  p.setPen(Qt::white);
  p.drawText(QRectF(150, 40, w - 170, 64), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Velotra"));
  QFont sub(QStringLiteral("DejaVu Sans"));
  sub.setPixelSize(18);
  p.setFont(sub);
  p.setPen(QColor(0xd0, 0xe4, 0xf8));
  p.drawText(QRectF(152, 104, w - 170, 28), Qt::AlignLeft | Qt::AlignVCenter,
             QStringLiteral("Gamma-ray spectroscopy workstation"));
  sub.setPixelSize(14);
  // The painter keeps its own copy of the font, so the new pixel size takes effect only with this
  // second call.
  p.setFont(sub);
  p.drawText(QRectF(152, 132, w - 170, 22), Qt::AlignLeft | Qt::AlignVCenter,
             QStringLiteral("Version %1").arg(QStringLiteral(VELOTRA_VERSION)));
  return img;
}

QImage peaking(int size) {
  QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  drawGlyph(p, QStringLiteral("Peaks"), QRectF(0, 0, size, size), QColor(0x1f, 0x6f, 0xb5));
  return img;
}

// ---- GIF (the status lights are animations, which Qt cannot write) ----

class GifWriter {
 public:
  // The size holds for the whole animation. bytes() reads this many pixels from each frame, so the
  // images passed to addFrame() must be at least as large.
  GifWriter(int w, int h) : w_(w), h_(h) {}

  // The delay is in hundredths of a second, the unit the format stores: 25 is a quarter of a
  // second. Frames are only collected here, as the shared palette must be complete before the
  // first one is written.
  void addFrame(const QImage& frame, int delayCs) {
    frames_.push_back({frame.convertToFormat(QImage::Format_ARGB32), delayCs});
  }

  // Goes over the frames twice: first to gather the colours, then to write them as palette
  // numbers. It changes no member, so it may be called again or after further frames.
  QByteArray bytes() {
    // One global palette: index 0 is transparent, the others the exact
    // colours of the (non-antialiased) frames.
    std::map<QRgb, int> index;
    std::vector<QRgb> palette{0};
    for (const Frame& f : frames_)
      for (int y = 0; y < h_; ++y)
        for (int x = 0; x < w_; ++x) {
          const QRgb c = f.image.pixel(x, y);
          // GIF knows no partial transparency, so an alpha of 128 or more counts as solid and less
          // as clear. The second pass must use the same limit, or it would look up colours that
          // were not gathered.
          if (qAlpha(c) < 128) continue;
          // Forcing full alpha lets pixels of the same colour but different alpha share one
          // palette entry.
          const QRgb key = c | 0xff000000u;
          if (!index.count(key) && palette.size() < 256) {
            // The size before the push is the position the colour will take, so the number has to
            // be stored first. The first colour found gets 1, as 0 is already taken.
            index[key] = int(palette.size());
            palette.push_back(key);
          }
        }
    QByteArray out("GIF89a");
    put16(out, w_);
    put16(out, h_);
    // In bits 1 111 0 111: a global table is present, eight bits per colour channel, unsorted, and
    // a size field of 7, meaning 2 to the power 8 entries. The two zero bytes after it are the
    // background index and the aspect ratio.
    out.append(char(0xF7));  // global table of 256 entries
    out.append(char(0));
    out.append(char(0));
    // The header promises 256 entries, so unused places are filled with zeros; a shorter table
    // would make a reader take frame data for colours.
    for (int i = 0; i < 256; ++i) {
      const QRgb c = i < int(palette.size()) ? palette[size_t(i)] : 0;
      out.append(char(qRed(c)));
      out.append(char(qGreen(c)));
      out.append(char(qBlue(c)));
    }
    // The length is given because the text contains zero bytes: 3 bytes of introduction, 11 of
    // name and 5 of data make 19. The last two data bytes before the terminator are the loop
    // count, where 0 means endless.
    out.append("\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00", 19);  // loop forever
    for (const Frame& f : frames_) {
      out.append("\x21\xF9\x04", 3);
      // Disposal method 2 sits in bits 2 to 4 and the transparency flag in bit 0. Without the
      // disposal, clear pixels would show the frame before, and the ramp's tall bars would remain
      // when it starts again.
      out.append(char(0x09));  // restore to background, transparent index given
      put16(out, f.delay);
      // The transparent palette index, which must agree with the place reserved at the start of
      // the palette; the zero after it ends the block.
      out.append(char(0));
      out.append(char(0));
      out.append(char(0x2C));
      put16(out, 0);
      put16(out, 0);
      put16(out, w_);
      put16(out, h_);
      // No local colour table and no interlacing, so the pixels follow row by row from the top, in
      // the order of the loops below.
      out.append(char(0));
      std::vector<int> pixels;
      for (int y = 0; y < h_; ++y)
        for (int x = 0; x < w_; ++x) {
          const QRgb c = f.image.pixel(x, y);
          if (qAlpha(c) < 128) {
            pixels.push_back(0);
            continue;
          }
          const auto it = index.find(c | 0xff000000u);
          // A colour is missing from the map only if the palette was full when it came up, and
          // then entry 1 is sure to exist. Such pixels take the first colour gathered.
          pixels.push_back(it != index.end() ? it->second : 1);
        }
      appendLzw(out, pixels);
    }
    out.append(char(0x3B));
    return out;
  }

 private:
  struct Frame {
    QImage image;
    int delay;
  };
  // Low byte first, as the format requires: a width of 48 is written as 30 00 in hexadecimal, and
  // 300 would be 2C 01.
  static void put16(QByteArray& o, int v) {
    o.append(char(v & 0xff));
    o.append(char((v >> 8) & 0xff));
  }
  // Literal codes only, with a clear code often enough that the decoder's
  // table never outgrows 9-bit codes: valid LZW, just not compressed.
  static void appendLzw(QByteArray& o, const std::vector<int>& pixels) {
    // With 8-bit pixels the codes 0 to 255 are the palette numbers themselves, and the two
    // following codes are reserved for clearing the table and ending the data.
    const int clear = 256, end = 257;
    QByteArray data;
    uint32_t acc = 0;
    int bits = 0;
    // Packs 9-bit codes with the low bits first. The clear code 256 gives byte 00 and leaves one
    // set bit; a pixel of 5 then makes 1 + 5 x 2 = 11, byte 0B, with two bits left over.
    auto put = [&](int code) {
      acc |= uint32_t(code) << bits;
      bits += 9;
      while (bits >= 8) {
        data.append(char(acc & 0xff));
        acc >>= 8;
        bits -= 8;
      }
    };
    int sinceClear = 0;
    put(clear);
    for (int px : pixels) {
      // After a clear the decoder adds one entry for each code but the first, starting at 258.
      // After 250 pixels it has 249 entries, up to 506, still below 512, where it would begin to
      // expect 10-bit codes.
      if (sinceClear == 250) {
        put(clear);
        sinceClear = 0;
      }
      put(px);
      ++sinceClear;
    }
    put(end);
    // The end code rarely finishes on a byte boundary; the remaining bits go out in a last byte
    // filled up with zeros.
    if (bits > 0) data.append(char(acc & 0xff));
    // The minimum code size of 8 tells the decoder to start with 9-bit codes, the width that is
    // packed above.
    o.append(char(8));
    // The data travels in blocks of at most 255 bytes, each led by its length. A 48 x 16 frame has
    // 768 pixels, 4 clears and an end: 773 codes make 870 bytes, sent as three blocks of 255 and
    // one of 105. The zero afterwards closes the sequence.
    for (int i = 0; i < data.size(); i += 255) {
      const int n = std::min(255, int(data.size()) - i);
      o.append(char(n));
      o.append(data.mid(i, n));
    }
    o.append(char(0));
  }
  int w_, h_;
  std::vector<Frame> frames_;
};

QImage lightsFrame(const QColor& lit, int litIndex) {
  // Antialiasing is left off on purpose for the GIF palette: blended edges would add many colours
  // and half-transparent pixels that the format cannot hold.
  QImage img(48, 16, QImage::Format_ARGB32);
  img.fill(Qt::transparent);
  QPainter p(&img);
  for (int i = 0; i < 3; ++i) {
    p.setPen(QColor(0x40, 0x40, 0x40));
    // darker(300) divides the brightness by three, so unlit lamps keep the hue of the lit one.
    p.setBrush(i == litIndex ? lit : lit.darker(300));
    p.drawEllipse(QRect(2 + i * 16, 2, 11, 11));
  }
  return img;
}

QByteArray lightsGif(const QColor& lit) {
  GifWriter gif(48, 16);
  for (int i = 0; i < 3; ++i) gif.addFrame(lightsFrame(lit, i), 25);
  return gif.bytes();
}

// Frame by frame one more bar appears, each 6 pixels taller than the last and standing on the line
// y = 28. The fourth begins at x = 24 and is 24 high, which still fits the 32-pixel square.
QByteArray rampGif() {
  GifWriter gif(32, 32);
  for (int step = 1; step <= 4; ++step) {
    QImage img(32, 32, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    for (int i = 0; i < step; ++i)
      p.fillRect(QRect(3 + i * 7, 28 - (i + 1) * 6, 5, (i + 1) * 6), QColor(0xe0, 0x40, 0x20));
    // Ends the painting before the image is handed over, so the stored frame is complete and no
    // painter is active on it.
    p.end();
    gif.addFrame(img, 30);
  }
  return gif.bytes();
}

// ---- files ----

struct Bundle {
  QString name;
  QStringList entries;  // <file alias="...">path</file> lines
  // Both texts are escaped because they go into XML; an ampersand in the output folder's path
  // would otherwise break the bundle description. Duplicate aliases are not checked for.
  void add(const QString& alias, const QString& path) {
    entries << QStringLiteral("    <file alias=\"%1\">%2</file>").arg(alias.toHtmlEscaped(), path.toHtmlEscaped());
  }
};

// Makes the parent folders first, since the nested icon paths do not exist in a fresh output
// folder. A failure is reported here with its reason, so callers need only pass on the result.
bool writeBytes(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  std::string why;
  if (!velotra::replaceFile(QFile::encodeName(path).toStdString(), bytes.constData(), std::size_t(bytes.size()),
                            &why)) {
    std::fprintf(stderr, "velotra_make_images: cannot write %s: %s\n", qPrintable(path), why.c_str());
    return false;
  }
  return true;
}

// Encodes into memory before touching the file, so an image that cannot be encoded leaves whatever
// stands at the path unchanged.
bool writeImage(const QString& path, const QImage& img) {
  QByteArray png;
  QBuffer buffer(&png);
  if (!buffer.open(QIODevice::WriteOnly) || !img.save(&buffer, "PNG")) {
    std::fprintf(stderr, "velotra_make_images: cannot encode %s\n", qPrintable(path));
    return false;
  }
  return writeBytes(path, png);
}

// The prefix is the root, so an alias is the full resource path a program asks for after the
// colon.
bool writeBundle(const QString& path, const Bundle& b) {
  QString text = QStringLiteral("<!DOCTYPE RCC>\n<RCC version=\"1.0\">\n  <qresource prefix=\"/\">\n");
  text += b.entries.join(QLatin1Char('\n'));
  text += QStringLiteral("\n  </qresource>\n</RCC>\n");
  return writeBytes(path, text.toUtf8());
}

}  // namespace

int main(int argc, char** argv) {
  // Must exist before the first text is painted: Qt's fonts need a QGuiApplication, although no
  // window is opened.
  QGuiApplication app(argc, argv);
  if (argc != 4 && argc != 5) {
    std::fprintf(stderr,
                 "usage: velotra_make_images <out folder> <nukeLib.xml> <qtbase_en.qm> [<icon "
                 "theme folder>]\n");
    return 2;
  }
  // The folder counts as a theme only if it holds index.theme. Otherwise the run goes on with
  // painted icons and says so, without counting it as a failure.
  if (argc == 5 &&
      QFileInfo(QString::fromLocal8Bit(argv[4]) + QStringLiteral("/index.theme")).isFile())
    themeFolder = QFileInfo(QString::fromLocal8Bit(argv[4])).absoluteFilePath();
  else
    std::fprintf(stderr, "velotra_make_images: no icon theme; the icons are painted\n");
  // Paths are made absolute because they are written into the bundle descriptions, which must hold
  // from whatever folder they are later processed.
  const QDir out(QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath());
  const QString library = QFileInfo(QString::fromLocal8Bit(argv[2])).absoluteFilePath();
  const QString emptyCatalogue = QFileInfo(QString::fromLocal8Bit(argv[3])).absoluteFilePath();
  // Gathers the result of the whole run. The write stands before "&& ok" in each statement below,
  // so it is still carried out after an earlier failure, and one run reports all the files that
  // failed.
  bool ok = true;
  Bundle main{QStringLiteral("velotra_main"), {}};
  Bundle images{QStringLiteral("velotra_images"), {}};

  // The library and the catalogues are listed where they lie and not copied, so they must still be
  // there when the bundle is built. The alias is fixed, whatever the file given is called.
  main.add(QStringLiteral("data/nukeLib.xml"), library);
  main.add(QStringLiteral("translations/qtbase_en.qm"), emptyCatalogue);
  const QString qtCatalogues = QLibraryInfo::location(QLibraryInfo::TranslationsPath);
  for (const char* lang : {"es", "fr", "it", "ru"}) {
    const QString file = QStringLiteral("%1/qtbase_%2.qm").arg(qtCatalogues, QLatin1String(lang));
    // A language whose catalogue is not installed is left out, as the resource compiler stops at
    // an entry whose file is missing.
    if (QFileInfo(file).isFile()) main.add(QStringLiteral("translations/qtbase_%1.qm").arg(QLatin1String(lang)), file);
  }

  for (const Scheme& s : kSchemes) {
    for (const bool metro : {true, false}) {
      // The scheme's name fills both places marked %1: blue and metro give
      // toolbar/blue/icons/toolbar/metro/blue/.
      const QString folder = QStringLiteral("toolbar/%1/icons/toolbar/%2/%1/")
                                 .arg(QLatin1String(s.name), metro ? QStringLiteral("metro") : QStringLiteral("round"));
      for (const QString& icon : kToolbarIcons) {
        // The suffix decides the pixel size and stays in the file name, so "Save" and "Save-48"
        // are separate files of 32 and 48 pixels.
        const int size = icon.endsWith(QLatin1String("-48")) ? 48 : 32;
        const QString path = out.absoluteFilePath(folder + icon + ".png");
        ok = writeImage(path, actionIcon(icon, s.colour, metro, size)) && ok;
        main.add(folder + icon + ".png", path);
      }
    }
    const QString pie = QStringLiteral("pmenu/%1/icons/pmenu/%1/").arg(QLatin1String(s.name));
    // A copy for this scheme, so the extra name does not carry over to the next one.
    QStringList pieIcons = kPieIcons;
    // This name is in neither theme map and has no drawn symbol, so it comes out as a disc with
    // the letters "TP".
    if (QLatin1String(s.name) == QLatin1String("blue")) pieIcons << QStringLiteral("TovrinPmenu");
    for (const QString& icon : pieIcons) {
      const QString path = out.absoluteFilePath(pie + icon + ".png");
      ok = writeImage(path, actionIcon(icon, s.colour, false, 32, &kPieThemeIcons)) && ok;
      main.add(pie + icon + ".png", path);
    }
  }
  // The radial menu's scale buttons ask for these three paths whatever the
  // colour scheme.
  for (const char* icon : {"Log", "Sqrt", "Lin"}) {
    const QString alias = QStringLiteral("Drovix/icons/%1.png").arg(QLatin1String(icon));
    ok = writeImage(out.absoluteFilePath(alias),
                    actionIcon(QLatin1String(icon), kSchemes[0].colour, false, 32)) &&
         ok;
    main.add(alias, out.absoluteFilePath(alias));
  }
  for (const QString& icon : kMainIcons) {
    const QString alias = QStringLiteral("main/icons/main/%1.png").arg(icon);
    ok = writeImage(out.absoluteFilePath(alias), mainIcon(icon, 32)) && ok;
    main.add(alias, out.absoluteFilePath(alias));
  }
  const std::pair<const char*, QColor> lights[] = {
      {"green", QColor(0x30, 0xd0, 0x40)}, {"red", QColor(0xe0, 0x30, 0x30)}, {"yellow", QColor(0xf0, 0xd0, 0x20)}};
  for (const auto& l : lights) {
    const QString alias = QStringLiteral("main/icons/main/lights-%1.gif").arg(QLatin1String(l.first));
    ok = writeBytes(out.absoluteFilePath(alias), lightsGif(l.second)) && ok;
    main.add(alias, out.absoluteFilePath(alias));
  }
  const QString ramp = QStringLiteral("main/icons/DeviceControl/HvRamping.gif");
  ok = writeBytes(out.absoluteFilePath(ramp), rampGif()) && ok;
  main.add(ramp, out.absoluteFilePath(ramp));

  // The pictures are painted while this array is built, before any is written. They go into the
  // second bundle, though their aliases share the main/ folder with the first, so names must stay
  // distinct across both.
  const std::pair<const char*, QImage> pictures[] = {{"appicon.png", appIcon(256)},
                                                     {"appicon_small.png", appIcon(32)},
                                                     {"splash.png", splash()},
                                                     {"banner.png", appIcon(48)},
                                                     {"peaking.png", peaking(64)}};
  for (const auto& pic : pictures) {
    const QString alias = QStringLiteral("main/%1").arg(QLatin1String(pic.first));
    ok = writeImage(out.absoluteFilePath(alias), pic.second) && ok;
    images.add(alias, out.absoluteFilePath(alias));
  }

  // Written last, when the entries are complete, and even after a failed image; the exit status of
  // 1 then tells the build not to rely on the result.
  ok = writeBundle(out.absoluteFilePath(QStringLiteral("velotra_main.qrc")), main) && ok;
  ok = writeBundle(out.absoluteFilePath(QStringLiteral("velotra_images.qrc")), images) && ok;
  return ok ? 0 : 1;
}
