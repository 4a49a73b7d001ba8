/*
 * Builds the device layer's error from a finished text, or from a printf format expanded first,
 * and renders it with its code.
 */
#include "DeviceException.h"

#include <cstdarg>

namespace VARN {

VARNMCAException::VARNMCAException(std::string message, std::string context, int32_t code)
    : message_(cutMessage(std::move(message))), context_(std::move(context)), code_(code) {}

VARNMCAException VARNMCAException::formatted(int32_t code, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = formatMessage(format, args);
  va_end(args);
  // The context stays empty here; a formatted error carries only its message and code.
  return VARNMCAException(std::move(text), std::string(), code);
}

std::string VARNMCAException::fullText() const {
  return message_ + " [ERR " + std::to_string(code_) + "]";
}

}  // namespace VARN
