// Fixed-size vector and dense row-block matrix used by every fit.
// An index outside the object throws the int -999, the one error signal
// of the numerical layer; callers catch it and turn it into a status.
#pragma once

#include <cstddef>

// Owns one heap array. A length of zero or less has a null pointer, and then the loops do nothing
// and every index throws.
template <class T>
class NRvector {
 public:
  NRvector() = default;
  // For a type such as double, new T[n] leaves the elements undefined; write them before reading,
  // or use the constructor with a value.
  explicit NRvector(int n) : size_(n), data_(n > 0 ? new T[n] : nullptr) {}
  NRvector(int n, const T& value) : NRvector(n) {
    for (int i = 0; i < size_; ++i) data_[i] = value;
  }
  // Delegating allocates first, so the copy has an array of its own and neither object frees the
  // other's.
  NRvector(const NRvector& other) : NRvector(other.size_) {
    for (int i = 0; i < size_; ++i) data_[i] = other.data_[i];
  }
  // The source is left empty: if it kept the pointer, both destructors would delete the same
  // array.
  NRvector(NRvector&& other) noexcept : size_(other.size_), data_(other.data_) {
    other.size_ = 0;
    other.data_ = nullptr;
  }
  ~NRvector() { delete[] data_; }

  NRvector& operator=(const NRvector& other) {
    if (this == &other) return *this;
    // With equal lengths the array is reused, so pointers from data() stay valid; going from 5
    // elements to 3 replaces it.
    if (size_ != other.size_) {
      delete[] data_;
      size_ = other.size_;
      data_ = size_ > 0 ? new T[size_] : nullptr;
    }
    for (int i = 0; i < size_; ++i) data_[i] = other.data_[i];
    return *this;
  }
  NRvector& operator=(NRvector&& other) noexcept {
    // Without this check a self-move would delete the array and end with an empty vector.
    if (this != &other) {
      delete[] data_;
      size_ = other.size_;
      data_ = other.data_;
      other.size_ = 0;
      other.data_ = nullptr;
    }
    return *this;
  }

  // Reallocates only when the length changes; the elements are then undefined.
  void resize(int n) {
    if (n == size_) return;
    delete[] data_;
    size_ = n;
    data_ = n > 0 ? new T[n] : nullptr;
  }
  void assign(int n, const T& value) {
    resize(n);
    for (int i = 0; i < size_; ++i) data_[i] = value;
  }

  T& operator[](int i) {
    // The exception is a plain int, so a handler needs catch (int); one for std::exception does
    // not see it.
    if (i < 0 || i >= size_) throw -999;
    return data_[i];
  }
  const T& operator[](int i) const {
    if (i < 0 || i >= size_) throw -999;
    return data_[i];
  }
  int size() const { return size_; }
  // Access through this pointer is not range-checked, and the pointer is lost when a resize
  // changes the length.
  T* data() { return data_; }
  const T* data() const { return data_; }

 private:
  int size_ = 0;
  T* data_ = nullptr;
};

// Keeps all elements in one block, row after row, with a table of pointers to the row starts.
// Entry 0 of the table is also the pointer that owns the block.
template <class T>
class NRmatrix {
 public:
  // Row access returned by m[i]; a column outside the row throws as well.
  class Row {
   public:
    Row(T* p, int cols) : p_(p), cols_(cols) {}
    // The const covers only the view, not the elements, so they can be written through it. The
    // view owns nothing and must not outlive a reshaping of its matrix.
    T& operator[](int j) const {
      if (j < 0 || j >= cols_) throw -999;
      return p_[j];
    }
    T* data() const { return p_; }

   private:
    T* p_;
    int cols_;
  };
  class ConstRow {
   public:
    ConstRow(const T* p, int cols) : p_(p), cols_(cols) {}
    const T& operator[](int j) const {
      if (j < 0 || j >= cols_) throw -999;
      return p_[j];
    }
    const T* data() const { return p_; }

   private:
    const T* p_;
    int cols_;
  };

  NRmatrix() = default;
  NRmatrix(int n, int m) { allocate(n, m); }
  NRmatrix(int n, int m, const T& value) : NRmatrix(n, m) { fill(value); }
  NRmatrix(const NRmatrix& other) : NRmatrix(other.rows_, other.cols_) { copyFrom(other); }
  NRmatrix(NRmatrix&& other) noexcept
      : rows_(other.rows_), cols_(other.cols_), rowPtr_(other.rowPtr_) {
    other.rows_ = other.cols_ = 0;
    other.rowPtr_ = nullptr;
  }
  ~NRmatrix() { release(); }

  NRmatrix& operator=(const NRmatrix& other) {
    if (this == &other) return *this;
    // The shape counts, not the number of elements: 2 x 6 and 3 x 4 both hold 12, but their row
    // tables differ.
    if (rows_ != other.rows_ || cols_ != other.cols_) {
      release();
      allocate(other.rows_, other.cols_);
    }
    copyFrom(other);
    return *this;
  }
  NRmatrix& operator=(NRmatrix&& other) noexcept {
    if (this != &other) {
      release();
      rows_ = other.rows_;
      cols_ = other.cols_;
      rowPtr_ = other.rowPtr_;
      other.rows_ = other.cols_ = 0;
      other.rowPtr_ = nullptr;
    }
    return *this;
  }

  void assign(int n, int m, const T& value) {
    resize(n, m);
    fill(value);
  }
  // Reallocates only when the shape changes; the elements are then undefined.
  void resize(int n, int m) {
    if (n == rows_ && m == cols_) return;
    release();
    allocate(n, m);
  }

  // In m[i][j] the row is checked here and the column by the returned view.
  Row operator[](int i) {
    if (i < 0 || i >= rows_) throw -999;
    return Row(rowPtr_[i], cols_);
  }
  ConstRow operator[](int i) const {
    if (i < 0 || i >= rows_) throw -999;
    return ConstRow(rowPtr_[i], cols_);
  }
  int nrows() const { return rows_; }
  int ncols() const { return cols_; }

 private:
  // Overwrites the members without freeing anything, so the matrix must be empty or just released.
  void allocate(int n, int m) {
    rows_ = n;
    cols_ = m;
    rowPtr_ = n > 0 ? new T*[n] : nullptr;
    if (n > 0) {
      // The product is formed in 64 bits: 50000 x 50000 is 2,500,000,000, more than a 32-bit int
      // holds.
      const long long total = static_cast<long long>(n) * (m > 0 ? m : 0);
      T* block = total > 0 ? new T[static_cast<std::size_t>(total)] : nullptr;
      // With 4 columns, rows 0, 1 and 2 start at elements 0, 4 and 8. Without columns every entry
      // is null.
      for (int i = 0; i < n; ++i) rowPtr_[i] = block ? block + static_cast<std::size_t>(i) * m : nullptr;
    }
  }
  void release() {
    if (rowPtr_) {
      // The block goes first, as its address is stored in the table deleted next.
      delete[] rowPtr_[0];
      delete[] rowPtr_;
    }
    rowPtr_ = nullptr;
    rows_ = cols_ = 0;
  }
  void fill(const T& value) {
    // Without rows there is no table, and reading rowPtr_[0] would go through a null pointer.
    if (rows_ <= 0 || cols_ <= 0) return;
    T* block = rowPtr_[0];
    const std::size_t total = static_cast<std::size_t>(rows_) * cols_;
    for (std::size_t k = 0; k < total; ++k) block[k] = value;
  }
  // Counts by this matrix's own shape and does not compare the two, so callers give it the shape
  // of other first.
  void copyFrom(const NRmatrix& other) {
    if (rows_ <= 0 || cols_ <= 0) return;
    const std::size_t total = static_cast<std::size_t>(rows_) * cols_;
    for (std::size_t k = 0; k < total; ++k) rowPtr_[0][k] = other.rowPtr_[0][k];
  }

  int rows_ = 0;
  int cols_ = 0;
  T** rowPtr_ = nullptr;
};
