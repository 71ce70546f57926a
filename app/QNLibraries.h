#pragma once

namespace qn {

class QNScript;

// The one list of order libraries. A library registered later wins over an
// earlier one for the same order name, so the order is part of the language.

// The core libraries every script of every host gets, in their fixed order.
void registerCoreLibraries(QNScript& script);
// The application's libraries, after the core ones.
void registerApplicationLibraries(QNScript& script);

// Points the runtime at the platform: mid code and XML data are read through
// the engine's file reader and its search paths. Every host calls it once
// before its first script.
void usePlatformFiles();

}  // namespace qn
