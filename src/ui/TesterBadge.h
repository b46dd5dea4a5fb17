#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QVariantMap>

#include <optional>

class Defaults;

// The name a personal test build carries, under "ClearnookTester" in the bundle information.
// A usable name found there is also kept in the user defaults under the same key, so that a
// later build without it still shows it.
namespace TesterVersion {

inline constexpr const char *key = "ClearnookTester";

// Read afresh each time from the program's bundle and Defaults::shared().
std::optional<QString> name();
// The same from a given bundle information (empty map: no bundle) and defaults.
std::optional<QString> name(const QVariantMap &bundleInfo, Defaults &defaults);

} // namespace TesterVersion

// QML: TesterVersion.name, "" when there is none; follows changes of the stored name.
class TesterVersionInfo : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(TesterVersion)
    QML_SINGLETON
    Q_PROPERTY(QString name READ name NOTIFY nameChanged)

public:
    explicit TesterVersionInfo(QObject *parent = nullptr);

    QString name() const { return TesterVersion::name().value_or(QString()); }

signals:
    void nameChanged();
};
