#pragma once
// What the shell's tests hand the permissions model in place of the desktop: probes that answer
// the states a test sets (and count how often they were asked), and a launcher that records what
// would have been started or opened, starting only the programs a test says exist.

#include "shell/DesktopLauncher.hpp"
#include "shell/PermissionProbes.hpp"
#include "shell/Permissions.hpp"

#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <array>
#include <memory>
#include <vector>

namespace ostraline::test {

using State = Permissions::State;
using Item = Permissions::Item;

// The states, in the order of Permissions::allItems.
using States = std::array<State, 4>;

class SetProbes : public PermissionProbes {
public:
    struct Shared {
        States states = {State::notAsked, State::notAsked, State::notAsked, State::notAsked};
        int asked = 0;
        bool needsX11Session = false;
    };
    explicit SetProbes(std::shared_ptr<Shared> shared)
        : shared_(std::move(shared)) {}
    State stateOf(Item item) override {
        ++shared_->asked;
        return shared_->states[static_cast<std::size_t>(item)];
    }
    bool needsX11Session() override { return shared_->needsX11Session; }

private:
    std::shared_ptr<Shared> shared_;
};

class RecordingLauncher : public DesktopLauncher {
public:
    struct Shared {
        QSet<QString> installed; // the programs that start
        std::vector<Permissions::Command> started;
        std::vector<Permissions::Command> refused;
        std::vector<QUrl> opened;
    };
    explicit RecordingLauncher(std::shared_ptr<Shared> shared)
        : shared_(std::move(shared)) {}
    bool startProgram(const QString& program, const QStringList& arguments) override {
        const bool starts = shared_->installed.contains(program);
        (starts ? shared_->started : shared_->refused).push_back({program, arguments});
        return starts;
    }
    bool openUrl(const QUrl& url) override {
        shared_->opened.push_back(url);
        return true;
    }

private:
    std::shared_ptr<Shared> shared_;
};

// A permissions model over set probes and a recording launcher, with both records at hand.
struct PermissionsFixture {
    std::shared_ptr<SetProbes::Shared> probes = std::make_shared<SetProbes::Shared>();
    std::shared_ptr<RecordingLauncher::Shared> launcher = std::make_shared<RecordingLauncher::Shared>();
    QUrl helpPage = QUrl(QStringLiteral("file:///usr/share/ostraline/help/permissions.html"));

    std::unique_ptr<Permissions> make() const {
        return std::make_unique<Permissions>(std::make_unique<SetProbes>(probes),
                                             std::make_unique<RecordingLauncher>(launcher), helpPage);
    }
};

} // namespace ostraline::test
