// Paints the main window, with the demo document open, into the picture the
// user's manual shows. Run at build time (offscreen, in a home folder of its
// own), so the manual always shows the window of its own release.
//   velotra_make_manual_picture <document> <picture.png>
#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QPixmap>
#include <cstdio>

#include "MainWindow.h"
#include "Prompts.h"
#include "FileIo.h"
#include "VelotraResources.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: velotra_make_manual_picture <document> <picture.png>\n");
    return 2;
  }
  initVelotraResources();
  QApplication app(argc, argv);
  QCoreApplication::setOrganizationName(QStringLiteral("TOLMIRA"));
  QCoreApplication::setApplicationName(QStringLiteral("Velotra"));
  // Nobody answers a box at build time.
  ScriptedPrompts unattended;
  Prompts::install(&unattended);
  int code = 1;
  {
    MainWindow window(false);
    if (!window.startFailed()) {
      window.resize(1280, 800);
      window.show();
      const bool opened = window.openFile(QString::fromLocal8Bit(argv[1])) == 0;
      for (int i = 0; i < 20; ++i) app.processEvents();
      QByteArray png;
      QBuffer buffer(&png);
      if (!opened)
        std::fprintf(stderr, "velotra_make_manual_picture: cannot open %s\n", argv[1]);
      else if (buffer.open(QIODevice::WriteOnly) && window.grab().toImage().save(&buffer, "PNG") &&
               velotra::replaceFile(QString::fromLocal8Bit(argv[2]), png, nullptr))
        code = 0;
      else
        std::fprintf(stderr, "velotra_make_manual_picture: cannot write %s\n", argv[2]);
    }
  }
  Prompts::install(nullptr);
  return code;
}
