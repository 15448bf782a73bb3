/*
 * Names a new movie file under the temporary directory by UUID, without creating the file.
 */
#include "capture/CaptureConfiguration.hpp"

#include "model/Uuid.hpp"

#include <filesystem>

namespace ostraline {

Url CaptureConfiguration::temporaryTakeURL() {
    return Url::fromFilePath(std::filesystem::temp_directory_path() /
                             ("take-" + Uuid().uuidString() + ".mov"));
}

} // namespace ostraline
