// Compiled with nothing but the standard library on the include path
// (tests/CMakeLists.txt): the programs that host the built plug-in and link
// none of it (zevo-render, the preset writer, the host tests) read the
// parameter table, so it must never come to need the framework or the
// plug-in's own code.
#include "engine/processor/ParameterTable.h"

static_assert (ParameterTable::count > 0);
