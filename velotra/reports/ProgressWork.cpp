/*
 * Hands the work to a thread-pool thread and spins a local event loop under a modal dialog until
 * it finishes, then rethrows on the caller's thread whatever the work threw.
 */
#include "ProgressWork.h"

#include <QApplication>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QProgressDialog>
#include <QtConcurrent>
#include <exception>

void runShowingProgress(QWidget* parent, const QString& text, const std::function<void()>& work) {
  QProgressDialog progress(text, QString(), 0, 0, parent);
  progress.setObjectName(QStringLiteral("workProgress"));
  progress.setWindowTitle(QStringLiteral("Velotra"));
  progress.setWindowModality(Qt::ApplicationModal);
  progress.setCancelButton(nullptr);
  progress.setMinimumDuration(0);
  progress.setAutoReset(false);
  progress.setAutoClose(false);
  QApplication::setOverrideCursor(Qt::BusyCursor);
  progress.show();
  QFutureWatcher<void> watcher;
  QEventLoop wait;
  // Connected before setFuture, so a finish that comes quickly is not missed.
  QObject::connect(&watcher, &QFutureWatcherBase::finished, &wait, &QEventLoop::quit);
  std::exception_ptr failure;
  // Capturing by reference holds because waitForFinished keeps both objects alive until the thread
  // is done.
  watcher.setFuture(QtConcurrent::run([&work, &failure]() {
    try {
      work();
    } catch (...) {
      failure = std::current_exception();
    }
  }));
  // Input waits until the work is done; painting does not.
  if (!watcher.isFinished()) wait.exec(QEventLoop::ExcludeUserInputEvents);
  watcher.waitForFinished();
  QApplication::restoreOverrideCursor();
  if (failure) std::rethrow_exception(failure);
}
