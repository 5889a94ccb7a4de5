#include "BindingsFixture.h"
