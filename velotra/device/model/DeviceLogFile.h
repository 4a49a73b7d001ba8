// The device log's file: written through the program's file writer, so it
// starts empty and readable by the user's account alone, and a path that
// is not a regular file (a folder, a FIFO, a planted link) is never opened.
// The logger writes a line, then flushes: each flush appends that line.
#pragma once

#include <memory>
#include <ostream>
#include <streambuf>
#include <string>

#include "VelotraFileIo.h"

namespace VARN {

class DeviceLogFile : public std::ostream {
 public:
  DeviceLogFile();
  ~DeviceLogFile() override;
  DeviceLogFile(const DeviceLogFile&) = delete;
  DeviceLogFile& operator=(const DeviceLogFile&) = delete;

  bool open(const std::string& path, std::string* error);
  bool isOpen() const { return file_.isOpen(); }

 private:
  class Buffer : public std::streambuf {
   public:
    explicit Buffer(velotra::AppendFile& file) : file_(file) {}

   protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;
    int sync() override;

   private:
    velotra::AppendFile& file_;
    std::string pending_;
  };
  velotra::AppendFile file_;
  Buffer buffer_;
};

}  // namespace VARN
