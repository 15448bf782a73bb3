/*
 * Builds the whole message once, at construction, so that what() only hands out a stored pointer.
 */
#include "model/EngineError.hpp"

namespace ostraline {

EngineErrorBase::EngineErrorBase(std::string_view kindName, std::string detail)
    : kindName_(kindName)
    , detail_(std::move(detail))
    , what_(kindName) {
    if (!detail_.empty()) {
        what_ += ": ";
        what_ += detail_;
    }
}

} // namespace ostraline
