#include "UserDefaults.h"

#include "PropertyList.h"

#include <QDir>
#include <QFile>

namespace UserDefaults {

QVariant toPropertyListValue(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::QString:
    case QMetaType::Double:
    case QMetaType::QByteArray:
    case QMetaType::LongLong:
        return value;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::Short:
    case QMetaType::UShort:
        return QVariant::fromValue(value.toLongLong());
    case QMetaType::ULongLong:
    case QMetaType::ULong: {
        const qulonglong n = value.toULongLong();
        return n <= qulonglong(std::numeric_limits<qint64>::max()) ? QVariant::fromValue(qint64(n)) : QVariant();
    }
    case QMetaType::Float:
        return QVariant::fromValue(value.toDouble());
    case QMetaType::QDateTime:
        return QVariant::fromValue(value.toDateTime().toUTC());
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        QVariantList list;
        for (const QVariant &element : value.toList()) {
            const QVariant converted = toPropertyListValue(element);
            if (!converted.isValid())
                return {};
            list.append(converted);
        }
        return list;
    }
    case QMetaType::QVariantMap: {
        QVariantMap map;
        const QVariantMap source = value.toMap();
        for (auto it = source.begin(); it != source.end(); ++it) {
            const QVariant converted = toPropertyListValue(it.value());
            if (!converted.isValid())
                return {};
            map.insert(it.key(), converted);
        }
        return map;
    }
    default:
        return {};
    }
}

static bool readDefaults(QIODevice &device, QSettings::SettingsMap &map)
{
    const auto parsed = PropertyList::parse(device.readAll());
    if (!parsed.ok() || parsed.value.typeId() != QMetaType::QVariantMap)
        return false;
    const QVariantMap root = parsed.value.toMap();
    for (auto it = root.begin(); it != root.end(); ++it)
        map.insert(it.key(), it.value());
    return true;
}

static bool writeDefaults(QIODevice &device, const QSettings::SettingsMap &map)
{
    QVariantMap root;
    for (auto it = map.begin(); it != map.end(); ++it) {
        const QVariant value = toPropertyListValue(it.value());
        if (value.isValid())
            root.insert(it.key(), value);
    }
    const QByteArray bytes = PropertyList::toBinary(root);
    return !bytes.isEmpty() && device.write(bytes) == bytes.size();
}

QSettings::Format format()
{
    static const QSettings::Format registered =
        QSettings::registerFormat(QStringLiteral("plist"), readDefaults, writeDefaults, Qt::CaseSensitive);
    return registered;
}

QString path()
{
    // The process's home, as the defaults system finds it; tests point HOME into the build folder.
    const QString home = QDir::homePath();
    return home + QStringLiteral("/Library/Preferences/") + QLatin1String(domain) + QStringLiteral(".plist");
}

std::unique_ptr<QSettings> openAt(const QString &file) { return std::make_unique<QSettings>(file, format()); }

std::unique_ptr<QSettings> open() { return openAt(path()); }

} // namespace UserDefaults
