/*
 * Keeps a text in one heap block with its length and capacity. Every new block comes from assign,
 * while append grows the block through AdjustSize before it writes. The length must stay below the
 * capacity so that the closing zero byte fits. Token searches share findToken, which only reports
 * positions; the callers return a pointer into the block or a copy of the token.
 */
#include "CStr.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "HarlinNumbers.h"

namespace {
// Capacity for a copied text: 16, or the smallest 16 + 8k above the length.
int capacityFor(int length) {
  // The result exceeds the length to leave room for the zero byte: 15 gives 16, but 16 gives 24.
  int c = 16;
  while (c <= length) c += 8;
  return c;
}
}  // namespace

CStr::CStr() { assign("", 0, 16); }

CStr::CStr(int capacity) { assign("", 0, capacity > 0 ? capacity : 16); }

CStr::CStr(char const* text) {
  const int n = text ? static_cast<int>(std::strlen(text)) : 0;
  assign(text ? text : "", n, n + 1);
}

CStr::CStr(CStr const& o) { assign(o.buffer_, o.length_, o.capacity_); }

CStr::~CStr() { delete[] buffer_; }

// The old block is released only after the copy, so text may point into it, as it does when
// AdjustSize calls. If the allocation throws, the object is unchanged. The capacity must be
// greater than the length.
void CStr::assign(char const* text, int length, int capacity) {
  char* fresh = new char[static_cast<size_t>(capacity)];
  std::memcpy(fresh, text, static_cast<size_t>(length));
  fresh[length] = '\0';
  delete[] buffer_;
  buffer_ = fresh;
  capacity_ = capacity;
  length_ = length;
}

CStr& CStr::operator=(CStr const& o) {
  if (this != &o) assign(o.buffer_, o.length_, o.capacity_);
  return *this;
}

CStr& CStr::operator=(char const* text) {
  if (!text) text = "";
  const int n = static_cast<int>(std::strlen(text));
  if (text >= buffer_ && text < buffer_ + capacity_) {
    // Assigning a part of our own text.
    std::string keep(text, static_cast<size_t>(n));
    assign(keep.c_str(), n, capacityFor(n));
  } else {
    assign(text, n, capacityFor(n));
  }
  return *this;
}

CStr& CStr::operator=(char c) {
  char one[2] = {c, '\0'};
  assign(one, 1, 16);
  return *this;
}

// The comparisons stop at the first zero byte and ignore the capacity.
bool CStr::operator==(CStr const& o) const { return std::strcmp(buffer_, o.buffer_) == 0; }
bool CStr::operator!=(CStr const& o) const { return std::strcmp(buffer_, o.buffer_) != 0; }
bool CStr::operator<(CStr const& o) const { return std::strcmp(buffer_, o.buffer_) < 0; }

// An index outside the text is clamped: for "abc", -1 gives 'a' and 9 gives 'c'. An empty text
// gives a zero byte.
char CStr::operator[](int index) const {
  if (length_ == 0) return '\0';
  if (index < 0) return buffer_[0];
  if (index >= length_) return buffer_[length_ - 1];
  return buffer_[index];
}

// The block is kept, so refilling the text, as ReadLine does, need not allocate again.
void CStr::Clear() {
  length_ = 0;
  buffer_[0] = '\0';
}

void CStr::ToUpper() {
  for (int i = 0; i < length_; ++i)
    if (buffer_[i] >= 'a' && buffer_[i] <= 'z') buffer_[i] = static_cast<char>(buffer_[i] - 'a' + 'A');
}

void CStr::RemLastChar() {
  if (length_ > 0) buffer_[--length_] = '\0';
}

void CStr::TrimL() {
  int i = 0;
  while (i < length_ && buffer_[i] == ' ') ++i;
  if (i == 0) return;
  // The ranges overlap, hence memmove; the extra byte carries the closing zero along. Only blanks
  // are trimmed, not tabs.
  std::memmove(buffer_, buffer_ + i, static_cast<size_t>(length_ - i + 1));
  length_ -= i;
}

void CStr::TrimR() {
  while (length_ > 0 && buffer_[length_ - 1] == ' ') --length_;
  buffer_[length_] = '\0';
}

void CStr::TrimLR() {
  // Trimming the right end first leaves fewer bytes for TrimL to move, and none when the text is
  // all blanks.
  TrimR();
  TrimL();
}

// Counts tokens from 1 and treats a run of delimiters as one: in "a  b c" token 2 starts at 3 with
// length 1. With no delimiters the whole text is token 1. On false the outputs are not touched.
bool CStr::findToken(int n, char const* delims, int delimCount, int* start, int* length) const {
  if (n < 1 || length_ == 0) return false;
  auto isDelim = [&](char c) { return std::memchr(delims, c, static_cast<size_t>(delimCount)) != nullptr; };
  int i = 0;
  int count = 0;
  while (i < length_) {
    while (i < length_ && delimCount > 0 && isDelim(buffer_[i])) ++i;
    if (i >= length_) break;
    const int s = i;
    while (i < length_ && !(delimCount > 0 && isDelim(buffer_[i]))) ++i;
    if (++count == n) {
      *start = s;
      *length = i - s;
      return true;
    }
  }
  return false;
}

// The pointer leads into the buffer and the token is not cut off: for "a b c", Token(2) reads "b
// c". It becomes invalid once the buffer is replaced. TokenStr copies the token alone.
char* CStr::Token(int n) {
  int s = 0, l = 0;
  if (!findToken(n, " \t", 2, &s, &l)) return nullptr;
  return buffer_ + s;
}

char* CStr::token(int n, CStr& delimiters) {
  int s = 0, l = 0;
  if (!findToken(n, delimiters.buffer_, delimiters.length_, &s, &l)) return nullptr;
  return buffer_ + s;
}

CStr CStr::TokenStr(int n) const {
  int s = 0, l = 0;
  CStr out;
  if (findToken(n, " \t", 2, &s, &l)) out.append(buffer_ + s, l);
  return out;
}

CStr CStr::tokenStr(int n, CStr& delimiters) const {
  int s = 0, l = 0;
  CStr out;
  if (findToken(n, delimiters.buffer_, delimiters.length_, &s, &l)) out.append(buffer_ + s, l);
  return out;
}

int CStr::toInt() const { return std::atoi(buffer_); }

// Numbers in texts are always read with a point, whatever the user's locale.
double CStr::toDouble() const { return harlinAtof(buffer_); }

// False also when the text was cut: "abcdef" into 4 bytes gives "abc", still terminated.
bool CStr::Copy(char* destination, int size) const {
  if (!destination || size < 1) return false;
  const int n = length_ < size - 1 ? length_ : size - 1;
  std::memcpy(destination, buffer_, static_cast<size_t>(n));
  destination[n] = '\0';
  return n == length_;
}

int CStr::NumCharInStr(char const* text) { return text ? static_cast<int>(std::strlen(text)) : 0; }

// Makes room for n more bytes and the zero byte, in steps of 8 from the present capacity. A text
// built from "abc" has capacity 4, and one more character raises it to 12. It never shrinks.
void CStr::AdjustSize(int n) {
  if (length_ + n < capacity_) return;
  int c = capacity_;
  while (c <= length_ + n) c += 8;
  assign(buffer_, length_, c);
}

void CStr::append(char const* text, int n) {
  if (n <= 0) return;
  // The copy must come before AdjustSize, which may free the block that text points into.
  std::string keep(text, static_cast<size_t>(n));  // the text may be our own
  AdjustSize(n);
  std::memcpy(buffer_ + length_, keep.data(), static_cast<size_t>(n));
  length_ += n;
  buffer_[length_] = '\0';
}

// Appends to this object itself and returns it, so a + b changes a. ReadLine relies on this to
// collect its characters.
CStr& CStr::operator+(CStr const& o) {
  append(o.buffer_, o.length_);
  return *this;
}

CStr& CStr::operator+(char const* text) {
  if (text) append(text, static_cast<int>(std::strlen(text)));
  return *this;
}

CStr& CStr::operator+(char c) {
  append(&c, 1);
  return *this;
}

// A negative start counts as 0 and a negative count means up to the end. "abcdef" with 2 and 3
// gives "cde".
CStr CStr::mid(int start, int count) const {
  if (start < 0) start = 0;
  CStr out;
  if (start >= length_) return out;
  int n = length_ - start;
  if (count >= 0 && count < n) n = count;
  out.append(buffer_ + start, n);
  return out;
}

void CStr::Insert(int position, char c) {
  if (position < 0) position = 0;
  if (position > length_) position = length_;
  AdjustSize(1);
  // Moves the tail together with its zero byte, after AdjustSize has made room for one more.
  std::memmove(buffer_ + position + 1, buffer_ + position, static_cast<size_t>(length_ - position + 1));
  buffer_[position] = c;
  ++length_;
}

// The newline is consumed but not stored. An empty line returns 0 and -1 means nothing could be
// read, so a last line without a newline is still delivered.
int CStr::ReadLine(FILE* file) {
  if (!file) return -1;
  Clear();
  bool any = false;
  // An int, because EOF must stay distinct from every byte value.
  int ch;
  while ((ch = std::fgetc(file)) != EOF) {
    any = true;
    if (ch == '\n') break;
    *this + static_cast<char>(ch);
  }
  if (!any) return -1;
  return length_;
}

int CStr::ReadLine(std::ifstream& stream) {
  if (!stream.is_open()) return -1;
  Clear();
  // The text is already cleared here, so a stream at its end leaves no old line behind.
  if (!stream.good()) return -1;
  bool any = false;
  char ch;
  while (stream.get(ch)) {
    any = true;
    if (ch == '\n') break;
    *this + ch;
  }
  if (!any) return -1;
  return length_;
}
