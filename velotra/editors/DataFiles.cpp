/*
 * Adds or updates one detector or material record in an XML data file while keeping the other
 * records in it. The write functions go through writeMerged(), which reads the file, passes its
 * bytes to a merge function and replaces the file only if the merge succeeded. The merge functions
 * touch no file: they parse the bytes, find the record by its trimmed name, change or create it
 * and serialise the result. The path functions take a file's location from the settings, or else
 * the default one.
 */
#include "DataFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <functional>
#include <string>

#include "SavingFolders.h"
#include "VelotraFileIo.h"
#include "VelotraSettings.h"

namespace editors {

namespace {
QString dataFile(const QString& key, int kind) {
  VelotraSettings settings;
  // A blank setting counts as unset. A relative path is resolved against the current working
  // directory.
  const QString stored = settings.value(key).toString().trimmed();
  return stored.isEmpty() ? defaultDataFilePath(kind) : QFileInfo(stored).absoluteFilePath();
}
}  // namespace

QString detectorDatabasePath() {
  return dataFile(QStringLiteral("default_data_dirs/DetectorData"), kDetectorData);
}

QString materialsListPath() {
  return dataFile(QStringLiteral("default_data_dirs/MaterialsData"), kMaterialsData);
}

// serialise() writes this in front of the document, and openDom() removes the declaration it finds
// in an existing file.
const char* const kDataFileDeclaration = "<?xml version='1.0' encoding='utf-8'?>";

namespace {

// Far more than any list a laboratory keeps; a larger file is refused
// rather than read.
constexpr std::size_t kMaxDataFileBytes = 64u << 20;

QString tr(const char* text) { return QCoreApplication::translate("DataFiles", text); }

// The DOM of a data file, or false with the reason. Blank bytes give a new
// DOM with an empty TOVRIN root.
bool openDom(const QByteArray& existing, QDomDocument* dom, QDomElement* root, QString* error) {
  if (existing.trimmed().isEmpty()) {
    *root = dom->createElement(QStringLiteral("TOVRIN"));
    dom->appendChild(*root);
    return true;
  }
  QString message;
  int line = 0, column = 0;
  // Anything that does not parse is refused, so a damaged file is not overwritten with a nearly
  // empty one.
  if (!dom->setContent(existing, &message, &line, &column)) {
    if (error)
      *error = tr("The file is not readable XML (line %1, column %2: %3); it was left as it is.")
                   .arg(line)
                   .arg(column)
                   .arg(message);
    return false;
  }
  *root = dom->documentElement();
  if (root->tagName() != QLatin1String("TOVRIN")) {
    if (error) *error = tr("The file's root element is not TOVRIN; it was left as it is.");
    return false;
  }
  // Our own declaration is written in front; one kept from the file would
  // come out twice.
  for (QDomNode n = dom->firstChild(); !n.isNull();) {
    // The next sibling is fetched first, because a removed node no longer has one.
    const QDomNode next = n.nextSibling();
    if (n.isProcessingInstruction() && n.toProcessingInstruction().target() == QLatin1String("xml"))
      dom->removeChild(n);
    n = next;
  }
  return true;
}

QByteArray serialise(const QDomDocument& dom) {
  return QByteArray(kDataFileDeclaration) + '\n' + dom.toByteArray(4);
}

// The element's text becomes value; its text node moves to the end.
void setText(QDomDocument& dom, QDomElement element, const QString& value) {
  QDomNode first = element.firstChild();
  QDomText text;
  if (first.isText()) {
    text = first.toText();
    text.setData(value);
  } else {
    text = dom.createTextNode(value);
  }
  // Appending a node that is already a child moves it, so no second text node appears. If the
  // element begins with something other than text, a new text node is added after its children.
  element.appendChild(text);
}

// Where a field the record lacks goes.
enum class Place { Last, BeforeName, After };

// Updates the field where it stands; the place matters only when the field has to be created. This
// keeps the order of a hand-edited record.
void setField(QDomDocument& dom, QDomElement record, const QString& tag, const QString& value,
              Place place, const QString& after = QString()) {
  QDomElement field = record.firstChildElement(tag);
  if (field.isNull()) {
    field = dom.createElement(tag);
    switch (place) {
      case Place::Last: record.appendChild(field); break;
      case Place::BeforeName:
        // Without a NAME the field goes first.
        record.insertBefore(field, record.firstChildElement(QStringLiteral("NAME")));
        break;
      case Place::After:
        // Without the field it follows, at the end.
        record.insertAfter(field, record.firstChildElement(after));
        break;
    }
  }
  setText(dom, field, value);
}

// The first coordinate loses its fraction and the second is written with six decimals: (661.7,
// 1.5) becomes "661 1.500000E+00".
QString pointText(const QPointF& p) {
  return QStringLiteral("%1 %2").arg(static_cast<int>(p.x())).arg(QString::number(p.y(), 'E', 6));
}

// Reads, merges and replaces, in that order. If reading or merging fails, the function returns
// before replaceFile() and the file keeps its content. A file that does not exist reaches merge as
// empty bytes, from which openDom() starts a new document.
bool writeMerged(const QString& path,
                 const std::function<bool(const QByteArray&, QByteArray*, QString*)>& merge,
                 QString* error) {
  const QFileInfo info(path);
  QByteArray existing;
  if (info.exists()) {
    std::string bytes, why;
    if (!velotra::readRegularFile(QFile::encodeName(path).toStdString(), kMaxDataFileBytes, &bytes,
                                  &why)) {
      if (error) *error = QString::fromStdString(why);
      return false;
    }
    existing = QByteArray::fromStdString(bytes);
  } else {
    // The first save may come before the folder exists.
    QDir().mkpath(info.absolutePath());
  }
  QByteArray merged;
  if (!merge(existing, &merged, error)) return false;
  std::string why;
  if (!velotra::replaceFile(QFile::encodeName(path).toStdString(), merged.constData(),
                            static_cast<std::size_t>(merged.size()), &why)) {
    if (error) *error = QString::fromStdString(why);
    return false;
  }
  return true;
}

}  // namespace

bool mergeDetectorRecord(const QByteArray& existing, const DetectorRecord& r, QByteArray* out,
                         QString* error) {
  QDomDocument dom;
  QDomElement root;
  if (!openDom(existing, &dom, &root, error)) return false;

  // Every DETECTOR is looked at, whatever stands between them, and the names
  // are compared trimmed: a hand-edited name with blanks is the same record.
  const QString name = r.name.trimmed();
  QDomElement record;
  for (QDomElement e = root.firstChildElement(QStringLiteral("DETECTOR")); !e.isNull();
       e = e.nextSiblingElement(QStringLiteral("DETECTOR"))) {
    if (e.firstChildElement(QStringLiteral("NAME")).text().trimmed() == name) {
      record = e;
      break;
    }
  }
  const bool created = record.isNull();
  // A new record is filled while still detached and joins the root only at the end.
  if (created) record = dom.createElement(QStringLiteral("DETECTOR"));

  // For a new record the calls build the order step by step: TYPE goes in first, NAME after it,
  // and each following field is placed behind the one just written. Changing the order of the
  // calls would change the order in the file.
  setField(dom, record, QStringLiteral("TYPE"), QString::number(r.type), Place::BeforeName);
  // The name is stored as given, so a record found by its trimmed name takes over the new
  // spelling.
  setField(dom, record, QStringLiteral("NAME"), r.name, Place::Last);
  setField(dom, record, QStringLiteral("CRYSTALNAME"), r.crystal, Place::After,
           QStringLiteral("NAME"));
  setField(dom, record, QStringLiteral("MODEL"), r.model, Place::After,
           QStringLiteral("CRYSTALNAME"));
  setField(dom, record, QStringLiteral("SN"), r.serial, Place::After, QStringLiteral("MODEL"));
  setField(dom, record, QStringLiteral("MANUFACTURER"), r.manufacturer, Place::After,
           QStringLiteral("SN"));
  setField(dom, record, QStringLiteral("COMMENTS"), r.comments, Place::After,
           QStringLiteral("MANUFACTURER"));
  setField(dom, record, QStringLiteral("BIAS_VOLTAGE"), QString::number(r.biasVoltage, 'g', 6),
           Place::After, QStringLiteral("COMMENTS"));
  // An empty cryostat model leaves a stored one as it is; the other fields are overwritten even
  // with empty text.
  if (!r.cryostatModel.isEmpty())
    setField(dom, record, QStringLiteral("CRYOSTATMODEL"), r.cryostatModel, Place::After,
             QStringLiteral("BIAS_VOLTAGE"));
  setField(dom, record, QStringLiteral("DATE"), r.date.toString(Qt::ISODate), Place::Last);
  setField(dom, record, QStringLiteral("REFDOC"), r.referenceDocument, Place::After,
           QStringLiteral("DATE"));

  // The points are replaced as a whole, also copies nested anywhere below.
  const QDomNodeList old = record.elementsByTagName(QStringLiteral("RES_POINTS"));
  // The node list is live and changes as nodes are removed, so its entries are copied first. Going
  // backwards removes a nested copy before the element that contains it.
  std::vector<QDomNode> stale;
  for (int i = 0; i < old.size(); ++i) stale.push_back(old.at(i));
  for (auto it = stale.rbegin(); it != stale.rend(); ++it) it->parentNode().removeChild(*it);
  QDomElement points = dom.createElement(QStringLiteral("RES_POINTS"));
  for (const QPointF& p : r.resolutionPoints) {
    QDomElement point = dom.createElement(QStringLiteral("RES_POINT"));
    point.appendChild(dom.createTextNode(pointText(p)));
    points.appendChild(point);
  }
  record.appendChild(points);

  if (created) root.appendChild(record);
  *out = serialise(dom);
  return true;
}

// An existing material keeps its NAME attribute as written and only its COMPOSITION changes; a new
// one takes the name untrimmed.
bool mergeMaterialRecord(const QByteArray& existing, const QString& name,
                         const QString& composition, QByteArray* out, QString* error) {
  QDomDocument dom;
  QDomElement root;
  if (!openDom(existing, &dom, &root, error)) return false;

  // Trimmed on both sides, as the document library looks a material up.
  const QString key = name.trimmed();
  QDomElement record;
  for (QDomElement e = root.firstChildElement(QStringLiteral("MATERIAL")); !e.isNull();
       e = e.nextSiblingElement(QStringLiteral("MATERIAL"))) {
    if (e.attribute(QStringLiteral("NAME")).trimmed() == key) {
      record = e;
      break;
    }
  }
  const bool created = record.isNull();
  if (created) {
    record = dom.createElement(QStringLiteral("MATERIAL"));
    record.setAttribute(QStringLiteral("NAME"), name);
  }
  QDomElement text = record.firstChildElement(QStringLiteral("COMPOSITION"));
  const bool newText = text.isNull();
  if (newText) text = dom.createElement(QStringLiteral("COMPOSITION"));
  // An empty composition leaves the stored text alone. A new material still gets its COMPOSITION
  // element, just without text.
  if (!composition.isEmpty()) {
    QString flat = composition;
    // Line ends are unified first, so that "A\r\nB" becomes "A + B"; replacing \r and \n
    // separately would put two plus signs between the parts.
    flat.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    flat.replace(QLatin1Char('\r'), QStringLiteral(" + "))
        .replace(QLatin1Char('\n'), QStringLiteral(" + "));
    setText(dom, text, flat);
  }
  if (newText) record.appendChild(text);
  if (created) root.appendChild(record);
  *out = serialise(dom);
  return true;
}

bool writeDetectorRecord(const QString& path, const DetectorRecord& record, QString* error) {
  return writeMerged(
      path,
      [&](const QByteArray& in, QByteArray* out, QString* e) {
        return mergeDetectorRecord(in, record, out, e);
      },
      error);
}

bool writeMaterialRecord(const QString& path, const QString& name, const QString& composition,
                         QString* error) {
  return writeMerged(
      path,
      [&](const QByteArray& in, QByteArray* out, QString* e) {
        return mergeMaterialRecord(in, name, composition, out, e);
      },
      error);
}

}  // namespace editors
