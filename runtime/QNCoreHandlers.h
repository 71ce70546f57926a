#pragma once

namespace qn {

class QNScript;

// Registers the core order libraries on a new script, in their fixed order:
// a library registered later wins over an earlier one for the same order name.
void registerCoreHandlers(QNScript& script);

}  // namespace qn
