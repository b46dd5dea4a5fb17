#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>

// An AppleScript run inside this process (NSAppleScript), for the few Apple events the program
// sends itself. Only the scripts the program uses are understood.
class AppleScript
{
public:
    // Absent when the source cannot be compiled.
    static std::optional<AppleScript> make(const QString &source);

    // Runs the script synchronously. Absent on success; otherwise the error dictionary, with the
    // error number under "NSAppleScriptErrorNumber" (an int) and a text under
    // "NSAppleScriptErrorMessage" where there is one.
    std::optional<QVariantMap> execute() const;

private:
    static std::optional<QVariantMap> pressForceQuitKeys();
    explicit AppleScript(QString source)
        : m_source(std::move(source))
    {}
    QString m_source;
};
