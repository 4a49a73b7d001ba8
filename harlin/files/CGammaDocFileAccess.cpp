// How the document's file members reach the file system: one place that
// turns the path into the bytes the system uses, takes only regular files of
// a bounded size, replaces files only when they are written completely and
// keeps the reason of a failure for the caller.
#include <QFile>
#include <algorithm>

#include "CGammaDoc.h"
#include "CSpectrum.h"
#include "VelotraFileIo.h"
#include "VelotraImportPath.h"

namespace {

// The name as the file system spells it. A name holding the replacement
// character came from bytes that were not UTF-8, and one that does not
// survive the round trip through the system's encoding would open another
// file: both are refused rather than reaching a file of another name.
VELOTRA_IMPORT_PATH bool systemPath(const QString& path, std::string* out, QString* why) {
  if (path.isEmpty()) {
    *why = QStringLiteral("No file name was given");
    return false;
  }
  // ASCII is spelt alike in every encoding a system locale uses, so such a
  // name needs no round trip (which costs a fresh process more than reading
  // a small file).
  const bool ascii = std::all_of(path.begin(), path.end(), [](QChar c) { return c.unicode() != 0 && c.unicode() < 0x80; });
  if (ascii) {
    out->resize(static_cast<std::size_t>(path.size()));
    for (int i = 0; i < path.size(); ++i) (*out)[static_cast<std::size_t>(i)] = static_cast<char>(path[i].unicode());
    return true;
  }
  const QByteArray bytes = QFile::encodeName(path);
  if (path.contains(QChar::ReplacementCharacter) || QFile::decodeName(bytes) != path || bytes.contains('\0')) {
    *why = QStringLiteral("The file name %1 is not valid UTF-8").arg(path);
    return false;
  }
  out->assign(bytes.constData(), static_cast<std::size_t>(bytes.size()));
  return true;
}

// Room in the counts for a file of `size` bytes and one byte more, which
// shows a file that grew. A function of its own, not a lambda: a lambda's
// code lies apart from the import's other code, on a page of its own.
VELOTRA_IMPORT_PATH char* roomInCounts(void* counts, std::size_t size) {
  return size < std::string::npos ? static_cast<SpectrumCounts*>(counts)->roomForBytes(size + 1)
                                  : nullptr;
}

}  // namespace

int CGammaDoc::hdGetLastMessage(QString* out) const {
  if (!out) return -13;
  *out = m_lastMessage;
  return 0;
}

int CGammaDoc::hdGetImportNotes(QStringList* notes, bool* changeResults) const {
  if (!notes) return -13;
  *notes = m_importNotes;
  if (changeResults) *changeResults = m_importNotesChangeResults;
  return 0;
}

int CGammaDoc::fileFailure(int code, const QString& message) {
  m_lastMessage = message;
  return code;
}

VELOTRA_IMPORT_PATH int CGammaDoc::readDocumentFile(const QString& path, std::size_t maxBytes,
                                                    std::string* bytes, SpectrumCounts* room,
                                                    std::size_t* roomBytes) {
  std::string name, error;
  QString why;
  if (roomBytes) *roomBytes = std::string::npos;
  if (!systemPath(path, &name, &why)) return fileFailure(-301, why);
  if (!velotra::readRegularFile(name, maxBytes, room ? roomInCounts : nullptr, room, roomBytes,
                                bytes, &error))
    return fileFailure(-301, QString::fromStdString(error));
  return 0;
}

int CGammaDoc::writeDocumentFile(const QString& path, const std::string& bytes, bool staged) {
  std::string name, error;
  QString why;
  if (!systemPath(path, &name, &why)) return fileFailure(-302, why);
  const bool written = staged ? velotra::writeStagedFile(name, bytes.data(), bytes.size(), &error)
                              : velotra::replaceFile(name, bytes.data(), bytes.size(), &error);
  if (!written) return fileFailure(-302, QString::fromStdString(error));
  return 0;
}
