// The error of the whole device layer: a message, a context text and a
// code (the library's code where the library failed, -1 for a check of our
// own). Thrown by value.
#pragma once

#include <cstdint>
#include <string>

#include "DeviceLog.h"

namespace VARN {

class VARNMCAException {
 public:
  // The message as it stands (cut to 999 bytes); outside text goes here.
  VARNMCAException(std::string message, std::string context, int32_t code);
  // A message built from a literal format of our own and its arguments.
  static VARNMCAException formatted(int32_t code, const char* format, ...) VARN_PRINTF(2, 3);

  const std::string& message() const { return message_; }
  const std::string& context() const { return context_; }
  int32_t code() const { return code_; }
  // The message, then " [ERR ", the code and "]".
  std::string fullText() const;

 private:
  std::string message_;
  std::string context_;
  int32_t code_;
};

}  // namespace VARN
