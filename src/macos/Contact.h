#pragma once

#include "VCard.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// A contact card as the Contacts framework gives it: every field it knows, and the card's
// properties without a field, kept whole.

struct LabeledText {
    QString label; // empty: no label
    QString value;
    bool operator==(const LabeledText &) const = default;
};

struct PostalAddress {
    QString street;
    QString city;
    QString state;
    QString postalCode;
    QString country;
    bool operator==(const PostalAddress &) const = default;
};

struct LabeledPostal {
    QString label;
    PostalAddress value;
    bool operator==(const LabeledPostal &) const = default;
};

struct DateComponents {
    std::optional<int> year;
    int month = 0;
    int day = 0;
    bool operator==(const DateComponents &) const = default;
};

struct LabeledDate {
    QString label;
    DateComponents value;
    bool operator==(const LabeledDate &) const = default;
};

// What a card says; equal values mean an equal card, wherever it is stored.
struct ContactFields {
    QString namePrefix;
    QString givenName;
    QString middleName;
    QString familyName;
    QString nameSuffix;
    QString nickname;
    QString organizationName;
    QString departmentName;
    QString jobTitle;
    QList<LabeledText> phoneNumbers;
    QList<LabeledText> emailAddresses;
    QList<LabeledText> urlAddresses;
    QList<LabeledPostal> postalAddresses;
    std::optional<DateComponents> birthday;
    QList<LabeledDate> dates;
    QList<LabeledText> contactRelations;
    QList<LabeledText> socialProfiles;
    QList<LabeledText> instantMessageAddresses;
    QString note;
    QByteArray imageData; // empty when not fetched or not set
    QByteArray thumbnailImageData;
    bool imageDataAvailable = false;
    QList<VCard::Property> extra;
    bool operator==(const ContactFields &) const = default;
};

struct Contact : ContactFields {
    QString identifier; // for a unified contact, its first card's
    // The store's bookkeeping: the revision read (saves apply only to it), the unified contact the
    // card belongs to, and whether every field was read (only such a card can be saved).
    QString revision;
    QString unifiedIdentifier;
    bool complete = false;
    bool operator==(const Contact &) const = default;

    const ContactFields &fields() const { return *this; }
};
