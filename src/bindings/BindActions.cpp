// BindActions: the CAction family.
#include "2d/Action.h"
#include "bindings/BindCommon.h"

void AddActionTypes(SpecTable& t) {}
