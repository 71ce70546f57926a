/*
 * Makes a uniquely named folder for one test, reads and writes whole files below it byte for byte,
 * and deletes it at the end.
 */
#include "support/TempDir.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

#include <boost/filesystem.hpp>

namespace qntest {

TempDir::TempDir() {
    namespace fs = boost::filesystem;
    // Each % becomes a random hex digit, so that test programs running at once get separate
    // folders.
    fs::path p = fs::temp_directory_path() / fs::unique_path("qntest-%%%%-%%%%-%%%%");
    fs::create_directories(p);
    root = p.string();
}

TempDir::~TempDir() {
    // With an error code remove_all reports failure without throwing, which a destructor must not
    // do.
    boost::system::error_code ec;
    boost::filesystem::remove_all(root, ec);
}

void TempDir::writeFile(const std::string& relative, const std::string& bytes) const {
    boost::filesystem::path p = boost::filesystem::path(root) / relative;
    boost::filesystem::create_directories(p.parent_path());
    std::ofstream out(p.string(), std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + p.string());
}

std::string TempDir::readFile(const std::string& relative) const {
    // A file that cannot be opened reads as an empty text.
    std::ifstream in((boost::filesystem::path(root) / relative).string(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace qntest
