// GXML sections DATETIME, EXPSETUP, SPECTRUM and BACKGROUND.
#include <cmath>

#include "SpectrumFiles.h"
#include "gxml_io.h"

using namespace gxml;

namespace {

// A time as "%lf" where that reads back as the same time, else with every
// digit: a document opened again holds the times its report gave.
std::string timeText(double v) {
  // Six decimals are enough for 1.5, which becomes "1.500000" and reads back equal. 0.1234567
  // becomes "0.123457", which reads back as another value, so f17E writes it instead.
  const std::string t = fLf(v);
  double back = 0.0;
  return toDouble(t.c_str(), &back) && back == v ? t : f17E(v);
}

}  // namespace

// A missing section, or a text that neither format can read, leaves the document's time as it was.
void GxmlIo::readDateTime(Ctx &c) {
  XmlNode *n = child(c.root, "DATETIME");
  if (!n)
    return;
  const QString t = text(n).trimmed();
  QDateTime dt = QDateTime::fromString(t, Qt::ISODate);
  if (!dt.isValid()) {
    dt = QDateTime::fromString(t, QStringLiteral("MM/dd/yy HH:mm:ss"));
    if (!dt.isValid())
      return;
    // Qt puts a two-digit year in the 1900s, so "03/05/21" comes out as 1921 and is moved to 2021.
    // ISO dates carry the full year and skip this step.
    dt = dt.addYears(100);
  }
  c.doc.hdSetDocFileDateTime(dt);
}

// The document's own time is set too, so that it agrees with the file. The ISO text holds whole
// seconds only.
void GxmlIo::writeDateTime(Ctx &c, const QDateTime &now) {
  c.doc.hdSetDocFileDateTime(now);
  xmlAddSubNode(c.xml, c.root, "DATETIME", now.toString(Qt::ISODate));
}

void GxmlIo::readExpSetup(Ctx &c) {
  XmlNode *s = child(c.root, "EXPSETUP");
  if (!s)
    return;
  QString id, name, comments, dist;
  double d = 0.0;
  if (xmlGetSubNodeValue(s, "ID", &id))
    id = id.trimmed();
  if (xmlGetSubNodeValue(s, "NAME", &name))
    name = name.trimmed();
  if (xmlGetSubNodeValue(s, "COMMENTS", &comments))
    comments = comments.trimmed();
  if (XmlNode *n = child(s, "SAM2DET"))
    Scan(raw(n)).d(d);
  // All four values go in together: a child missing from the section is passed as an empty text or
  // 0, not skipped.
  c.doc.hdDocSetExpSetup(id, name, comments, d);
}

void GxmlIo::writeExpSetup(Ctx &c) {
  QString id, name, comments;
  double d = 0.0;
  c.doc.hdDocGetExpSetup(&id, &name, &comments, &d);
  XmlNode *s = xmlAddSubNode(c.xml, c.root, "EXPSETUP");
  xmlAddSubNode(c.xml, s, "ID", id);
  xmlAddSubNode(c.xml, s, "NAME", name);
  xmlAddSubNode(c.xml, s, "COMMENTS", comments);
  // fE keeps seven significant digits: 12.3456789 is written as 1.234568E+01.
  xmlAddSubNode(c.xml, s, "SAM2DET", fE(d));
}

// The times and counts of a document read as an input must be what the
// spectrum files' readers accept: a damaged time or count read as 0 would
// pass for a spectrum without times or an empty channel.
bool GxmlIo::checkSpectrum(Ctx &c, QString *why) {
  XmlNode *s = child(c.root, "SPECTRUM");
  if (!s)
    return true;
  harlin::TimeField t[2];
  t[0].field = "SPECTRUM/ELT";
  t[1].field = "SPECTRUM/ERT";
  const char *names[2] = {"ELT", "ERT"};
  for (int i = 0; i < 2; ++i) {
    XmlNode *n = child(s, names[i]);
    if (!n)
      continue;
    // The field points into the XML tree's own text, so the tree must stay unchanged until
    // checkTimes has run.
    t[i].first = n->value();
    t[i].last = n->value() + n->value_size();
    if (!harlin::parseDouble(t[i].first, t[i].last, &t[i].seconds)) {
      *why = QStringLiteral("%1 \"%2\" %3")
                 .arg(QLatin1String(t[i].field), text(n).trimmed().left(40),
                      harlin::whyNoNumber(t[i].first, t[i].last));
      return false;
    }
  }
  // A document written with "%lf" keeps a millionth of a second; a real
  // time of 0 is one the document never had (a file that gave only the
  // live time).
  if (t[1].seconds == 0.0 && t[0].seconds != 0.0)
    t[1].first = t[1].last = nullptr;
  // The rounding of "%lf" is passed as a share of the real time: 1e-6 s in 200 s gives 5e-9. A
  // real time of 0 gets 0, which avoids the division.
  const harlin::ParseResult r = harlin::checkTimes(
      "GXML", t[0], t[1], t[1].seconds > 0 ? 1e-6 / t[1].seconds : 0.0, true);
  if (r.code != 0) {
    *why = r.message.mid(6);
    return false;
  }
  // What the times, counts and the measurement's dates mean together, as
  // every spectrum file's reader judges them.
  harlin::SpectrumFacts facts;
  facts.fields = {"SPECTRUM/ELT", "SPECTRUM/ERT", "MEASUREMENT/START", "MEASUREMENT/STOP"};
  facts.live = t[0].seconds;
  facts.real = t[1].seconds;
  // The dates take part only when the caller also reads the measurement. A missing START or STOP
  // gives an empty text and so an invalid QDateTime.
  if (XmlNode* m = (c.mask & GXML_MEASUREMENT) ? child(c.root, "MEASUREMENT") : nullptr) {
    facts.start = QDateTime::fromString(text(child(m, "START")).trimmed(), Qt::ISODate);
    facts.stop = QDateTime::fromString(text(child(m, "STOP")).trimmed(), Qt::ISODate);
  }
  // Captures facts by reference, because it runs either early, without counts, or at the end, once
  // their sum has been filled in. It writes the reason only on failure.
  const auto judged = [&facts, why]() {
    const harlin::ParseResult m = harlin::checkSpectrumMeaning("GXML", facts);
    if (m.code != 0) *why = m.message.mid(6);
    return m.code == 0;
  };
  XmlNode *n = child(s, "DATA");
  // A reference spectrum gives only its times, so its coefficients and counts are not examined.
  // countsChecked is not set on this way out.
  if (!n || c.ref) return judged();
  const auto space = [](char ch) { return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r'; };
  // The energies the counts are analysed at: a damaged coefficient taken as
  // it stands would give every peak an energy of nan or none at all.
  if (XmlNode* k = child(child(child(c.root, "CALIBRATION"), "ENERGY"), "COEFFICIENTS")) {
    const char *p = k->value(), *const e = p + k->value_size();
    for (int number = 1;; ++number) {
      while (p < e && space(*p)) ++p;
      const char* b = p;
      while (p < e && !space(*p)) ++p;
      if (p == b) break;
      double v = 0;
      // isnormal is false for 0 as well as for nan, infinity and subnormal numbers. Zero is let
      // through separately, since a coefficient may well be 0, while 1e-310 is refused.
      if (!harlin::parseDouble(b, p, &v) || (v != 0 && !std::isnormal(v))) {
        *why = QStringLiteral(
                   "CALIBRATION/ENERGY/COEFFICIENTS, number %1: "
                   "\"%2\" is not a finite number an energy can "
                   "be computed with")
                   .arg(number)
                   .arg(QString::fromUtf8(b, static_cast<int>(p - b)).left(40));
        return false;
      }
    }
  }
  c.counts.clear();
  // Each count takes at least one digit and, but for the last, a separator: "5 6 7" has 5 bytes
  // and room for 5 / 2 + 1 = 3 counts. The cap keeps a long text from reserving more than a
  // spectrum can have.
  c.counts.reserve(std::min<std::size_t>(n->value_size() / 2 + 1,
                                         CGammaDoc::kChannels));
  const char *p = n->value(), *const e = p + n->value_size();
  while (p < e) {
    while (p < e && space(*p))
      ++p;
    const char *b = p;
    while (p < e && !space(*p))
      ++p;
    if (p == b)
      break;
    uint32_t v = 0;
    // The whole run between white space must be a count. The channel in the message is the number
    // of counts already stored, so it starts at 0.
    if (!toUInt32(b, p, &v)) {
      *why = QStringLiteral("SPECTRUM/DATA: \"%1\" (channel %2) is not a "
                            "count from 0 to 4294967295")
                 .arg(QString::fromUtf8(b, static_cast<int>(p - b)).left(20))
                 .arg(c.counts.size());
      return false;
    }
    // Tested before storing, so exactly kChannels counts pass and the next one is refused.
    if (c.counts.size() >= static_cast<std::size_t>(CGammaDoc::kChannels)) {
      *why = QStringLiteral("SPECTRUM/DATA: more than %1 channels")
                 .arg(CGammaDoc::kChannels);
      return false;
    }
    c.counts.push_back(v);
  }
  // The writer's last channel lies within the counts it writes: counts that
  // end before it were cut off, and read as they are would pass for a
  // shorter spectrum.
  int last = 0;
  // With 4096 counts a last channel of 4096 still passes and 4097 is refused. A missing or
  // unreadable CHNNLEND, or an empty DATA, skips the comparison.
  if (XmlNode* end = child(s, "CHNNLEND"))
    if (Scan(raw(end)).i(last).ok() && !c.counts.empty() &&
        static_cast<std::size_t>(last) > c.counts.size()) {
      *why = QStringLiteral(
                 "SPECTRUM/DATA holds %1 counts, fewer than the "
                 "channels up to SPECTRUM/CHNNLEND %2")
                 .arg(c.counts.size())
                 .arg(last);
      return false;
    }
  facts.counts = 0;
  for (uint32_t v : c.counts) facts.counts += v;
  if (!judged()) return false;
  // Set only after every test has passed, since a refusal can leave part of the list in c.counts.
  // readSpectrum stores the counts only when it finds this flag.
  c.countsChecked = true;
  return true;
}

// Needs checkSpectrum to have run on the same context, because the counts come from there and DATA
// is not parsed again. Scan leaves its target alone when it finds no number, so the starting
// values here are also the fallbacks.
void GxmlIo::readSpectrum(Ctx &c) {
  XmlNode *s = child(c.root, "SPECTRUM");
  if (!s)
    return;
  CGammaDoc &d = c.doc;
  double live = 0.0, real = 0.0;
  if (XmlNode *n = child(s, "ELT"))
    Scan(raw(n)).d(live);
  if (XmlNode *n = child(s, "ERT"))
    Scan(raw(n)).d(real);
  // A reference fills only these two fields and returns before anything of the document's own
  // spectrum is touched.
  if (c.ref) {
    d.m_refLiveTime = live;
    d.m_refSpare = real;
    return;
  }
  d.hdSetElapsedTimes(live, real);
  int first = 0, last = 0;
  if (XmlNode *n = child(s, "CHNNLSTART"))
    Scan(raw(n)).i(first);
  if (XmlNode *n = child(s, "CHNNLEND"))
    Scan(raw(n)).i(last);
  // The writer puts 0 and 0 when the document has no channel range; this test keeps such a pair
  // from being set as one.
  if (last > first)
    d.hdSetMinMaxChannels(first, last);
  if (XmlNode *n = child(s, "CPS-TOTAL")) {
    double v = 0.0;
    Scan(raw(n)).d(v);
    d.m_totalRate = v;
  }
  if (XmlNode *n = child(s, "CPS-WR")) {
    double v = 0.0;
    Scan(raw(n)).d(v);
    d.m_regionRate = v;
  }
  // -1 stands for a missing element, 0 for one that is present but holds no number. writeSpectrum
  // writes the -1 out, and it reads back as -1.
  int icr = -1, resets = -1;
  if (XmlNode *n = child(s, "MCA-ICR")) {
    icr = 0;
    Scan(raw(n)).i(icr);
  }
  if (XmlNode *n = child(s, "MCA-Resets")) {
    resets = 0;
    Scan(raw(n)).i(resets);
  }
  d.m_inputCountRate = icr;
  d.m_resets = resets;
  // The counts were checked with the times, before the file was read.
  if (c.countsChecked && !c.counts.empty())
    d.hdSetDocSpectrum(c.counts.data(), static_cast<int>(c.counts.size()));
}

void GxmlIo::writeSpectrum(Ctx &c) {
  CGammaDoc &d = c.doc;
  XmlNode *s = xmlAddSubNode(c.xml, c.root, "SPECTRUM");
  double live = 0.0, real = 0.0;
  d.hdGetElapsedTimes(&live, &real);
  int first = 0, last = 0;
  if (d.hdGetMinMaxChannels(&first, &last) != 0)
    first = last = 0;
  double total = 0.0, region = 0.0;
  d.hdGetSpectrumCPS(&total, &region);
  xmlAddSubNode(c.xml, s, "ELT", timeText(live));
  xmlAddSubNode(c.xml, s, "ERT", timeText(real));
  xmlAddSubNode(c.xml, s, "CHNNLSTART", fD(first));
  xmlAddSubNode(c.xml, s, "CHNNLEND", fD(last));
  // With 17 decimals the rates read back as exactly the same doubles.
  xmlAddSubNode(c.xml, s, "CPS-TOTAL", f17E(total));
  xmlAddSubNode(c.xml, s, "CPS-WR", f17E(region));
  xmlAddSubNode(c.xml, s, "MCA-ICR", fD(d.m_inputCountRate));
  xmlAddSubNode(c.xml, s, "MCA-Resets", fD(d.m_resets));
  std::vector<uint32_t> counts;
  d.hdGetDocSpectrum(&counts);
  // Without counts no DATA element is added, and checkSpectrum then judges the times and dates
  // alone.
  if (!counts.empty()) {
    xmlAddSubNodeCounts(c.xml, s, "DATA", counts.data(), counts.size());
  }
}

void GxmlIo::readBackground(Ctx &c) {
  XmlNode *s = child(c.root, "BACKGROUND");
  if (!s)
    return;
  CGammaDoc &d = c.doc;
  // Both helpers give 0 for an element without a number, so an empty TYPE sets type 0, while a
  // missing one leaves the document's setting.
  auto intOf = [](XmlNode *n) {
    int v = 0;
    Scan(raw(n)).i(v);
    return v;
  };
  auto realOf = [](XmlNode *n) {
    double v = 0.0;
    Scan(raw(n)).d(v);
    return v;
  };
  if (XmlNode *n = child(s, "TYPE"))
    d.hdSetDocBackType(intOf(n));
  if (XmlNode *n = child(s, "METHOD-SPECTRUM"))
    d.m_model.setBackCalcMethod(intOf(n));
  if (XmlNode *n = child(s, "METHOD-SINGLET"))
    d.hdSetDocBackMethodSinglets(intOf(n));
  if (XmlNode *n = child(s, "METHOD-MULTIPLET"))
    d.hdSetDocBackMethodMultiplet(intOf(n));
  if (XmlNode *n = child(s, "AVECHAN")) {
    // Zero, negative and unreadable numbers are ignored, and the document keeps the number of
    // channels it had.
    const int v = intOf(n);
    if (v > 0)
      d.hdSetDocBackNoAveChannels(v);
  }
  if (XmlNode *n = child(s, "ELT"))
    d.m_model.SetBackLivetime(realOf(n));
  if (XmlNode *n = child(s, "ERT"))
    d.m_model.SetBackRealtime(realOf(n));
}

void GxmlIo::writeBackground(Ctx &c) {
  CGammaDoc &d = c.doc;
  XmlNode *s = xmlAddSubNode(c.xml, c.root, "BACKGROUND");
  // Everything starts at 0, so a getter that leaves its output alone has 0 written.
  int type = 0, single = 0, multi = 0, ave = 0;
  double live = 0.0, real = 0.0;
  d.hdGetDocBackType(&type);
  d.hdGetDocBackMethodSinglets(&single);
  d.hdGetDocBackMethodMultiplet(&multi);
  d.hdGetDocBackNoAveChannels(&ave);
  d.m_model.GetBackLivetime(&live);
  d.m_model.GetBackRealtime(&real);
  xmlAddSubNode(c.xml, s, "TYPE", fD(type));
  xmlAddSubNode(c.xml, s, "METHOD-SPECTRUM", fD(d.m_model.getBackCalcMethod()));
  xmlAddSubNode(c.xml, s, "METHOD-SINGLET", fD(single));
  xmlAddSubNode(c.xml, s, "METHOD-MULTIPLET", fD(multi));
  xmlAddSubNode(c.xml, s, "AVECHAN", fD(ave));
  // Always six decimals here, without the fallback timeText has for the spectrum's times:
  // 0.1234567 is stored as 0.123457.
  xmlAddSubNode(c.xml, s, "ELT", fLf(live));
  xmlAddSubNode(c.xml, s, "ERT", fLf(real));
}
