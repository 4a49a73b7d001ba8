// What every node of the device tree shares: its parent, its type code and
// its listeners. Events travel from the node that raises them up to the
// root, reaching every listener whose mask holds the event.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace VARN {

// Type codes of the tree.
enum ItemType : int32_t {
  kTypeModel = 2,
  kTypeModelParameter = 3,
  kTypeHardwareParameter = 4,
  kTypeDataParameter = 5,
  kTypeBoard = 7,
  kTypeChannel = 8,
  kTypeHVChannel = 9,
  kTypeHVRange = 10,
  kTypeMonOut = 11,
  kTypeSpectrum = 12,
  kTypeROI = 13,
  kTypeTrace = 14,
  kTypeDTSpectrum = 15,
  kTypeMCSSpectrum = 16
};

// Event codes; each is also its bit in a listener's mask.
enum ModelEvent : int32_t { kEventActiveChannel = 1, kEventParameterChanged = 2 };

class ModelItem;

class ModelListener {
 public:
  virtual ~ModelListener() = default;
  virtual void onModelEvent(int32_t event, ModelItem* item) = 0;
};

class ModelItem {
 public:
  ModelItem(ModelItem* parent, int32_t type) : parent_(parent), type_(type) {}
  virtual ~ModelItem() = default;
  ModelItem(const ModelItem&) = delete;
  ModelItem& operator=(const ModelItem&) = delete;

  // A listener registered already keeps its first mask.
  void addListener(ModelListener* listener,
                   int32_t mask = kEventActiveChannel | kEventParameterChanged);
  void removeListener(ModelListener* listener);
  bool hasListener(const ModelListener* listener) const;
  // Delivers the event to this item's listeners, then to its parent's, up
  // to the root. A listener removed during the delivery is not called.
  void notify(int32_t event, ModelItem* item);

  ModelItem* getParent() const { return parent_; }
  int32_t getType() const { return type_; }
  // True when this item is node or lies below it.
  bool isWithin(const ModelItem* node) const;

 private:
  ModelItem* parent_;
  int32_t type_;
  std::vector<std::pair<ModelListener*, int32_t>> listeners_;
};

class IndexedBase {
 public:
  explicit IndexedBase(int32_t index) : index_(index) {}
  int32_t getIndex() const { return index_; }

 private:
  int32_t index_;
};

class NamedBase {
 public:
  explicit NamedBase(std::string name = std::string()) : name_(std::move(name)) {}
  const std::string& getName() const { return name_; }
  void setName(std::string name) { name_ = std::move(name); }

 private:
  std::string name_;
};

class IndexedModelItem : public ModelItem, public IndexedBase {
 public:
  IndexedModelItem(ModelItem* parent, int32_t index, int32_t type)
      : ModelItem(parent, type), IndexedBase(index) {}
};

}  // namespace VARN
