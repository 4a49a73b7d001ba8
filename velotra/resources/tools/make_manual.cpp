// Lays out the user's manual (an HTML text of our own) as an A4 PDF, with
// the picture of the main window painted at build time as "main_window.png".
// Built and run at build time, so the program's help folder always holds
// the manual of its own release.
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QTextDocument>
#include <QUrl>
#include <cstdio>

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  if (argc != 4) {
    std::fprintf(stderr, "usage: make_manual manual.html UsersManual.pdf main_window.png\n");
    return 2;
  }
  const QImage picture(QString::fromLocal8Bit(argv[3]));
  if (picture.isNull()) {
    std::fprintf(stderr, "make_manual: cannot read the picture %s\n", argv[3]);
    return 1;
  }
  QFile in(QString::fromLocal8Bit(argv[1]));
  if (!in.open(QIODevice::ReadOnly)) {
    std::fprintf(stderr, "make_manual: cannot read %s\n", argv[1]);
    return 1;
  }
  QTextDocument doc;
  doc.addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("main_window.png")), picture);
  doc.setHtml(QString::fromUtf8(in.readAll()));
  QPdfWriter pdf(QString::fromLocal8Bit(argv[2]));
  pdf.setTitle(QStringLiteral("Velotra user's manual"));
  pdf.setCreator(QStringLiteral("Velotra"));
  pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(20, 20, 20, 20),
                                QPageLayout::Millimeter));
  doc.print(&pdf);
  return QFile::exists(QString::fromLocal8Bit(argv[2])) ? 0 : 1;
}
