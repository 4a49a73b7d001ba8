// What a sample or a detector crystal is made of: a composition text of
// compounds with mass percentages, broken down into element mass fractions.
#pragma once

#include <QString>
#include <QStringList>
#include <string>
#include <vector>

#include "CGeometry.h"

struct stElement {
  int atomicNumber = 0;
  double massFraction = 0.0;
  double atomCount = 0.0;
};

struct stCompound {
  QStringList lines;
  std::vector<stElement> elements;
};

class CMaterial {
 public:
  // Arrays passed to decodeFormula hold at least this many entries.
  static constexpr int kElementSlots = 106;

  CMaterial() = default;
  CMaterial(const CMaterial&) = default;
  CMaterial& operator=(const CMaterial&) = default;
  ~CMaterial() = default;

  bool setName(const QString& name);
  QString getName() const { return name_; }

  bool setComposition(const QString& text) { return calculateComposition(text); }
  bool calculateComposition(const QString& text);
  QString getComposition() const { return composition_; }
  const stCompound& getCompound() const { return compound_; }

  static bool decodeFormula(const QString& formula, double fraction, double* massFractions, double* atomCounts);
  static bool parseElementalComposition(const std::string& text);

  void setDensity(double density);
  double getDensity() const { return density_; }
  bool isDensitySet() const { return densitySet_; }

  bool setComment(const QString& comment);
  QString getComment() const { return comment_; }

  void setGeometry(const CGeometry& geometry) { geometry_ = geometry; }
  void setGeometryShape(Shape* shape) { geometry_.setShape(shape); }
  Shape* getGeometry() const { return geometry_.getShape(); }
  const CGeometry& geometry() const { return geometry_; }

 private:
  QString name_;
  QString composition_;
  bool densitySet_ = false;
  double density_ = 0.0;
  CGeometry geometry_;
  stCompound compound_;
  QString comment_;
};
