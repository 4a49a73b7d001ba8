// Which control stands for which device parameter, and which slot each
// control drives, in the order the panel registers and wires them.
#pragma once

#include <cstddef>

namespace VARN {

struct FormBinding {
  const char* map;            // control map, empty for a radio button's value only
  const char* codename;       // parameter codename
  const char* widget;         // object name
  const char* valueCodename;  // the value a radio button stands for
};

struct FormWiring {
  const char* widget;
  const char* signal;
  const char* slot;
};

extern const FormBinding kFormBindings[];
extern const size_t kFormBindingCount;
extern const FormWiring kFormWiring[];
extern const size_t kFormWiringCount;

}  // namespace VARN
