// A page that holds result sections: the program's HTML head and style
// sheet with the page's character set, the sections as its body. Pages are
// written as UTF-8, so units such as "μCi/cm³" keep their characters.
#pragma once

#include <QByteArray>
#include <QString>

namespace reports {

QString reportPage(const QString& body, bool grayscale, const QString& fontFamily, int fontSize);
QByteArray reportPageUtf8(const QString& body, bool grayscale, const QString& fontFamily,
                          int fontSize);

}  // namespace reports
