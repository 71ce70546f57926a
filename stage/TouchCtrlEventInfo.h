#pragma once

#include <string>

// The binding of one widget to the request script its touch events start.
struct TouchCtrlEventInfo {
    std::string nodeUrl;
    std::string scriptUrl;
    std::string userMsg;
};
