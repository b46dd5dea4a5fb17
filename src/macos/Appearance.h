#pragma once

#include <QObject>

class PathWatcher;

// The desktop's light or dark appearance.
namespace Appearance {

bool isDark();

} // namespace Appearance

// Announces when the desktop's appearance changes while the program runs.
class AppearanceWatcher : public QObject
{
    Q_OBJECT

public:
    explicit AppearanceWatcher(QObject *parent = nullptr);

    bool isDark() const { return m_dark; }

signals:
    void darkChanged(bool dark);

private:
    PathWatcher *m_watcher = nullptr;
    bool m_dark = false;
};
