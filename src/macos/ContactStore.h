#pragma once

#include "Contact.h"

#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The user's contacts database (the Contacts framework's store): access, fetching, accounts and
// one-change saves. Thread-safe: every call takes the store's lock for its own duration.
//
// Stand-in: a folder of accounts, AddressBook/Sources/<account>/ with an Info.plist (Name, Type,
// ReadOnly, Drops) and one vCard 4.0 file per card, <identifier>.vcf, its thumbnail beside it in
// <identifier>.thumbnail; AddressBook/Store.plist names the default account and the linked cards.
class ContactStore
{
public:
    enum Status { NotDetermined = 0, Restricted = 1, Denied = 2, Authorized = 3 };

    // CNErrorDomain codes.
    static constexpr int accessDenied = 100;
    static constexpr int recordDoesNotExist = 200;
    static constexpr int recordNotWritable = 206;
    static constexpr int parentContainerNotWritable = 207;
    static constexpr int dataAccessFailed = 2;

    struct Error {
        QString domain;
        qint64 code = 0;
        QString description;
        bool operator==(const Error &) const = default;
    };

    // Scan: every field but the full picture (whose presence imageDataAvailable still tells).
    enum class Fields { Scan, All };

    struct Fetched {
        QList<Contact> contacts; // what was delivered, in the store's order, also when it failed
        std::optional<Error> error;
    };

    struct Container {
        QString identifier;
        QString name; // may be empty
        int type = 0; // 1 local, 2 Exchange, 3 CardDAV
    };

    // The stand-in's AddressBook folder (~/Library/Application Support/AddressBook by default).
    explicit ContactStore(const QString &folder = defaultFolder());
    static QString defaultFolder();

    static Status authorizationStatus();
    // Asks the user when not yet determined; returns when answered.
    static void requestAccess();

    // Unified: linked cards as one contact under the first card's identifier. Identifiers limit
    // the result; a unified identifier stands for all of its cards.
    Fetched fetch(Fields fields, bool unified, const std::optional<QStringList> &identifiers = std::nullopt) const;

    // The card's account first; none when the query fails.
    std::optional<QList<Container>> containersOfContact(const QString &identifier) const;
    QString defaultContainerIdentifier() const;

    // One change each; none when saved. Update and delete apply only to the revision read.
    std::optional<Error> update(const Contact &contact);
    // Adds to the account (empty: the default one); sets the new card's identifier.
    std::optional<Error> add(Contact &contact, const QString &container = {});
    std::optional<Error> remove(const Contact &contact);

    // Whether the store reads a card with these fields back once saved: update() and add() refuse
    // (dataAccessFailed) one that is larger or has more values than any card is read with.
    static bool keeps(const ContactFields &contact);

    static std::optional<QString> fullName(const ContactFields &contact);
    // A null image when the bytes are no picture.
    static QImage picture(const QByteArray &bytes);

    // Whether a text can name a card or an account file: letters, digits and '-', at most 64.
    static bool validIdentifier(const QString &identifier);

private:
    QString m_folder;
};
