#pragma once

#include "SharedInstance.h"
#include "UserDefaults.h"

#include <QObject>
#include <QQmlEngine>
#include <QVariant>

#include <memory>

// The program's user defaults for C++ and QML. Every write goes to the file at once and is
// announced with changed(key), so that every view bound to the key follows. The file is watched:
// what another process writes into it while the program runs is read at once and announced the
// same way, key by key.
//
// QML reads the singleton Defaults. The application installs the program's defaults before it
// loads any QML: Defaults::setShared(new Defaults(UserDefaults::open(), app)). Until then, as in
// tests and the load test, shared() keeps them under $HOME, which the test environment points
// into the build folder, so that no test writes into the user's real home.
class Defaults : public QObject, public SharedInstance<Defaults>
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit Defaults(std::unique_ptr<UserDefaults::Store> settings, QObject *parent = nullptr);
    ~Defaults() override;

    // While the key is absent: its registered default, else `defaultValue`.
    Q_INVOKABLE QVariant value(const QString &key, const QVariant &defaultValue = {}) const;
    // Defaults that apply while a key is absent, for this run only: they are never written.
    void registerDefaults(const QVariantMap &values);
    Q_INVOKABLE bool contains(const QString &key) const;
    // An equal value writes nothing and stays silent; an undefined value removes the key.
    Q_INVOKABLE void setValue(const QString &key, const QVariant &value);
    Q_INVOKABLE void remove(const QString &key);

    // Reads the file again and announces every key whose value differs from what was held.
    // The file watch calls it; tests may call it to skip the wait.
    void reload();

    // The defaults of the home folder: $HOME points into the build folder in tests.
    static Defaults *makeShared();

signals:
    void changed(const QString &key);

private:
    std::unique_ptr<UserDefaults::Store> m_settings;
    // Every key's value as last read or written, to tell which keys a reload changed.
    QVariantMap m_known;
    QVariantMap m_registered;

    QVariantMap readAll() const;
};

// One stored setting as a QML property: StoredSetting { key: "introGesehen"; defaultValue: false }.
// Reading `value` gives the stored value or the default; writing it stores at once.
class StoredSetting : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString key READ key WRITE setKey NOTIFY keyChanged)
    Q_PROPERTY(QVariant defaultValue READ defaultValue WRITE setDefaultValue NOTIFY defaultValueChanged)
    Q_PROPERTY(QVariant value READ value WRITE setValue NOTIFY valueChanged)

public:
    explicit StoredSetting(QObject *parent = nullptr);

    QString key() const { return m_key; }
    void setKey(const QString &key);
    QVariant defaultValue() const { return m_defaultValue; }
    void setDefaultValue(const QVariant &value);
    QVariant value() const;
    void setValue(const QVariant &value);

signals:
    void keyChanged();
    void defaultValueChanged();
    void valueChanged();

private:
    QString m_key;
    QVariant m_defaultValue;
};
