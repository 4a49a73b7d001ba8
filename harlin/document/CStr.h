// Small 8-bit text buffer with whitespace tokens, trimming and line reading.
// It works on bytes and keeps its text terminated by a zero byte.
#pragma once

#include <cstdio>
#include <fstream>

class CStr {
 public:
  CStr();
  explicit CStr(int capacity);
  CStr(char const* text);
  CStr(CStr const& other);
  ~CStr();

  CStr& operator=(CStr const& other);
  CStr& operator=(char const* text);
  CStr& operator=(char c);

  bool operator==(CStr const& o) const;
  bool operator!=(CStr const& o) const;
  bool operator<(CStr const& o) const;
  char operator[](int index) const;

  char* Buffer() { return buffer_; }
  char const* Buffer() const { return buffer_; }
  void Clear();
  void ToUpper();
  bool IsEmpty() const { return length_ == 0; }
  void RemLastChar();
  void TrimL();
  void TrimR();
  void TrimLR();
  int NumChar() const { return length_; }
  int Capacity() const { return capacity_; }

  char* Token(int n);
  char* token(int n, CStr& delimiters);
  CStr TokenStr(int n) const;
  CStr tokenStr(int n, CStr& delimiters) const;

  int toInt() const;
  double toDouble() const;
  bool Copy(char* destination, int size) const;
  static int NumCharInStr(char const* text);
  void AdjustSize(int n);

  CStr& operator+(CStr const& o);
  CStr& operator+(char const* text);
  CStr& operator+(char c);

  CStr mid(int start, int count) const;
  void Insert(int position, char c);

  int ReadLine(FILE* file);
  int ReadLine(std::ifstream& stream);

 private:
  void assign(char const* text, int length, int capacity);
  void append(char const* text, int length);
  // Start and length of the n-th token (from 1), or false.
  bool findToken(int n, char const* delimiters, int delimiterCount, int* start, int* length) const;

  char* buffer_ = nullptr;
  int capacity_ = 0;
  int length_ = 0;
};
