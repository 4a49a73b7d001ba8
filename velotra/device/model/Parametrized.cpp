/*
 * Builds the common core of a device node and keeps all its parameters in one map. The constructor
 * asks the library for the collection below the handle, then for the number of parameters, their
 * handles and each one's name, and wraps each handle in a HardwareParameter. A subclass can put
 * its own parameters into the same map through add, so getParameter finds both kinds by codename.
 * The map owns them, and the pointers handed out last only as long as the node.
 */
#include "Parametrized.h"

#include <algorithm>
#include <vector>

#include "Board.h"
#include "Codenames.h"
#include "DeviceException.h"
#include "DeviceLog.h"
#include "Parameters.h"
#include "Units.h"

namespace VARN {

namespace {

// A collection never counts more items than this; a count beyond it is the
// library's error, not a size to allocate.
constexpr int32_t kMaxCollection = 1 << 16;

}  // namespace

ParametrizedBase::ParametrizedBase(VARN_MCA_HANDLE handle, ModelItem* parent, int32_t index,
                                   int32_t type)
    : IndexedModelItem(parent, index, type),
      MCALibHandled(handle),
      NamedBase("GENERIC_PARAMETRIZED") {
  try {
    const VARN_MCA_HANDLE collection =
        VARN_MCA_GetChildHandle(handle, VARN_MCA_KIND_COLLECTION, VARN_MCA_KIND_PARAMETER);
    int32_t count = 0;
    if (const int32_t rc = VARN_MCA_GetData(collection, VARN_MCA_DATA_COLLECTION, 0x1, &count))
      throw VARNMCAException("ParametrizedBase: can't get parameters collection.", std::string(),
                             rc);
    if (count < 0 || count > kMaxCollection)
      throw VARNMCAException("ParametrizedBase: can't get parameters collection.", std::string(),
                             -1);
    // One zeroed entry more than the count, so the buffer is not empty even for a count of 0; with
    // 3 parameters it holds 4 entries and the loop uses the first 3.
    std::vector<VARN_MCA_HANDLE> handles(size_t(count) + 1, 0);
    if (count > 0)
      if (const int32_t rc =
              VARN_MCA_GetData(collection, VARN_MCA_DATA_COLLECTION, 0x2, handles.data()))
        throw VARNMCAException("ParametrizedBase: can't get handlers from parameters collection.",
                               std::string(), rc);
    std::vector<char> code(size_t(PARAMINFO_NAME_MAXLEN > 0 ? PARAMINFO_NAME_MAXLEN : 1) + 1, '\0');
    for (int32_t i = 0; i < count; ++i) {
      // One buffer serves all the names, so it is cleared each time; otherwise a short name could
      // keep the tail of the longer one before it.
      std::fill(code.begin(), code.end(), '\0');
      if (const int32_t rc =
              VARN_MCA_GetData(handles[size_t(i)], VARN_MCA_DATA_PARAMINFO, 0x2, code.data()))
        throw VARNMCAException("ParametrizedBase: can't get handlers from parameters collection.",
                               std::string(), rc);
      // The forced last zero ends the string inside the buffer even if the library fills every
      // byte.
      code.back() = '\0';
      auto p =
          std::make_unique<HardwareParameter>(handles[size_t(i)], this, i, std::string(code.data()),
                                              kTypeHardwareParameter, units::unspecified());
      const std::string key = p->getCodename();
      // If a codename comes twice, emplace keeps the first parameter and the later one is
      // destroyed.
      parameters_.emplace(key, std::move(p));
    }
  } catch (const VARNMCAException& e) {
    // A constructor that throws never reaches its own destructor, so the parameters made so far
    // are released here.
    parameters_.clear();
    throw VARNMCAException(e.message(), e.context(), e.code());
  }
}

ParametrizedBase::~ParametrizedBase() { parameters_.clear(); }

ModelParameter* ParametrizedBase::getParameter(const std::string& codename) const {
  auto it = parameters_.find(codename);
  return it == parameters_.end() ? nullptr : it->second.get();
}

ModelParameter* ParametrizedBase::add(std::unique_ptr<ModelParameter> parameter) {
  if (!parameter) return nullptr;
  const std::string key = parameter->getCodename();
  // For a codename already present, the map is unchanged and the result is the older parameter,
  // not the one passed in; callers must go on with the returned pointer.
  auto [it, inserted] = parameters_.emplace(key, std::move(parameter));
  (void)inserted;
  return it->second.get();
}

bool ParametrizedBase::switchAcquisition(const char* runCodename, const std::string& valueCodename,
                                         const std::string& missing, const char* what) {
  try {
    ModelParameter* run = getParameter(runCodename);
    if (!run) throw VARNMCAException(missing, std::string(), -1);
    if (run->getValue().codename == valueCodename) return false;
    // Any codename other than TRUE stops the acquisition. The run parameter itself is only read
    // here, never written.
    sendCommand(valueCodename == TRUE ? VARN_MCA_CMD_START : VARN_MCA_CMD_STOP, 0, 0);
    return true;
  } catch (const VARNMCAException& e) {
    logger().error("%s: %s [ERR %d]", what, e.message().c_str(), e.code());
    throw;
  }
}

Board* ParametrizedBase::board() const {
  // The walk starts at this node, so a board finds itself. The cast relies on kTypeBoard being
  // given to Board objects only.
  for (const ModelItem* at = this; at; at = at->getParent())
    if (at->getType() == kTypeBoard) return const_cast<Board*>(static_cast<const Board*>(at));
  return nullptr;
}

MonOut::MonOut(VARN_MCA_HANDLE handle, Board* board, int32_t index)
    : ParametrizedBase(handle, board, index, kTypeMonOut) {
  createModelParameters();
  setName(board->getName() + " - MonOut " + std::to_string(index));
}

}  // namespace VARN
