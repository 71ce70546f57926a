#pragma once

#include <string>

#include "runtime/QNText.h"

// Every text the system itself can emit (the folders' text lists), found in
// a report: for the report's readers, the English meaning beside the text.
class SystemTexts {
public:
    // The system text a report carries, or null when it carries none (a
    // text of the game's own, from throw). A text with printf fields
    // matches whatever stands in them; the longest match wins.
    static const qn::QNText* find(const std::string& report);
    // The meaning of the text a report carries with its fields filled in
    // from the report (its %s fields stand in the same order as the
    // text's); empty when it carries none.
    static std::string meaningOf(const std::string& report);
    // Every text, folder by folder.
    static const qn::QNText* const* all(unsigned& count);
};
