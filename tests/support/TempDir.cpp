/*
 * Makes a folder through mkdtemp, which fills in the X's of the pattern in place, and removes it
 * on destruction, ignoring errors there because a destructor must not throw.
 */
#include "support/TempDir.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <system_error>

namespace ostraline::test::support {

TempDir::TempDir(const std::string& label, const std::filesystem::path& base) {
    std::string pattern = (base / ("ostraline-" + label + "-XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot make a folder " + pattern + ": " + std::strerror(errno));
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

} // namespace ostraline::test::support
