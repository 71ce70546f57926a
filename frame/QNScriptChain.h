#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qn {

class QNScript;

// One script on the way to an order: its kind, its URL and the order it was
// at (for the script the error came from, the failing order; for a script
// above it, the order it called or started the next one from).
struct QNScriptLink {
    enum class Kind {
        Function,  // a script function, called by the next link
        Process,   // a process's script, started by the next link (when known)
        Run,       // the run script
        Request,   // the request script running now
        OneShot,   // a life-cycle or network script, run to its end in one call
        Script,    // another script (a joined one)
    };
    Kind kind = Kind::Script;
    std::string url;
    uint32_t order = 0;

    static const char* kindName(Kind kind);
};

// The chain that led to an order of a script: that script first, then each
// script above it, then, for a process, the chain of the script that
// created it, as it was then.
class QNScriptChain {
public:
    // The longest chain kept: a process started by a process started by ...
    static constexpr std::size_t kMaxLinks = 16;

    static std::vector<QNScriptLink> of(const QNScript& script, uint32_t order);
};

}  // namespace qn
