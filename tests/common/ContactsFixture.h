/*
 * Builds an address book on disk for a test: each account is a folder under Sources with an
 * Info.plist and one .vcf file per card, while links and the default account go into Store.plist.
 * The constructor points MACSIM_ROOT into the temporary folder before it writes the first state.
 * An account has to be made before its cards, since writing a card creates no folder. Store.plist
 * appears only with the first link or default account.
 */
#pragma once

#include "ContactCard.h"
#include "ContactStore.h"
#include "PropertyList.h"
#include "Simulation.h"
#include "VCard.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>

// A contacts store in a temporary folder, with the simulated Mac's state files beside it
// (MACSIM_ROOT), access granted. One per test; it restores MACSIM_ROOT when it goes.
class ContactsFixture
{
public:
    ContactsFixture()
        : m_oldRoot(qgetenv("MACSIM_ROOT"))
    {
        // Without the folder the simulated Mac would be a relative path.
        if (!m_dir.isValid())
            qFatal("no temporary folder");
        qputenv("MACSIM_ROOT", m_dir.filePath(QStringLiteral("mac")).toUtf8());
        QDir().mkpath(folder() + QStringLiteral("/Sources"));
        state(QStringLiteral("authorization"), QStringLiteral("authorized"));
    }
    ~ContactsFixture()
    {
        // A null value means the variable was not set at all, so it is removed again; one set to
        // an empty string is put back as empty.
        if (m_oldRoot.isNull())
            qunsetenv("MACSIM_ROOT");
        else
            qputenv("MACSIM_ROOT", m_oldRoot);
    }
    ContactsFixture(const ContactsFixture &) = delete;
    ContactsFixture &operator=(const ContactsFixture &) = delete;

    QString folder() const { return m_dir.filePath(QStringLiteral("AddressBook")); }
    ContactStore store() const { return ContactStore(folder()); }

    bool state(const QString &key, const QString &value)
    {
        // setState() answers with a text, and an empty one counts as success.
        return Simulation::setState(QStringLiteral("contacts"), key, value).isEmpty();
    }
    void clearState(const QString &key) { QFile::remove(Simulation::statePath(QStringLiteral("contacts"), key)); }

    void account(const QString &identifier, const QString &name, int type = 1, bool readOnly = false,
                 const QStringList &drops = {}, bool isDefault = false)
    {
        QDir().mkpath(accountPath(identifier));
        QVariantMap info{{QStringLiteral("Name"), name},
                         {QStringLiteral("Type"), qint64(type)},
                         {QStringLiteral("ReadOnly"), readOnly},
                         {QStringLiteral("Drops"), QVariant(QVariantList(drops.cbegin(), drops.cend()))}};
        PropertyList::writeFile(accountPath(identifier) + QStringLiteral("/Info.plist"), info,
                                PropertyList::Format::Xml);
        // A later default account replaces an earlier one; passing false leaves the recorded
        // default as it is.
        if (isDefault) {
            m_store.insert(QStringLiteral("DefaultContainer"), identifier);
            writeStore();
        }
    }

    void link(const QStringList &identifiers)
    {
        QVariantList links = m_store.value(QStringLiteral("Links")).toList();
        // The QVariant around the list keeps each group as one element: link({a, b}) and then
        // link({c, d}) give [[a, b], [c, d]], where appending the bare list would give [a, b, c,
        // d].
        links += QVariant(QVariantList(identifiers.cbegin(), identifiers.cend()));
        m_store.insert(QStringLiteral("Links"), links);
        writeStore();
    }

    bool card(const QString &account, const QString &identifier, const ContactFields &fields)
    {
        return writeRaw(account, identifier, VCard::write(ContactCard::toCard(fields)));
    }

    bool writeRaw(const QString &account, const QString &identifier, const QByteArray &bytes)
    {
        // The bytes reach the card's path only on commit(), so a failed write leaves an earlier
        // card there unchanged.
        QSaveFile file(cardPath(account, identifier));
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
    }

    QString accountPath(const QString &identifier) const { return folder() + QStringLiteral("/Sources/") + identifier; }
    QString cardPath(const QString &account, const QString &identifier) const
    {
        return accountPath(account) + u'/' + identifier + QStringLiteral(".vcf");
    }

    // The card as stored, all fields; none when it is gone or unreadable.
    std::optional<ContactFields> stored(const QString &account, const QString &identifier) const
    {
        QFile file(cardPath(account, identifier));
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        const VCard::Parsed parsed = VCard::parse(file.readAll());
        if (!parsed.card)
            return std::nullopt;
        return ContactCard::fromCard(*parsed.card);
    }

private:
    void writeStore()
    {
        // Writes the whole map each time, so links and the default container set earlier stay in
        // the file.
        PropertyList::writeFile(folder() + QStringLiteral("/Store.plist"), m_store, PropertyList::Format::Xml);
    }

    QTemporaryDir m_dir;
    QByteArray m_oldRoot;
    QVariantMap m_store;
};
