/*
 * Gives the tests a nuclear library file of their own, documents bound to it, and ways to read,
 * write and block files. Library copies a source file into its temporary folder and opens the
 * copy; newDocument then hands that library's handle to a fresh document. WriteBlocker acts from
 * construction to destruction, so it belongs in a narrow scope.
 */
#include "support_editors.h"

#include <QFile>
#include <csignal>
#include <sys/resource.h>
#include <unistd.h>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTableWidget>
#include <QtTest>

#include "JNUC.h"
#include "cNukeLib.h"
#include "gx.h"

namespace edtest {

Library::Library() : Library(QString()) {}

Library::Library(const QString& existing) {
  const QString source = existing.isEmpty()
                             ? QStringLiteral(VELOTRA_PROJECT_ROOT "/velotra/resources/nukeLib.xml")
                             : existing;
  path_ = dir_.filePath(QStringLiteral("nukeLib.xml"));
  lib_ = std::make_unique<cNukeLib>();
  // The steps run in order and stop at the first failure. The permissions are set because
  // QFile::copy carries over those of the source, which may be read-only.
  ok_ = dir_.isValid() && QFile::copy(source, path_) &&
        QFile::setPermissions(path_, QFileDevice::ReadOwner | QFileDevice::WriteOwner) &&
        lib_->openNukeLib(path_);
}

Library::~Library() {
  CNUC* h = static_cast<CNUC*>(lib_->getNukeLibHandler());
  if (h) JNUCDelNUC(&h);
}

void* Library::handle() const { return lib_->getNukeLibHandler(); }

std::unique_ptr<Library> Library::reopened() const {
  return std::unique_ptr<Library>(new Library(path_));
}

void* newDocument(const Library& library) {
  void* h = nullptr;
  if (gxAddHarlin(&h) != 0) return nullptr;
  gxNUKsetMainNukeLib(h, library.handle());
  return h;
}

void freeDocument(void* document) {
  // Only the local copy of the pointer is passed on, so the caller must drop its own.
  if (document) gxDelHarlin(&document);
}

QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeAll(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

WriteBlocker::WriteBlocker(const QString& folder) : folder_(folder) {
  if (geteuid() != 0) {
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    return;
  }
  rlimit l{};
  getrlimit(RLIMIT_FSIZE, &l);
  oldLimit_ = l.rlim_cur;
  oldMax_ = l.rlim_max;
  // Past the limit a write raises SIGXFSZ, which ends the process by default; with the signal
  // ignored, the write just fails with an error.
  std::signal(SIGXFSZ, SIG_IGN);
  // Only the soft limit drops, to 8 bytes; the hard limit stays, so the destructor can raise the
  // soft one again.
  l.rlim_cur = 8;
  limited_ = setrlimit(RLIMIT_FSIZE, &l) == 0;
}

WriteBlocker::~WriteBlocker() {
  if (!limited_) {
    QFile::setPermissions(folder_,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return;
  }
  rlimit l{};
  l.rlim_cur = oldLimit_;
  l.rlim_max = oldMax_;
  setrlimit(RLIMIT_FSIZE, &l);
}

void clickCheck(QTableWidget* table, int row, int column) {
  QTableWidgetItem* item = table->item(row, column);
  QVERIFY(item);
  // visualItemRect works in viewport coordinates, so the cell has to be scrolled into view before
  // its rectangle is taken.
  table->scrollToItem(item);
  QStyleOptionViewItem option;
  option.initFrom(table->viewport());
  option.rect = table->visualItemRect(item);
  option.features = QStyleOptionViewItem::HasCheckIndicator;
  option.checkState = item->checkState();
  option.displayAlignment = Qt::AlignCenter;
  const QRect check =
      table->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, table);
  QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, check.center());
}

}  // namespace edtest
