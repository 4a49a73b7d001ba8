// What the editors' tests share: the real nuclear data library on a
// temporary copy of the built-in file, documents on it, and small helpers
// to drive the widgets.
#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <memory>

class cNukeLib;
class QTableWidget;
class QWidget;

namespace edtest {

// The built-in library copied into a folder of its own and opened; key-line
// and tag changes save into the copy. Each instance has its own copy.
class Library {
 public:
  Library();
  ~Library();
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;
  cNukeLib* lib() const { return lib_.get(); }
  void* handle() const;
  QString path() const { return path_; }
  bool ok() const { return ok_; }
  // Opens the saved copy again in a fresh wrapper (what a restart sees).
  std::unique_ptr<Library> reopened() const;

 private:
  explicit Library(const QString& existing);
  QTemporaryDir dir_;
  QString path_;
  std::unique_ptr<cNukeLib> lib_;
  bool ok_ = false;
};

// A new empty document on the library; freed by the caller (freeDocument).
void* newDocument(const Library& library);
void freeDocument(void* document);
// The same, freed when it goes out of scope (also when a check fails).
struct Document {
  explicit Document(const Library& library) : h(newDocument(library)) {}
  ~Document() { freeDocument(h); }
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;
  operator void*() const { return h; }
  void* h = nullptr;
};

// Radiation keys of the built-in library.
constexpr int kCo60_1173 = 23, kCo60_1332 = 24, kCs137_662 = 54, kCo57_122 = 17, kAm241_59 = 116,
              kNa22_511 = 2;

QByteArray readAll(const QString& path);
bool writeAll(const QString& path, const QByteArray& bytes);

// While it lives, no file can be written into the folder: a read-only
// folder, or (for the superuser, whom permissions do not stop) a file-size
// limit of a few bytes.
class WriteBlocker {
 public:
  explicit WriteBlocker(const QString& folder);
  ~WriteBlocker();

 private:
  QString folder_;
  bool limited_ = false;
  unsigned long long oldLimit_ = 0, oldMax_ = 0;
};

// Clicks the check box of a table cell as a user does.
void clickCheck(QTableWidget* table, int row, int column = 0);
// The widget of that object name below parent (fails the test when missing).
template <class T>
T* child(QWidget* parent, const char* name);

}  // namespace edtest

#include <QWidget>
#include <QtTest>

template <class T>
T* edtest::child(QWidget* parent, const char* name) {
  T* w = parent->findChild<T*>(QLatin1String(name));
  if (!w) qWarning("no widget %s", name);
  return w;
}
