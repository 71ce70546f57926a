#pragma once

#include <string>
#include <vector>

struct HostOptions;

// The files a run writes, checked before anything runs: no file may be two
// outputs (or an output and the events file), and each must be one that can
// be written. What cannot be known up front (a full disk) is found as the
// file is written.
class HostOutputs {
public:
    struct Output {
        const char* option;  // "--dump"
        std::string path;
    };

    // The output files the options name, in option order.
    static std::vector<Output> of(const HostOptions& options);
    // False with a one-line error when two options name one file. A
    // character device (such as /dev/null) may take any number of them.
    static bool distinct(const HostOptions& options, std::string& error);
    // False with a one-line error when an output written at the end of the
    // run (dump, report, snapshot) cannot be: a folder, or a path in a
    // folder that does not exist or is not writable.
    static bool writable(const HostOptions& options, std::string& error);
};
