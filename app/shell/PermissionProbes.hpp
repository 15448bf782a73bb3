#pragma once
// Where the permission states come from: a probe answers the current state of one permission each
// time it is asked. The application uses SystemPermissionProbes; tests hand the model their own.
// Called on the GUI thread; an answer must come back within a moment (a probe that waits on a
// service bounds the wait).

#include "shell/Permissions.hpp"

namespace ostraline {

class PermissionProbes {
public:
    virtual ~PermissionProbes() = default;
    virtual Permissions::State stateOf(Permissions::Item item) = 0;
    // Whether the desktop session cannot be recorded at all, so that screen recording needs a
    // session of another kind (an X11 session) rather than anything set up in this one.
    virtual bool needsX11Session() { return false; }
};

} // namespace ostraline
