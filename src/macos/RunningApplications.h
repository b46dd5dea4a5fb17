#pragma once

#include "Fd.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

enum class ActivationPolicy { Regular, Accessory, Prohibited };

// One running application of the current user: a process whose executable lies in an .app bundle.
struct RunningApplication {
    qint32 pid = 0;
    QString bundleIdentifier; // empty when its Info.plist names none
    QString bundlePath;
    QString executablePath;
    QString localizedName;
    ActivationPolicy activationPolicy = ActivationPolicy::Regular;
    std::optional<QDateTime> launchDate;
    bool finishedLaunching = false;
    quint64 startTicks = 0; // tells a reused process id apart

    bool operator==(const RunningApplication &) const = default;
};

namespace RunningApplications {

// In launch order.
QList<RunningApplication> all();
QList<RunningApplication> withBundleIdentifier(const QString &bundleIdentifier);
// The program's own process, when it runs from a bundle.
std::optional<RunningApplication> current();

// True once the process has ended (or its id now names another process).
bool isTerminated(const RunningApplication &application);
// Requests; each returns whether it could be sent. Both send nothing and answer false when the
// simulated Mac's state quit/<bundle id> says "refused"; how the application answers the request
// otherwise is its own matter (macsim/README.md, "quit/<bundle id>").
bool terminate(const RunningApplication &application);
bool forceTerminate(const RunningApplication &application);
bool activate(const RunningApplication &application);

// The activation policy that an Info.plist asks for.
ActivationPolicy policyFor(const QVariantMap &info);

// A handle on the process itself (a pidfd), so that a signal or an existence test never reaches
// another process that has taken over the id.
class ProcessHandle
{
public:
    // Absent when the application's process has ended (or its id names another one by now).
    static std::optional<ProcessHandle> open(const RunningApplication &application);

    // False once the process has ended, a zombie included.
    bool exists() const;
    bool kill() const;

private:
    explicit ProcessHandle(int fd)
        : m_fd(fd)
    {}
    Fd m_fd;
};

} // namespace RunningApplications
