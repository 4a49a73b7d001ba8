// The holder of a device-library handle, the process-wide registry that
// maps a handle back to its holder, and the one path of numbered commands.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "varnmca.h"

namespace VARN {

class MCALibHandled {
 public:
  // Reads the handle's kind and registers the holder; throws
  // VARNMCAException "Cannot get handler type." with the library's code.
  explicit MCALibHandled(VARN_MCA_HANDLE handle);
  virtual ~MCALibHandled();
  MCALibHandled(const MCALibHandled&) = delete;
  MCALibHandled& operator=(const MCALibHandled&) = delete;

  VARN_MCA_HANDLE getHandle() const { return handle_; }
  int32_t getHandleType() const { return handleType_; }

  // The newest live holder of the handle; null for 0 or an unknown handle.
  static MCALibHandled* lookup(VARN_MCA_HANDLE handle);
  // Registry entries held now (for tests and checks at exit).
  static size_t registeredCount();

  // Sends a command on this handle: one argument per set input bit, then
  // one pointer per set output bit, lowest bit first. A non-zero result
  // throws "Command %d failed." with that result as code.
  void sendCommand(int32_t command, uint64_t inMask, uint64_t outMask, ...) const;

 private:
  VARN_MCA_HANDLE handle_;
  int32_t handleType_ = -1;
};

// Builds the registry now, so that it outlives whatever is built after it.
void touchHandleRegistry();

// A text buffer for the library: its exported length plus a terminator of
// our own, so that a text the library did not end stays inside.
inline std::vector<char> libraryTextBuffer(int32_t length) {
  return std::vector<char>(size_t(length > 0 ? length : 1) + 1, '\0');
}
inline std::string libraryText(std::vector<char>& buffer) {
  buffer.back() = '\0';
  return std::string(buffer.data());
}

}  // namespace VARN
