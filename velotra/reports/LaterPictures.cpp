#include "LaterPictures.h"

#include <QThreadPool>
#include <QUuid>

#include "CGrapher.h"
#include "ReportHtml.h"

namespace reports {

namespace {

// One thread, kept for the process: what the grapher keeps of the text
// and the markers it drew is kept per thread, for the next picture.
QThreadPool* picturesThread() {
  static QThreadPool* const pool = [] {
    auto* p = new QThreadPool;
    p->setMaxThreadCount(1);
    p->setExpiryTimeout(-1);
    return p;
  }();
  return pool;
}

}  // namespace

LaterPictures::LaterPictures() = default;

LaterPictures::~LaterPictures() { wait(); }

QString LaterPictures::start(const CGrapher& grapher, std::function<QString(CGrapher&)> draw) {
  started_ = true;
  grapher_ = std::shared_ptr<CGrapher>(grapher.pictureCopy());
  // Nothing a document brings into the page can be it.
  mark_ = "velotra-picture-" + QUuid::createUuid().toByteArray(QUuid::Id128);
  // The text kept as the page's bytes, half the size of the string drawn.
  auto task = std::make_shared<std::packaged_task<QByteArray()>>(
      [copy = grapher_, draw = std::move(draw)]() { return draw(*copy).toLatin1(); });
  text_ = task->get_future();
  picturesThread()->start([task]() { (*task)(); });
  return QString::fromLatin1(mark_);
}

void LaterPictures::wait() {
  if (waited_ || !text_.valid()) return;
  waited_ = true;
  try {
    drawn_ = text_.get();
  } catch (...) {
    // Left empty: the page is not filled.
    drawn_.clear();
  }
}

CGrapher* LaterPictures::drawnGrapher() {
  wait();
  return grapher_.get();
}

bool LaterPictures::fillPage(QByteArray* page, qint64 maxBytes, QString* why) {
  wait();
  const int at = page->indexOf(mark_);
  if (drawn_.isEmpty() || at < 0 || page->indexOf(mark_, at + mark_.size()) >= 0) {
    *why = ViewText::tr("The report's spectrum picture could not be drawn.");
    return false;
  }
  if (qint64(page->size()) - mark_.size() + drawn_.size() > maxBytes) {
    *why = ViewText::tr("The report is too long to be written.");
    return false;
  }
  page->replace(at, mark_.size(), drawn_);
  return true;
}

}  // namespace reports
