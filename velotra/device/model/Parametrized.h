// A node of the device tree over a library handle: on construction it
// reads the library's parameters of its handle and keeps each as a hardware
// parameter under its codename; subclasses add the program's own parameters
// in createModelParameters.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "LibHandled.h"
#include "ModelItem.h"
#include "ModelParameter.h"

namespace VARN {

class Board;

class ParametrizedBase : public IndexedModelItem, public MCALibHandled, public NamedBase {
 public:
  using ParameterMap = std::unordered_map<std::string, std::unique_ptr<ModelParameter>>;

  ~ParametrizedBase() override;

  // The parameter of that codename, or null.
  ModelParameter* getParameter(const std::string& codename) const;
  const ParameterMap& parameters() const { return parameters_; }
  // The board this node belongs to (itself for a board); null for none.
  Board* board() const;

 protected:
  // Reads the node's parameter collection; throws on a library failure and
  // then leaves nothing behind.
  ParametrizedBase(VARN_MCA_HANDLE handle, ModelItem* parent, int32_t index, int32_t type);
  virtual void createModelParameters() = 0;
  // Adds a parameter of the program's own under its codename (the first of
  // a codename stays) and returns it.
  ModelParameter* add(std::unique_ptr<ModelParameter> parameter);
  // The index the next parameter of the program's own takes.
  int32_t nextIndex() const { return int32_t(parameters_.size()); }
  // Starts ("TRUE") or stops the node's acquisition as its run parameter
  // shows it: false, sending nothing, when it already is; the failure
  // logged as "<what>: message [ERR code]" and thrown on. missing is the
  // message when the node lacks the parameter.
  bool switchAcquisition(const char* runCodename, const std::string& valueCodename,
                         const std::string& missing, const char* what);

 private:
  ParameterMap parameters_;
};

// A monitor output of a board.
class MonOut : public ParametrizedBase {
 public:
  MonOut(VARN_MCA_HANDLE handle, Board* board, int32_t index);

 protected:
  void createModelParameters() override {}
};

}  // namespace VARN
