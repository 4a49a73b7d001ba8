// The spectrum pictures of a report page drawn on a thread of their own
// while the page's maker goes on: a batch analyses its next file while the
// last one's picture is drawn and packed. The page holds a mark where a
// picture's text goes, and fillPage puts the text in its place.
#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <future>
#include <memory>

class CGrapher;

namespace reports {

class LaterPictures {
 public:
  LaterPictures();
  // Waits for a picture still being drawn.
  ~LaterPictures();
  LaterPictures(const LaterPictures&) = delete;
  LaterPictures& operator=(const LaterPictures&) = delete;

  // True while no picture was left for later.
  bool none() const { return !started_; }
  // Leaves draw(copy) for later, on the pictures' thread, copy being a
  // copy of grapher kept from here on; returns the mark the page holds in
  // the picture's place. Only one picture of a page is left for later.
  QString start(const CGrapher& grapher, std::function<QString(CGrapher&)> draw);
  // The copy the later picture is drawn of, once it is drawn: a page's
  // further pictures are drawn of it, as they would have been of the
  // grapher after the first. Null when none was left for later, or after
  // pageMade().
  CGrapher* drawnGrapher();
  // The page is made and draws no more pictures: the copy goes as soon as
  // its picture is drawn, and a page waiting for its outputs holds only the
  // picture's text.
  void pageMade() { grapher_.reset(); }
  // Puts the picture's text in place of its mark, once it is drawn. False,
  // the page as it was and *why set, when the mark is not in it once, or
  // the page would be longer than maxBytes.
  bool fillPage(QByteArray* page, qint64 maxBytes, QString* why);

 private:
  std::shared_ptr<CGrapher> grapher_;
  QByteArray mark_;
  std::future<QByteArray> text_;
  QByteArray drawn_;  // Latin-1, as the page holds it
  bool started_ = false;
  bool waited_ = false;
  void wait();
};

}  // namespace reports
