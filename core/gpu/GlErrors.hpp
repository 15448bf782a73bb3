#pragma once
#ifndef OSTRALINE_INSIDE_GPU
#error "gpu/GlErrors.hpp is internal to ostraline::gpu"
#endif

#include <string>

namespace ostraline {

// Internal to the GL layer: reading the driver's error state without mistaking an error left by other
// code in a shared context (the preview's) for one of ours.

/// Empties the context's error flags (bounded, since a lost context can report errors forever).
void drainGlErrors() noexcept;

/// The first pending GL error as its enumerator name ("GL_OUT_OF_MEMORY"), or an empty text when none is
/// pending. Drains the flags it reads.
std::string takeGlError() noexcept;

} // namespace ostraline
