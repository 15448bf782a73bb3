#include "session/CancellationToken.hpp"

namespace ostraline {

struct CancellationToken::State {
    std::stop_source source;
    CancellationNotifier notifier;
};

CancellationToken::CancellationToken()
    : state_(std::make_shared<State>()) {}

void CancellationToken::cancel() const {
    // request_stop() is true only for the first request, so the signal goes out once.
    if (state_->source.request_stop()) emit state_->notifier.cancelled();
}

bool CancellationToken::isCancelled() const noexcept {
    return state_->source.stop_requested();
}

std::stop_token CancellationToken::stopToken() const noexcept {
    return state_->source.get_token();
}

CancellationNotifier* CancellationToken::notifier() const noexcept {
    return &state_->notifier;
}

} // namespace ostraline
