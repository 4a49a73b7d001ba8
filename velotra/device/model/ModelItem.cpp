/*
 * Keeps each node's listeners and carries events from a node up its parent links to the root.
 * notify() and isWithin() both start at the item itself, so a listener on the root hears of
 * changes in the whole tree.
 */
#include "ModelItem.h"

#include <algorithm>

namespace VARN {

void ModelItem::addListener(ModelListener* listener, int32_t mask) {
  if (!listener || hasListener(listener)) return;
  listeners_.emplace_back(listener, mask);
}

void ModelItem::removeListener(ModelListener* listener) {
  auto it = std::find_if(listeners_.begin(), listeners_.end(),
                         [listener](const auto& p) { return p.first == listener; });
  if (it != listeners_.end()) listeners_.erase(it);
}

bool ModelItem::hasListener(const ModelListener* listener) const {
  return std::any_of(listeners_.begin(), listeners_.end(),
                     [listener](const auto& p) { return p.first == listener; });
}

void ModelItem::notify(int32_t event, ModelItem* item) {
  for (ModelItem* at = this; at; at = at->parent_) {
    // A listener may add or remove listeners while it is told: walk a copy,
    // and skip whoever left in the meantime.
    const auto listeners = at->listeners_;
    // Event 2 passes a mask of 3 or 2, but not 1.
    for (const auto& [listener, mask] : listeners)
      if ((event & mask) && at->hasListener(listener)) listener->onModelEvent(event, item);
  }
}

bool ModelItem::isWithin(const ModelItem* node) const {
  // A null node gives false, as the walk ends before null is compared.
  for (const ModelItem* at = this; at; at = at->parent_)
    if (at == node) return true;
  return false;
}

}  // namespace VARN
