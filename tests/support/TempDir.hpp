#pragma once
// A private folder for test files, so that tests running side by side never share a path.

#include <filesystem>
#include <string>

namespace ostraline::test::support {

// A fresh folder "ostraline-<label>-XXXXXX" under `base` (the system's temporary directory unless
// given; the label says which tests left one behind), removed with everything in it. Throws
// std::runtime_error when it cannot be made.
class TempDir {
public:
    explicit TempDir(const std::string& label,
                     const std::filesystem::path& base = std::filesystem::temp_directory_path());
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

} // namespace ostraline::test::support
