// GXML section RADLINES: a radiation list kept as library keys plus the
// values the user may change; everything else comes from the nuclear library.
#include <atomic>
#include <mutex>

#include "gxml_io.h"
#include "gxml_kept_lists.h"

using namespace gxml;

namespace {

// Lists read while reads are kept: the texts of a RADLINES section and the
// nuclear library they were looked up in, with the lines they gave.
struct KeptList {
  std::string texts;
  void* library = nullptr;
  std::vector<cLibRadiation> lines;
};
constexpr std::size_t kKeptLists = 8;
std::atomic<int> g_keepReads{0};
std::mutex g_keptMutex;
std::vector<KeptList> g_kept;

// Everything of the section the lines follow from, each text with its size
// so that no two sections give the same key.
std::string listTexts(XmlNode *node) {
  std::string out;
  for (const char *name :
       {"RADKEYS", "RADLABELS", "RADANALYTICAL", "CORR_SELFABS", "CORR_TCS"}) {
    const XmlNode *n = node->first_node(name);
    if (!n) {
      out += "-;";
      continue;
    }
    out += std::to_string(n->value_size()) + ':';
    out.append(n->value(), n->value_size());
    out += ';';
  }
  return out;
}

// Split at every occurrence of the separator, empty parts kept.
std::vector<QString> splitKeep(const QString &text, const QString &sep) {
  std::vector<QString> out;
  for (const QString &s : text.split(sep, Qt::KeepEmptyParts))
    out.push_back(s);
  return out;
}

std::vector<QString> childParts(XmlNode *parent, const char *name,
                                const QString &sep, bool *present) {
  QString v;
  XmlNode *n = xmlGetSubNodeValue(parent, name, &v);
  if (present)
    *present = n != nullptr;
  if (!n)
    return {};
  return splitKeep(v, sep);
}

int toInt(const QString &s) {
  int v = 0;
  Scan(s.toStdString()).i(v);
  return v;
}

double toReal(const QString &s) {
  double v = 0.0;
  Scan(s.toStdString()).d(v);
  return v;
}

} // namespace

void GxmlIo::parseRadLines(Ctx &c, XmlNode *node,
                           std::vector<cLibRadiation> &target) {
  if (!c.doc.m_nukeLib)
    return;
  // Filling a line from the nuclear library is most of a read: a batch reads
  // the same list into every spectrum's empty one.
  std::string texts;
  if (target.empty() && g_keepReads.load() > 0) {
    texts = listTexts(node);
    const std::lock_guard<std::mutex> lock(g_keptMutex);
    for (const KeptList &k : g_kept)
      if (k.library == c.doc.m_nukeLib && k.texts == texts) {
        target = k.lines;
        return;
      }
  }
  parseRadLinesAnew(c, node, target);
  if (!texts.empty()) {
    const std::lock_guard<std::mutex> lock(g_keptMutex);
    if (g_kept.size() >= kKeptLists)
      g_kept.erase(g_kept.begin());
    g_kept.push_back({std::move(texts), c.doc.m_nukeLib, target});
  }
}

void GxmlIo::parseRadLinesAnew(Ctx &c, XmlNode *node,
                               std::vector<cLibRadiation> &target) {
  bool haveKeys = false, haveLabels = false;
  const QString space = QStringLiteral(" ");
  const auto keys = childParts(node, "RADKEYS", space, &haveKeys);
  const auto labels =
      childParts(node, "RADLABELS", QStringLiteral("__"), &haveLabels);
  if (!haveKeys || !haveLabels)
    return;
  const auto analytical = childParts(node, "RADANALYTICAL", space, nullptr);
  const auto selfAbs = childParts(node, "CORR_SELFABS", space, nullptr);
  const auto tcs = childParts(node, "CORR_TCS", space, nullptr);
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const int key = toInt(keys[i]);
    if (key <= 0)
      continue;
    bool known = false;
    for (const cLibRadiation &r : target) {
      int k = 0;
      if (r.bGetKey(&k) && k == key) {
        known = true;
        break;
      }
    }
    if (known)
      continue;
    cLibRadiation line;
    if (!line.updateFromTessik(c.doc.m_nukeLib, key))
      continue;
    if (i < analytical.size())
      line.bSetIsAnalytical(toInt(analytical[i]) > 0);
    if (i < selfAbs.size() && i < tcs.size())
      line.bSetCorrFactors(toReal(selfAbs[i]), toReal(tcs[i]));
    if (i < labels.size())
      line.bSetLabel(labels[i]);
    target.push_back(line);
  }
}

KeptRadiationLists::KeptRadiationLists() { g_keepReads.fetch_add(1); }

KeptRadiationLists::~KeptRadiationLists() {
  if (g_keepReads.fetch_sub(1) == 1) {
    const std::lock_guard<std::mutex> lock(g_keptMutex);
    g_kept.clear();
  }
}

void GxmlIo::readRadLines(Ctx &c) {
  XmlNode *node = child(c.root, "RADLINES");
  if (c.mask & GXML_RADLINES) {
    if (!node)
      return;
    QString id;
    if (xmlGetAttributeValue(node, "ID", &id))
      c.doc.m_nucLibId = id.trimmed();
    parseRadLines(c, node, c.doc.m_nucLib);
  } else if (c.mask & GXML_RADLINES_BACKUP) {
    if (!node)
      return;
    parseRadLines(c, node, c.doc.m_backupLib);
    c.doc.m_backupLibFileName = c.file;
  } else if (c.mask & GXML_RADLINES_EXTERNAL) {
    if (node)
      parseRadLines(c, node, c.doc.m_mdaExternalLib);
  }
}

void GxmlIo::writeRadLines(Ctx &c) {
  if (c.doc.m_nucLib.empty())
    return;
  XmlNode *node = xmlAddSubNode(c.xml, c.root, "RADLINES");
  node->remove_all_attributes();
  if (!c.doc.m_nucLibId.isEmpty())
    xmlAddAttribute(c.xml, node, "ID", c.doc.m_nucLibId);
  // Each list written in place, its room taken once: the library has some
  // hundreds of lines, each formatted into four lists and a label.
  const std::size_t lines = c.doc.m_nucLib.size();
  std::string keys, flags, selfAbs, tcs;
  keys.reserve(lines * 12);
  flags.reserve(lines * 2);
  selfAbs.reserve(lines * 14);
  tcs.reserve(lines * 14);
  QString labels;
  labels.reserve(int(lines) * 24);
  for (const cLibRadiation &r : c.doc.m_nucLib) {
    int key = 0;
    bool analytical = false;
    double sa = 1.0, tc = 1.0;
    r.bGetKey(&key);
    r.bGetIsAnalytical(&analytical);
    r.bGetCorrFactors(&sa, &tc);
    keys += fD(key);
    keys += ' ';
    flags.append(analytical ? "1 " : "0 ", 2);
    selfAbs += fG(sa);
    selfAbs += ' ';
    tcs += fG(tc);
    tcs += ' ';
    if (r.label.isEmpty())
      labels += QLatin1Char(' ');
    else
      labels += r.label;
    labels += QLatin1String("__");
  }
  keys.pop_back();
  flags.pop_back();
  selfAbs.pop_back();
  tcs.pop_back();
  labels.chop(2);
  xmlAddSubNode(c.xml, node, "RADKEYS", keys);
  xmlAddSubNode(c.xml, node, "RADANALYTICAL", flags);
  xmlAddSubNode(c.xml, node, "CORR_SELFABS", selfAbs);
  xmlAddSubNode(c.xml, node, "CORR_TCS", tcs);
  xmlAddSubNode(c.xml, node, "RADLABELS", labels);
}
