/*
 * Builds the page of the About box from version strings and a list of libraries, and lets a menu
 * show the tool tips of its entries. The constructor puts the HTML together once, with a table row
 * for each entry of libraries(), and gives it to the text widget. text() reads back from that
 * widget, so the dialog keeps no copy of its own. The menu class shares nothing with the dialog.
 */
#include "About.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QToolTip>

#include <sodium.h>
#include <zlib.h>

#include "ui_About.h"

const char* velotraBuildDate();  // written at build time

#ifndef VELOTRA_VERSION
#error "VELOTRA_VERSION comes from the project version"
#endif
#ifndef VELOTRA_EIGEN_VERSION
#error "VELOTRA_EIGEN_VERSION comes from the Eigen package found at configure time"
#endif

QString About::buildDate() { return QString::fromLatin1(velotraBuildDate()); }

QList<About::Library> About::libraries() {
  // What the program is linked or built with, as the README's licence table
  // lists it. The Qt libraries are linked dynamically, as their LGPL asks,
  // so a user may replace them.
  const auto t = [](const char* text) { return QCoreApplication::translate("About", text); };
  // qVersion() and sodium_version_string() ask the library loaded at run time, while the version
  // macros are fixed when this code is compiled.
  QList<Library> list = {
      {QStringLiteral("Qt"), QString::fromLatin1(qVersion()),
       t("GNU LGPL version 3 (Core, Gui, Widgets, PrintSupport, Sql, Xml, Concurrent); linked "
         "dynamically, "
         "sources at https://download.qt.io")},
      {QStringLiteral("Qt Charts"), QString::fromLatin1(qVersion()),
       t("GNU GPL version 3 or later, or a commercial licence")},
      {QStringLiteral("QCustomPlot"), QStringLiteral(VELOTRA_QCUSTOMPLOT_VERSION),
       t("GNU GPL version 3 or later")},
      {QStringLiteral("libsodium"), QString::fromLatin1(sodium_version_string()), t("ISC licence")},
      {QStringLiteral("zlib"), QStringLiteral(ZLIB_VERSION), t("zlib licence")},
      {QStringLiteral("Eigen"), QStringLiteral(VELOTRA_EIGEN_VERSION),
       t("Mozilla Public License 2.0 (built in)")},
      {QStringLiteral("RapidXml"), QStringLiteral("1.13"),
       t("Boost Software License 1.0 or MIT (built in)")},
  };
#ifdef VELOTRA_SYSTEMD_VERSION
  // Index 4 counts from the list above: libsodium is 3 and zlib 4, so the new row lands between
  // them. An entry added or removed before that point shifts the place.
  list.insert(4, {QStringLiteral("libsystemd"), QStringLiteral(VELOTRA_SYSTEMD_VERSION),
                  t("GNU LGPL version 2.1 or later")});
#endif
  return list;
}

QString About::programVersion() {
  const QString v = QCoreApplication::applicationVersion();
  return v.isEmpty() ? QStringLiteral(VELOTRA_VERSION) : v;
}

QString About::libraryTable() {
  QString rows;
  // Escaping keeps a character such as < from being read as markup. The single arg() call fills
  // all three places in one pass, so a %1 inside a value stays as it is.
  for (const Library& l : libraries())
    rows += QStringLiteral("<tr><td>%1</td><td>%2</td><td>%3</td></tr>\n")
                .arg(l.name.toHtmlEscaped(), l.version.toHtmlEscaped(), l.licence.toHtmlEscaped());
  return QStringLiteral("<table align=\"center\" cellpadding=\"3\" style=\"font-size:9pt;\">\n") +
         rows + QStringLiteral("</table>\n");
}

About::About(QWidget* parent) : QDialog(parent), ui(new Ui::About) {
  ui->setupUi(this);
  // Centred paragraphs without margins; an empty one keeps a line of its size.
  auto line = [](const char* size, const QString& text, const char* colour = "") {
    // The text goes in as HTML, so callers escape plain values themselves. The colour must be a
    // whole declaration with its semicolon, as it follows the font size directly.
    return QStringLiteral("<p align=\"center\" style=\"margin:0px; text-indent:0px;\"><span style=\"font-family:'MS Shell "
                          "Dlg 2'; font-size:%1pt;%2\">%3</span></p>\n")
        .arg(QLatin1String(size), QLatin1String(colour), text.isEmpty() ? QStringLiteral("<br />") : text);
  };
  const QString html =
      QStringLiteral(
          "<html><head><meta name=\"qrichtext\" content=\"1\" /></head>"
          "<body style=\"font-family:'Segoe UI'; font-size:9pt; font-weight:400;\">\n") +
      line("8.25", QString()) +
      line("8.25", QStringLiteral("<img src=\":/main/appicon_small.png\" />")) +
      line("8.25", QString()) + line("14", QStringLiteral("Velotra"), " color:#258bea;") +
      line("12", QString()) +
      line("10", QCoreApplication::translate("About", "Velotra release %1")
                     .arg(programVersion().toHtmlEscaped())) +
      line("10", QCoreApplication::translate("About", "Built on %1").arg(buildDate())) +
      line("10", QString()) +
      line("10", QCoreApplication::translate("About", "Third-party libraries")) + libraryTable() +
      QStringLiteral("</body></html>");
  ui->textEdit_2->setHtml(html);
  // Read-only but enabled, so that the licences can be selected and copied.
  ui->textEdit_2->setEnabled(true);
}

// The Ui object is no QObject, so no parent deletes it; the widgets it points to are children of
// the dialog and go with that.
About::~About() { delete ui; }

bool myMenu::event(QEvent* e) {
  const QAction* action = activeAction();
  // While an entry with a tip is active, events other than a move leave the tip as it is; without
  // an entry, or with a blank tip, any event hides it. QAction offers the entry's text when no tip
  // was set.
  if (action && e->type() == QEvent::MouseMove && !action->toolTip().trimmed().isEmpty()) {
    QToolTip::showText(static_cast<QMouseEvent*>(e)->globalPos(), action->toolTip());
  } else if (!action || action->toolTip().trimmed().isEmpty()) {
    QToolTip::hideText();
  }
  return QMenu::event(e);
}

QString About::text() const { return ui->textEdit_2->toPlainText(); }
