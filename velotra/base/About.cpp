#include "About.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QToolTip>

#include "ui_About.h"

#ifndef VELOTRA_VERSION
#error "VELOTRA_VERSION comes from the project version"
#endif

QString About::programVersion() {
  const QString v = QCoreApplication::applicationVersion();
  return v.isEmpty() ? QStringLiteral(VELOTRA_VERSION) : v;
}

About::About(QWidget* parent) : QDialog(parent), ui(new Ui::About) {
  ui->setupUi(this);
  // Centred paragraphs without margins; an empty one keeps a line of its size.
  auto line = [](const char* size, const QString& text, const char* colour = "") {
    return QStringLiteral("<p align=\"center\" style=\"margin:0px; text-indent:0px;\"><span style=\"font-family:'MS Shell "
                          "Dlg 2'; font-size:%1pt;%2\">%3</span></p>\n")
        .arg(QLatin1String(size), QLatin1String(colour), text.isEmpty() ? QStringLiteral("<br />") : text);
  };
  const QString html =
      QStringLiteral("<html><head><meta name=\"qrichtext\" content=\"1\" /></head>"
                     "<body style=\"font-family:'Segoe UI'; font-size:9pt; font-weight:400;\">\n") +
      line("8.25", QString()) + line("8.25", QStringLiteral("<img src=\":/main/appicon_small.png\" />")) +
      line("8.25", QString()) + line("14", QStringLiteral("Velotra"), " color:#258bea;") + line("12", QString()) +
      line("10", QCoreApplication::translate("About", "Velotra release %1").arg(programVersion().toHtmlEscaped())) +
      line("10", QCoreApplication::translate("About", "Analysis libraries release 1.6.2 build 05/03/2023")) +
      line("10", QString()) + QStringLiteral("</body></html>");
  ui->textEdit_2->setHtml(html);
}

About::~About() { delete ui; }

bool myMenu::event(QEvent* e) {
  const QAction* action = activeAction();
  if (action && e->type() == QEvent::MouseMove && !action->toolTip().trimmed().isEmpty()) {
    QToolTip::showText(static_cast<QMouseEvent*>(e)->globalPos(), action->toolTip());
  } else if (!action || action->toolTip().trimmed().isEmpty()) {
    QToolTip::hideText();
  }
  return QMenu::event(e);
}
