/*
 * Checks NRvector and NRmatrix as owning containers: sizes that hold nothing, checked indexing,
 * independent copies, and when assignment keeps its storage. An index out of range throws an int,
 * -999, which the fit routines also let through to their callers.
 */
#include <gtest/gtest.h>

#include <utility>

#include "nrutil.h"

namespace {

TEST(NRvector, EmptyAndNegativeSizesHoldNothing) {
  for (int n : {0, -3}) {
    NRvector<double> v(n);
    EXPECT_EQ(v.data(), nullptr);
    NRvector<double> copy(v);
    EXPECT_EQ(copy.data(), nullptr);
    NRvector<double> target(4, 1.0);
    target = v;
    EXPECT_EQ(target.data(), nullptr);
    EXPECT_THROW(v[0], int);
  }
}

TEST(NRvector, CheckedIndexThrowsMinus999) {
  NRvector<double> v(3, 2.5);
  EXPECT_EQ(v[2], 2.5);
  try {
    (void)v[3];
    FAIL() << "no throw";
  } catch (int e) {
    EXPECT_EQ(e, -999);
  }
  EXPECT_THROW(v[-1], int);
  NRvector<bool> mask(2, true);
  EXPECT_TRUE(mask[1]);
  EXPECT_THROW(mask[2], int);
}

TEST(NRvector, CopiesAreIndependent) {
  NRvector<double> a(3, 1.0);
  NRvector<double> b(a);
  b[0] = 5.0;
  EXPECT_EQ(a[0], 1.0);
  NRvector<double> c(10, 0.0);
  c = a;
  EXPECT_EQ(c.size(), 3);
  NRvector<double>& same = c;
  c = same;  // self-assignment keeps the contents
  EXPECT_EQ(c[2], 1.0);
  NRvector<double> moved(std::move(b));
  EXPECT_EQ(moved[0], 5.0);
  // The source of a move must end up empty, not merely unspecified.
  EXPECT_EQ(b.size(), 0);
  EXPECT_EQ(b.data(), nullptr);
}

TEST(NRmatrix, AssignmentReallocatesOnlyOnShapeChange) {
  NRmatrix<double> small(3, 3, 1.0);
  NRmatrix<double> big(10, 10, 0.0);
  big = small;
  EXPECT_EQ(big.nrows(), 3);
  EXPECT_EQ(big.ncols(), 3);
  EXPECT_EQ(big[2][2], 1.0);

  NRmatrix<double> same(3, 3, 7.0);
  const double* storage = same[0].data();
  same = small;
  // An equal shape reuses the memory, so row pointers taken before the assignment stay valid.
  EXPECT_EQ(same[0].data(), storage);
  EXPECT_EQ(same[1][1], 1.0);

  NRmatrix<double> m(10, 10, 3.0);
  storage = m[0].data();
  m.assign(10, 10, 0.0);
  EXPECT_EQ(m[0].data(), storage);
  EXPECT_EQ(m[9][9], 0.0);
  small.assign(10, 10, 0.0);
  EXPECT_EQ(small.nrows(), 10);
  EXPECT_EQ(small[9][9], 0.0);
}

TEST(NRmatrix, RowsAreContiguousAndIndexChecked) {
  NRmatrix<double> m(2, 3, 0.0);
  // Rows lie end to end, so row 1 starts three elements after row 0.
  EXPECT_EQ(m[1].data(), m[0].data() + 3);
  NRmatrix<double> row(1, 3, 0.0);
  EXPECT_THROW(row[1], int);
  EXPECT_THROW(row[0][3], int);
  NRmatrix<double> copy(m);
  copy[0][0] = 4.0;
  EXPECT_EQ(m[0][0], 0.0);
}

TEST(NRmatrix, DegenerateShapesAreLegal) {
  NRmatrix<double> a(0, 5);
  EXPECT_EQ(a.nrows(), 0);
  EXPECT_THROW(a[0], int);
  // The row count is kept although nothing is stored; a right-hand side without columns has this
  // shape.
  NRmatrix<double> b(4, 0, 1.0);
  EXPECT_EQ(b.nrows(), 4);
  EXPECT_THROW(b[0][0], int);
  NRmatrix<double> c(2, 2, 1.0);
  c = b;
  EXPECT_EQ(c.ncols(), 0);
}

}  // namespace
