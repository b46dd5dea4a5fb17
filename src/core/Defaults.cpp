/*
 * Keeps settings in a property list file and announces each key whose value may read differently.
 * A write compares, stores, syncs, updates m_known and only then emits changed. The watcher on the
 * same file leads to reload(), which compares the file with m_known, so that the program's own
 * writes are not announced a second time. StoredSetting holds no stored value itself: it reads and
 * writes through the shared Defaults and passes on changed for its own key.
 */
#include "Defaults.h"

#include "PathWatcher.h"
#include "UserDefaults.h"

#include <QDir>
#include <QJSValue>

namespace {
// QML hands over JavaScript values; the property list stores plain ones.
QVariant plain(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<QJSValue>())
        return value.value<QJSValue>().toVariant();
    return value;
}
} // namespace

Defaults::Defaults(std::unique_ptr<UserDefaults::Store> settings, QObject *parent)
    : QObject(parent),
      m_settings(std::move(settings))
{
    Q_ASSERT(m_settings);
    // Filled before the watcher is connected, so that the first reload has something to compare
    // with; against an empty map every key would count as new.
    m_known = readAll();
    auto *watcher = new PathWatcher(m_settings->fileName(), this);
    connect(watcher, &PathWatcher::changed, this, &Defaults::reload);
}

QVariantMap Defaults::readAll() const
{
    QVariantMap all;
    const QStringList keys = m_settings->allKeys();
    for (const QString &key : keys)
        all.insert(key, m_settings->value(key));
    return all;
}

void Defaults::reload()
{
    m_settings->sync();
    const QVariantMap now = readAll();
    QStringList differing;
    for (auto it = now.begin(); it != now.end(); ++it) {
        if (!m_known.contains(it.key()) || m_known.value(it.key()) != it.value())
            differing.append(it.key());
    }
    // Keys gone from the file stand only in the old map: with {a: 1, b: 2} held and {a: 1, c: 3}
    // read, the loop above finds c and this one b.
    for (auto it = m_known.begin(); it != m_known.end(); ++it) {
        if (!now.contains(it.key()))
            differing.append(it.key());
    }
    // Replaced before any signal goes out, so that a slot which writes a key updates the new map
    // and its entry is not overwritten afterwards.
    m_known = now;
    for (const QString &key : differing)
        emit changed(key);
}

Defaults::~Defaults() = default;

QVariant Defaults::value(const QString &key, const QVariant &defaultValue) const
{
    if (!m_settings->contains(key)) {
        if (const auto registered = m_registered.constFind(key); registered != m_registered.cend())
            return *registered;
    }
    return m_settings->value(key, plain(defaultValue));
}

void Defaults::registerDefaults(const QVariantMap &values)
{
    for (auto entry = values.cbegin(); entry != values.cend(); ++entry) {
        const QVariant value = plain(entry.value());
        // value() gives an invalid QVariant for an absent key, so contains() tells that apart from
        // a key registered with an invalid value.
        if (m_registered.value(entry.key()) == value && m_registered.contains(entry.key()))
            continue;
        m_registered.insert(entry.key(), value);
        // A stored value hides the registered default, so readers of such a key see no change.
        if (!m_settings->contains(entry.key()))
            emit changed(entry.key());
    }
}

bool Defaults::contains(const QString &key) const { return m_settings->contains(key); }

void Defaults::setValue(const QString &key, const QVariant &value)
{
    const QVariant stored = plain(value);
    if (!stored.isValid() || stored.isNull()) {
        remove(key);
        return;
    }
    if (m_settings->contains(key) && m_settings->value(key) == stored)
        return;
    m_settings->setValue(key, stored);
    m_settings->sync();
    // Held as the store returns it, because reload() compares with values read the same way.
    m_known.insert(key, m_settings->value(key));
    emit changed(key);
}

void Defaults::remove(const QString &key)
{
    if (!m_settings->contains(key))
        return;
    m_settings->remove(key);
    m_settings->sync();
    m_known.remove(key);
    emit changed(key);
}

Defaults *Defaults::makeShared()
{
    const QString file = QDir::homePath() + QStringLiteral("/Library/Preferences/")
                         + QLatin1String(UserDefaults::domain) + QStringLiteral(".plist");
    return new Defaults(UserDefaults::openAt(file));
}

StoredSetting::StoredSetting(QObject *parent)
    : QObject(parent)
{
    connect(Defaults::shared(), &Defaults::changed, this, [this](const QString &changedKey) {
        if (changedKey == m_key)
            emit valueChanged();
    });
}

void StoredSetting::setKey(const QString &key)
{
    if (m_key == key)
        return;
    m_key = key;
    emit keyChanged();
    emit valueChanged();
}

void StoredSetting::setDefaultValue(const QVariant &value)
{
    const QVariant stored = plain(value);
    if (m_defaultValue == stored)
        return;
    m_defaultValue = stored;
    emit defaultValueChanged();
    if (!m_key.isEmpty() && !Defaults::shared()->contains(m_key))
        emit valueChanged();
}

QVariant StoredSetting::value() const
{
    if (m_key.isEmpty())
        return m_defaultValue;
    return Defaults::shared()->value(m_key, m_defaultValue);
}

void StoredSetting::setValue(const QVariant &value)
{
    if (!m_key.isEmpty())
        Defaults::shared()->setValue(m_key, value);
}
