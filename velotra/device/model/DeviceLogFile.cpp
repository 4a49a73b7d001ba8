#include "DeviceLogFile.h"

namespace VARN {

DeviceLogFile::DeviceLogFile() : std::ostream(nullptr), buffer_(file_) { rdbuf(&buffer_); }

DeviceLogFile::~DeviceLogFile() { flush(); }

bool DeviceLogFile::open(const std::string& path, std::string* error) {
  clear();
  return file_.open(path, velotra::NewFileAccess{0600, {}}, error);
}

DeviceLogFile::Buffer::int_type DeviceLogFile::Buffer::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  pending_.push_back(traits_type::to_char_type(c));
  return c;
}

std::streamsize DeviceLogFile::Buffer::xsputn(const char* s, std::streamsize n) {
  pending_.append(s, size_t(n));
  return n;
}

// A line that cannot be written (a full disk) is dropped and the stream
// stays good: the log never holds the program back, and the next line may
// go through again.
int DeviceLogFile::Buffer::sync() {
  if (pending_.empty()) return 0;
  file_.append(pending_.data(), pending_.size());
  pending_.clear();
  return 0;
}

}  // namespace VARN
