#include "LibHandled.h"

#include <algorithm>
#include <cstdarg>
#include <unordered_map>
#include <vector>

#include "DeviceException.h"

namespace VARN {

namespace {

// Every live holder of a handle, oldest first: the library may hand out a
// handle again (a board opened twice), and when the newest holder goes the
// one before it takes the entry back.
using Registry = std::unordered_map<VARN_MCA_HANDLE, std::vector<MCALibHandled*>>;

Registry& registry() {
  static Registry r;
  return r;
}

}  // namespace

void touchHandleRegistry() { registry(); }

MCALibHandled::MCALibHandled(VARN_MCA_HANDLE handle) : handle_(handle) {
  int32_t type = -1;
  const int32_t rc = VARN_MCA_GetData(handle, VARN_MCA_DATA_HANDLEINFO,
                                      VARN_MCA_FIELD(VARN_MCA_HANDLE_KIND), &type);
  if (rc != 0) throw VARNMCAException("Cannot get handler type.", std::string(), rc);
  handleType_ = type;
  registry()[handle].push_back(this);
}

MCALibHandled::~MCALibHandled() {
  // Only this holder's own entry goes; a newer holder keeps its own.
  auto it = registry().find(handle_);
  if (it == registry().end()) return;
  auto& holders = it->second;
  holders.erase(std::remove(holders.begin(), holders.end(), this), holders.end());
  if (holders.empty()) registry().erase(it);
}

MCALibHandled* MCALibHandled::lookup(VARN_MCA_HANDLE handle) {
  if (handle == 0) return nullptr;
  auto it = registry().find(handle);
  return it == registry().end() || it->second.empty() ? nullptr : it->second.back();
}

size_t MCALibHandled::registeredCount() {
  size_t n = 0;
  for (const auto& [handle, holders] : registry()) n += holders.size();
  return n;
}

void MCALibHandled::sendCommand(int32_t command, uint64_t inMask, uint64_t outMask, ...) const {
  va_list args;
  va_start(args, outMask);
  const int32_t rc = VARN_MCA_SendCommandV(handle_, command, inMask, outMask, args);
  va_end(args);
  if (rc != 0) throw VARNMCAException::formatted(rc, "Command %d failed.", command);
}

}  // namespace VARN
