/*
 * Turns the answers of the capture, input and caption services into permission states, holding
 * nothing between calls but the options. A request enters at stateOf, which hands the item to
 * probe and turns anything thrown there into notAsked, so callers need no error handling. Inside
 * probe each item has its own check, and only the microphone's can lead to denied.
 */
#include "shell/SystemPermissionProbes.hpp"

#include "captions/CaptionTranscriber.hpp"
#include "capture/CaptureAccess.hpp"
#include "capture/InputMonitor.hpp"

#include <QtGlobal>

namespace ostraline {

namespace {

using State = Permissions::State;

State grantedWhen(bool condition) {
    return condition ? State::granted : State::notAsked;
}

} // namespace

SystemPermissionProbes::SystemPermissionProbes()
    : SystemPermissionProbes(Options{}) {}

SystemPermissionProbes::SystemPermissionProbes(Options options)
    : options_(std::move(options)) {}

// A session type that is set decides alone: with "tty" the answer is false even if WAYLAND_DISPLAY
// is set.
bool SystemPermissionProbes::isWaylandSession() {
    const QString type = qEnvironmentVariable("XDG_SESSION_TYPE");
    if (!type.isEmpty()) return type.compare(u"wayland", Qt::CaseInsensitive) == 0;
    return !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

Permissions::State SystemPermissionProbes::stateOf(Permissions::Item item) {
    try {
        return probe(item);
    } catch (...) {
        // A check that cannot be made says nothing is there; the sheet then shows where to look.
        return State::notAsked;
    }
}

Permissions::State SystemPermissionProbes::probe(Permissions::Item item) const {
    switch (item) {
    case Permissions::Item::screenRecording:
        // The session test comes first, so under Wayland the screen is not tried at all.
        return grantedWhen(!isWaylandSession() && CaptureAccess::canCaptureScreen(options_.display));
    case Permissions::Item::accessibility:
        return grantedWhen(InputMonitor::isEventTapPermitted(options_.display));
    case Permissions::Item::microphone:
        switch (CaptureAccess::microphone()) {
        case CaptureAccess::Microphone::available:
            return State::granted;
        case CaptureAccess::Microphone::refused:
            return State::denied;
        case CaptureAccess::Microphone::missing:
            return State::notAsked;
        }
        // Reached only by a value outside the three enumerators above.
        return State::notAsked;
    case Permissions::Item::speech:
        return grantedWhen(options_.speechModels.empty()
                               ? CaptionTranscriber::isAuthorized()
                               : CaptionTranscriber::isAuthorized(options_.speechModels));
    }
    return State::notAsked;
}

} // namespace ostraline
