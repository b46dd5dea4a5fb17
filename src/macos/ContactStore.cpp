/*
 * Keeps contacts as vCard files with optional thumbnail files, one folder per account below
 * Sources, beside a Store.plist that holds the linked sets and the default account. An operation
 * takes the store's lock and then builds a fresh Layout from disk, so nothing listed is cached
 * between calls. Reading goes from Layout through readCard() and, for linked cards, unify().
 * Changes run beforeSave() under the exclusive lock, look the card up again, compare its revision
 * with the caller's, and replace or remove the files. Access, answers and forced failures come
 * from Simulation's state.
 */
#include "ContactStore.h"

#include "ContactCard.h"
#include "Fd.h"
#include "MacosLog.h"
#include "PropertyList.h"
#include "Simulation.h"
#include "UntrustedFile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QSaveFile>
#include <QSet>
#include <QUuid>
#include <QtConcurrent>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string_view>
#include <vector>

namespace {

const QString domain = QStringLiteral("CNErrorDomain");
const QString facility = QStringLiteral("contacts");

// Codes without a case of their own, dataAccessFailed among them, keep their number and get the
// general text.
ContactStore::Error error(int code)
{
    switch (code) {
    case ContactStore::accessDenied:
        return {domain, code, QStringLiteral("Der Zugriff auf die Kontakte wurde verweigert.")};
    case ContactStore::recordDoesNotExist:
        return {domain, code, QStringLiteral("Der Eintrag existiert nicht.")};
    case ContactStore::recordNotWritable:
        return {domain, code, QStringLiteral("Der Eintrag lässt sich nicht ändern.")};
    case ContactStore::parentContainerNotWritable:
        return {domain, code, QStringLiteral("Das Konto lässt sich nicht ändern.")};
    default:
        return {domain, code, QStringLiteral("Auf die Kontaktdaten ließ sich nicht zugreifen.")};
    }
}

// The store's lock: shared for reading, exclusive for a change; released with the object.
class Lock
{
public:
    // The constructor waits until the lock is granted. An flock belongs to one opening of the
    // file, so a second Lock taken in the same call would wait for the first one forever whenever
    // either is exclusive. Helpers below therefore take no lock and rely on their caller's.
    Lock(const QString &folder, bool exclusive)
    {
        // The store's own lock file: never through a link, never waiting on a FIFO in its place.
        const QByteArray path = QFile::encodeName(folder + QStringLiteral("/.lock"));
        // O_CLOEXEC matters for the lock too: a program started meanwhile would inherit the
        // descriptor and keep the lock held after this object is gone.
        const int flags = O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
        m_fd.reset(::open(path.constData(), flags, 0644)); // shape: the store's own lock, made by it
        if (m_fd.valid())
            ::flock(m_fd.get(), exclusive ? LOCK_EX : LOCK_SH);
    }

private:
    Fd m_fd;
};

// One folder below Sources with the settings of its Info.plist. Cards point at these objects, so
// the list that holds them must not grow or be copied apart once cards have been listed.
struct Account {
    QString identifier;
    QString path;
    std::shared_ptr<const Fd> folder; // opened once: its cards are read relative to it
    QString name;
    int type = 0;
    bool readOnly = false;
    // Names of contact fields that applyDrops() empties before a save; a name it does not know has
    // no effect.
    QStringList drops;
};

// A listed card, not yet read. It borrows its account from the Layout and must not outlive it.
struct CardFile {
    QString identifier;
    const Account *account = nullptr;
    bool thumbnail = false; // an entry of that name is in the folder, of whatever kind
    quint64 head = 0;       // the identifier's first eight letters, so that most comparisons stop there
    QString path() const { return account->path + u'/' + identifier + QStringLiteral(".vcf"); }
    QString thumbnailPath() const { return account->path + u'/' + identifier + QStringLiteral(".thumbnail"); }
};

// Valid identifiers are ASCII: the first eight letters, first letter highest, compare as the bytes do.
quint64 headOf(QStringView identifier)
{
    // The value is padded with zeros, which sort below any valid letter, so a short identifier
    // comes before its longer continuations: "AB" gives 0x4142000000000000 and "AB-" gives
    // 0x41422D0000000000.
    quint64 head = 0;
    for (qsizetype k = 0; k < 8; ++k)
        head = head << 8 | (k < identifier.size() ? quint64(identifier[k].unicode() & 0xFF) : 0);
    return head;
}

// Byte order of the identifiers.
bool before(const CardFile &a, const CardFile &b)
{
    // Equal heads settle nothing beyond the eighth letter, so the whole identifiers are compared
    // then. Two accounts' cards with one identifier count as equal, which card() and the stable
    // sort build on.
    return a.head != b.head ? a.head < b.head : a.identifier < b.identifier;
}

// Everything the store holds on disk, listed once per call.
struct Layout {
    // Set only at the very end of readLayout(); a listing that broke off leaves it false, and an
    // empty list of cards then does not mean an empty store.
    bool readable = false;
    QList<Account> accounts;
    QList<CardFile> cards; // by identifier bytes
    QVariantMap storePlist;
    // Linked sets of at least two different identifiers, each with a card in `cards` when read;
    // the first one names the set.
    QList<QStringList> links;
    // The card of that identifier; of two accounts' cards with one identifier, the later account's.
    const CardFile *card(const QString &identifier) const
    {
        const CardFile wanted{identifier, nullptr, false, headOf(identifier)};
        // upper_bound gives the place just past the equal cards, so the one before it is the last
        // of them. If there is none, that place holds a smaller identifier or is the start of the
        // list; both give null.
        const auto after = std::upper_bound(cards.cbegin(), cards.cend(), wanted, before);
        return after == cards.cbegin() || (after - 1)->identifier != identifier ? nullptr : &*(after - 1);
    }
    const Account *account(const QString &identifier) const
    {
        for (const Account &account : accounts) {
            if (account.identifier == identifier)
                return &account;
        }
        return nullptr;
    }
};

// The store's property lists, read as its cards are: never through a link, bounded.
PropertyList::Parsed readPlist(const QString &path)
{
    return PropertyList::readFile(path, VCard::maxBytes, UntrustedFile::Links::Refuse);
}

// Valid names are ASCII: their UTF-16 order is their byte order.
bool byBytes(const QString &a, const QString &b) { return a < b; }

// The identifier in a file name with the given ending, if it is one.
std::optional<QString> identifierOf(std::string_view name, std::string_view ending)
{
    // The name must be longer than the ending, so a file called just ".vcf" yields no empty
    // identifier.
    if (name.size() <= ending.size() || !name.ends_with(ending))
        return std::nullopt;
    // Latin-1 turns each byte into one character, so a byte outside ASCII stays visible as such
    // and validIdentifier() turns the name down.
    const QString identifier = QString::fromLatin1(name.data(), qsizetype(name.size() - ending.size()));
    return ContactStore::validIdentifier(identifier) ? std::optional<QString>(identifier) : std::nullopt;
}

// The cards of an account's folder (regular files, no links) and the identifiers that have an entry
// for a thumbnail, of any kind: one listing, where a look at each name by its path would cost a
// walk down the whole path for every card. False when the folder cannot be listed to its end.
bool listAccount(int folder, QStringList &cards, QSet<QString> &thumbnails)
{
    // The folder is opened anew instead of duplicated: a duplicate would share its read position,
    // and closedir() would close the caller's descriptor if that were handed over directly.
    Fd copy(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    DIR *listing = copy.valid() ? ::fdopendir(copy.get()) : nullptr;
    if (!listing)
        return false;
    copy.release(); // the listing closes it
    // readdir() returns null both at the end and on an error, and only errno tells them apart. It
    // is cleared before each call because the work on an entry, such as fstatat(), may have set
    // it.
    errno = 0;
    while (const dirent *entry = ::readdir(listing)) {
        const std::string_view name(entry->d_name);
        if (const auto card = identifierOf(name, ".vcf")) {
            bool regular = entry->d_type == DT_REG;
            // Some file systems do not report an entry's type in the listing; only then is the
            // entry itself looked at, again without following a link.
            if (entry->d_type == DT_UNKNOWN) {
                struct stat info {};
                regular = ::fstatat(::dirfd(listing), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0
                          && S_ISREG(info.st_mode);
            }
            if (regular)
                cards += *card;
        } else if (const auto thumbnail = identifierOf(name, ".thumbnail")) {
            thumbnails.insert(*thumbnail);
        }
        errno = 0;
    }
    const bool complete = errno == 0;
    ::closedir(listing);
    return complete;
}

Layout readLayout(const QString &folder)
{
    Layout layout;
    const QString sources = folder + QStringLiteral("/Sources");
    QDir sourcesDir(sources);
    if (!sourcesDir.exists() || !sourcesDir.isReadable())
        return layout;
    // Sorted by bytes, because this order decides which account's card wins when two share an
    // identifier.
    QStringList accountNames = sourcesDir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    std::sort(accountNames.begin(), accountNames.end(), byBytes);
    layout.accounts.reserve(accountNames.size());
    for (const QString &name : accountNames) {
        if (!ContactStore::validIdentifier(name))
            continue;
        Account account;
        account.identifier = name;
        account.path = sources + u'/' + name;
        const PropertyList::Parsed info = readPlist(account.path + QStringLiteral("/Info.plist"));
        account.name = PropertyList::string(info.value, QStringLiteral("Name")).value_or(QString());
        // An account without a readable Type counts as 1, one without ReadOnly as writable, and
        // one without Name has an empty name.
        account.type = int(PropertyList::integer(info.value, QStringLiteral("Type")).value_or(1));
        account.readOnly = PropertyList::boolean(info.value, QStringLiteral("ReadOnly")).value_or(false);
        for (const QVariant &drop : PropertyList::array(info.value, QStringLiteral("Drops")).value_or(QVariantList()))
            account.drops += drop.toString();
        layout.accounts += account;
    }
    // A second loop, since the cards keep pointers into layout.accounts: the list has to be
    // complete before the first pointer is taken.
    for (Account &account : layout.accounts) {
        Fd folder(::open(QFile::encodeName(account.path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        QStringList cards;
        QSet<QString> thumbnails;
        // One account that cannot be listed makes the whole layout unreadable. Skipping it would
        // make its cards look deleted, and fetch() would report success with contacts absent.
        if (!folder.valid() || !listAccount(folder.get(), cards, thumbnails))
            return layout;
        account.folder = std::make_shared<const Fd>(std::move(folder));
        layout.cards.reserve(layout.cards.size() + cards.size());
        for (const QString &identifier : cards)
            layout.cards += CardFile{identifier, &account, thumbnails.contains(identifier), headOf(identifier)};
    }
    // Stable: one identifier in two accounts stays in the accounts' order.
    std::stable_sort(layout.cards.begin(), layout.cards.end(), before);
    layout.storePlist = readPlist(folder + QStringLiteral("/Store.plist")).value.toMap();
    for (const QVariant &link : layout.storePlist.value(QStringLiteral("Links")).toList()) {
        QStringList members;
        for (const QVariant &member : link.toList()) {
            const QString identifier = member.toString();
            // Looking up members needs the sorted cards, so links come after the sort. Members
            // without a card and repeated ones are left out: [A, B, B, X] without a card X becomes
            // [A, B], while [A, X] is no link any more.
            if (layout.card(identifier) && !members.contains(identifier))
                members += identifier;
        }
        if (members.size() >= 2)
            layout.links += members;
    }
    layout.readable = true;
    return layout;
}

bool writeStorePlist(const QString &folder, const Layout &layout)
{
    // Starts from the list as it was read, so that the other keys, such as DefaultContainer,
    // survive; only Links is replaced. A set that has shrunk to one card is not written.
    QVariantMap plist = layout.storePlist;
    QVariantList links;
    for (const QStringList &link : layout.links) {
        if (link.size() >= 2)
            links += QVariant(QVariantList(link.cbegin(), link.cend()));
    }
    plist.insert(QStringLiteral("Links"), links);
    return PropertyList::writeFile(folder + QStringLiteral("/Store.plist"), plist, PropertyList::Format::Xml);
}

QString revisionOf(const QByteArray &bytes)
{
    // The revision is the SHA-1 of the card file's exact bytes in hex, 40 characters. It is
    // therefore never empty, and an empty revision can stand for "none" in a contact.
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex());
}

// A card or thumbnail of the store, as anything a user's program may have put there: a FIFO, a
// device, a link or a file past the limit is refused at once. `problem` tells why when it is not read.
std::optional<QByteArray> readBounded(const QString &path, UntrustedFile::Problem *problem = nullptr)
{
    UntrustedFile::Result file = UntrustedFile::read(path, VCard::maxBytes, UntrustedFile::Links::Refuse);
    // Told apart for the caller: a missing file is ordinary for some and gives no warning here,
    // while the other problems are logged.
    if (problem)
        *problem = file.problem;
    if (!file.ok()) {
        if (file.problem != UntrustedFile::Problem::Missing)
            qCWarning(lcMacos).noquote() << "contact store file cannot be read:" << file.error;
        return std::nullopt;
    }
    return std::move(file.bytes);
}

// A file of a card's account, read relative to its folder; as readBounded() otherwise.
std::optional<QByteArray> readBounded(const CardFile &file, const char *ending,
                                      UntrustedFile::Problem *problem = nullptr)
{
    const QByteArray name = file.identifier.toLatin1() + ending;
    // The name is resolved against the folder opened in readLayout(), so the file comes from the
    // very folder that was listed.
    UntrustedFile::Result read =
        UntrustedFile::readAt(file.account->folder->get(), name, VCard::maxBytes, UntrustedFile::Links::Refuse);
    if (problem)
        *problem = read.problem;
    if (!read.ok()) {
        if (read.problem != UntrustedFile::Problem::Missing)
            qCWarning(lcMacos).noquote() << "contact store file cannot be read:"
                                         << file.account->path + u'/' + read.error;
        return std::nullopt;
    }
    return std::move(read.bytes);
}

std::optional<Contact> readCard(const CardFile &file, ContactStore::Fields fields)
{
    const auto bytes = readBounded(file, ".vcf");
    if (!bytes) {
        qCWarning(lcMacos) << "contact card" << file.path() << "cannot be read";
        return std::nullopt;
    }
    const VCard::Parsed parsed = VCard::parse(*bytes);
    if (!parsed.card) {
        qCWarning(lcMacos) << "contact card" << file.path() << "left out:" << parsed.error;
        return std::nullopt;
    }
    Contact contact;
    // Only the field part of the contact is assigned; identifier, revision and completeness belong
    // to the store and are set below.
    static_cast<ContactFields &>(contact) = ContactCard::fromCard(*parsed.card, fields == ContactStore::Fields::All);
    contact.identifier = file.identifier;
    contact.revision = revisionOf(*bytes);
    // A contact read without its full picture is marked incomplete, and update() refuses it:
    // writing it back would lose the picture.
    contact.complete = fields == ContactStore::Fields::All;
    // A card whose thumbnail is there but cannot be read is left out, so that no save drops it.
    // A thumbnail the folder did not list is one that was not there.
    UntrustedFile::Problem thumbnailProblem = UntrustedFile::Problem::Missing;
    std::optional<QByteArray> thumbnail;
    // The listing counted an entry of any kind, so a link or a FIFO under the thumbnail's name is
    // tried here, refused, and leads to the card being left out below. A card without such an
    // entry keeps the problem at Missing and passes.
    if (file.thumbnail)
        thumbnail = readBounded(file, ".thumbnail", &thumbnailProblem);
    if (!thumbnail && thumbnailProblem != UntrustedFile::Problem::Missing) {
        qCWarning(lcMacos) << "contact card" << file.path() << "left out: its thumbnail cannot be read";
        return std::nullopt;
    }
    contact.thumbnailImageData = std::move(thumbnail).value_or(QByteArray());
    return contact;
}

template <typename T>
void appendMissing(QList<T> &to, const QList<T> &from)
{
    // Order is kept: what `to` has comes first, then the new items of `from`. Items count as the
    // same only when equal as a whole, so one number under two labels stays twice.
    for (const T &item : from) {
        if (!to.contains(item))
            to += item;
    }
}

// A unified contact: the first card, completed by the others.
void unify(Contact &into, const Contact &card)
{
    // Each field is filled on its own, and a value already there is never replaced. With "Anna"
    // and no family name first and "Eva Berger" second, the result is "Anna Berger".
    for (auto field :
         {&ContactFields::namePrefix, &ContactFields::givenName, &ContactFields::middleName, &ContactFields::familyName,
          &ContactFields::nameSuffix, &ContactFields::nickname, &ContactFields::organizationName,
          &ContactFields::departmentName, &ContactFields::jobTitle, &ContactFields::note}) {
        if ((into.*field).isEmpty())
            into.*field = card.*field;
    }
    if (!into.birthday)
        into.birthday = card.birthday;
    if (into.imageData.isEmpty())
        into.imageData = card.imageData;
    if (into.thumbnailImageData.isEmpty())
        into.thumbnailImageData = card.thumbnailImageData;
    // Kept apart from imageData, which is empty when the picture was left undecoded; one card with
    // a picture is enough.
    into.imageDataAvailable = into.imageDataAvailable || card.imageDataAvailable;
    appendMissing(into.phoneNumbers, card.phoneNumbers);
    appendMissing(into.emailAddresses, card.emailAddresses);
    appendMissing(into.urlAddresses, card.urlAddresses);
    appendMissing(into.postalAddresses, card.postalAddresses);
    appendMissing(into.dates, card.dates);
    appendMissing(into.contactRelations, card.contactRelations);
    appendMissing(into.socialProfiles, card.socialProfiles);
    appendMissing(into.instantMessageAddresses, card.instantMessageAddresses);
    appendMissing(into.extra, card.extra);
}

// What an account cannot hold is lost when a card is saved there.
void applyDrops(ContactFields &contact, const QStringList &drops)
{
    for (const QString &drop : drops) {
        if (drop == u"socialProfiles")
            contact.socialProfiles.clear();
        else if (drop == u"contactRelations")
            contact.contactRelations.clear();
        else if (drop == u"dates")
            contact.dates.clear();
        else if (drop == u"instantMessageAddresses")
            contact.instantMessageAddresses.clear();
        else if (drop == u"urlAddresses")
            contact.urlAddresses.clear();
        else if (drop == u"note")
            contact.note.clear();
        else if (drop == u"extra")
            contact.extra.clear();
    }
}

// Whether a card written as `bytes` would be read again: within the limits readBounded and
// VCard::parse hold every card to.
bool readableAgain(const VCard::Card &card, const QByteArray &bytes)
{
    return !bytes.isEmpty() && bytes.size() <= VCard::maxBytes && card.properties.size() <= VCard::maxProperties;
}

bool writeCardFiles(const QString &vcf, const QString &thumbnail, const ContactFields &contact, QString *revision)
{
    // The card is built and measured before any file is touched, so one that is too large leaves
    // the stored files as they were.
    const VCard::Card card = ContactCard::toCard(contact);
    const QByteArray bytes = VCard::write(card);
    // A card the store would not read again would be a card lost.
    if (!readableAgain(card, bytes))
        return false;
    QSaveFile file(vcf);
    // QSaveFile writes beside the target and renames on commit, so a write that fails leaves the
    // old card whole. The fallback would overwrite the target in place and is switched off.
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return false;
    // No thumbnail in the contact means none on disk: an old file left there would come back with
    // the next read.
    if (contact.thumbnailImageData.isEmpty()) {
        QFile::remove(thumbnail);
    } else {
        QSaveFile thumb(thumbnail);
        thumb.setDirectWriteFallback(false);
        if (!thumb.open(QIODevice::WriteOnly)
            || thumb.write(contact.thumbnailImageData) != contact.thumbnailImageData.size() || !thumb.commit())
            return false;
    }
    // Hashed from the bytes just written, so it equals what readCard() will compute from the file,
    // and the caller can save again without fetching.
    if (revision)
        *revision = revisionOf(bytes);
    return true;
}

void removeCardFiles(const QString &folder, Layout &layout, const CardFile &file)
{
    QFile::remove(file.path());
    QFile::remove(file.thumbnailPath());
    bool linked = false;
    for (QStringList &link : layout.links)
        linked = link.removeAll(file.identifier) > 0 || linked;
    if (linked)
        writeStorePlist(folder, layout);
}

// Changes made "on another device" just before the next save: lines "delete ID" or "change ID".
void applyMeanwhile(const QString &folder)
{
    const auto lines = Simulation::state(facility, QStringLiteral("meanwhile"));
    if (!lines)
        return;
    // Removed before the lines are carried out, so they apply to one save only.
    QFile::remove(Simulation::statePath(facility, QStringLiteral("meanwhile")));
    for (const QString &line : lines->split(u'\n', Qt::SkipEmptyParts)) {
        const QStringList words = line.simplified().split(u' ');
        if (words.size() != 2)
            continue;
        // Read anew for each line, since the line before may have deleted a card or changed the
        // links.
        Layout layout = readLayout(folder);
        const CardFile *file = layout.card(words[1]);
        if (!file)
            continue;
        if (words[0] == u"delete") {
            removeCardFiles(folder, layout, *file);
        } else if (words[0] == u"change") {
            // Read with all fields, because the card is written back as a whole.
            auto contact = readCard(*file, ContactStore::Fields::All);
            if (!contact)
                continue;
            contact->note += contact->note.isEmpty() ? QStringLiteral("Geändert") : QStringLiteral("\nGeändert");
            writeCardFiles(file->path(), file->thumbnailPath(), *contact, nullptr);
        }
    }
}

// What every save checks first: access, the simulated changes, a forced error.
std::optional<ContactStore::Error> beforeSave(const QString &folder)
{
    if (ContactStore::authorizationStatus() != ContactStore::Authorized)
        return error(ContactStore::accessDenied);
    // The caller must hold the exclusive lock and read its layout only after this call, as cards
    // may be changed or deleted here. That is how a save gets to meet a revision that no longer
    // matches.
    applyMeanwhile(folder);
    if (const auto forced = Simulation::state(facility, QStringLiteral("save-error"))) {
        // The state reads as domain, code and message: "Foo 7 not now" gives domain "Foo", code 7
        // and the message "not now". With fewer than three words or a code that is no number, the
        // general data error is returned.
        const QStringList words = forced->split(u' ');
        bool ok = false;
        const qint64 code = words.value(1).toLongLong(&ok);
        if (words.size() >= 3 && ok)
            return ContactStore::Error{words[0], code, words.mid(2).join(u' ')};
        return error(ContactStore::dataAccessFailed);
    }
    return std::nullopt;
}

} // namespace

ContactStore::ContactStore(const QString &folder)
    : m_folder(folder)
{}

QString ContactStore::defaultFolder()
{
    return QDir::homePath() + QStringLiteral("/Library/Application Support/AddressBook");
}

bool ContactStore::validIdentifier(const QString &identifier)
{
    // Much rests on this rule. Without '/' and '.', an identifier joined to a path stays one name
    // in its folder and cannot run into the endings; being ASCII, it can be compared by headOf()
    // and turned into Latin-1 without loss.
    if (identifier.isEmpty() || identifier.size() > 64)
        return false;
    for (QChar c : identifier) {
        const char16_t u = c.unicode();
        if (!((u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u'-'))
            return false;
    }
    return true;
}

ContactStore::Status ContactStore::authorizationStatus()
{
    const QString value = Simulation::state(facility, QStringLiteral("authorization")).value_or(QString());
    if (value == u"restricted")
        return Restricted;
    if (value == u"denied")
        return Denied;
    if (value == u"authorized")
        return Authorized;
    // No state, or an unknown one, counts as not asked yet.
    return NotDetermined;
}

void ContactStore::requestAccess()
{
    // The question is put once: after an answer the status is no longer NotDetermined and further
    // calls do nothing. Any answer but "deny", or none at all, grants access.
    if (authorizationStatus() != NotDetermined)
        return;
    Simulation::appendEvent(facility, QStringLiteral("request-access"));
    const bool allow = Simulation::state(facility, QStringLiteral("answer")).value_or(QString()) != u"deny";
    Simulation::setState(facility, QStringLiteral("authorization"),
                         allow ? QStringLiteral("authorized") : QStringLiteral("denied"));
}

ContactStore::Fetched ContactStore::fetch(Fields fields, bool unified,
                                          const std::optional<QStringList> &identifiers) const
{
    Fetched result;
    if (authorizationStatus() != Authorized) {
        result.error = error(accessDenied);
        return result;
    }
    Lock lock(m_folder, false);
    const Layout layout = readLayout(m_folder);
    if (!layout.readable) {
        result.error = error(dataAccessFailed);
        return result;
    }
    const auto limit = Simulation::state(facility, QStringLiteral("fetch-fails-after"));
    bool limited = false;
    // A value that is no number leaves `limited` false, and the fetch runs without a simulated
    // failure.
    const qsizetype failAfter = limit ? limit->toLongLong(&limited) : 0;

    QHash<QString, const QStringList *> linkOf;
    for (const QStringList &link : layout.links) {
        for (const QString &member : link)
            linkOf.insert(member, &link);
    }
    // No list asks for all cards, an empty list for none; the two are told apart by `identifiers`,
    // not by this set.
    const QSet<QString> wanted =
        identifiers ? QSet<QString>(identifiers->cbegin(), identifiers->cend()) : QSet<QString>();

    // Units in the store's order: a card, or a linked set under its first card.
    struct Unit {
        const CardFile *file;
        const QStringList *link; // the linked set the card is in, if any
    };
    std::vector<Unit> units;
    units.reserve(std::size_t(layout.cards.size()));
    for (const CardFile &file : layout.cards) {
        const QStringList *link = linkOf.value(file.identifier);
        const QString &head = link ? link->first() : file.identifier;
        // With A and B linked under A, a unified fetch for A gives one merged contact and one for
        // B gives nothing. Fetched singly, A brings both cards, as it also names the set, while B
        // brings only itself.
        if (unified) {
            if (link && head != file.identifier)
                continue;
            if (identifiers && !wanted.contains(head))
                continue;
        } else if (identifiers && !wanted.contains(file.identifier) && !(link && wanted.contains(head))) {
            continue;
        }
        units.push_back({&file, link});
    }
    if (limited && failAfter < qsizetype(units.size()))
        units.resize(std::size_t(std::max<qsizetype>(failAfter, 0) + 1)); // nothing past the failure is read

    // The cards are read in parallel, each straight into its place in the list, and delivered in
    // order. A card that does not read is left out, as Contacts would not have imported it; the
    // simulated failure ends the fetch.
    result.contacts.resize(qsizetype(units.size()));
    // Taken once before the threads start: data() may detach the list, which must not happen while
    // they write. The list keeps its size until they are done.
    Contact *const places = result.contacts.data();
    // Chars and not vector<bool>, whose neighbouring entries share a byte and could not be written
    // from several threads.
    std::vector<char> delivered(units.size(), 0);
    const auto read = [&](const Unit &unit) {
        // The unit's place follows from its address, so blockingMap() must run over `units` itself
        // and the vector must not change meanwhile.
        const std::size_t k = std::size_t(&unit - units.data());
        const QString &head = unit.link ? unit.link->first() : unit.file->identifier;
        std::optional<Contact> contact;
        qsizetype members = 0;
        const auto add = [&](const CardFile &file) {
            auto card = readCard(file, fields);
            if (!card)
                return;
            ++members;
            card->unifiedIdentifier = head;
            if (!contact)
                contact = std::move(card);
            else
                unify(*contact, *card);
        };
        if (unified && unit.link) {
            for (const QString &member : *unit.link)
                add(*layout.card(member));
        } else {
            add(*unit.file);
        }
        // Several cards merged have no single file to compare or write, so the result carries no
        // revision and update() refuses it. If only one card of the set could be read, it stays an
        // ordinary contact.
        if (members > 1) {
            contact->revision.clear();
            contact->complete = false;
        }
        if (contact) {
            places[k] = std::move(*contact);
            delivered[k] = 1;
        }
    };
    QtConcurrent::blockingMap(units, read);
    qsizetype kept = 0;
    for (std::size_t k = 0; k < units.size(); ++k) {
        if (limited && qsizetype(k) >= failAfter) {
            result.contacts.resize(kept);
            result.error = error(dataAccessFailed);
            return result;
        }
        if (!delivered[k])
            continue;
        // Closes the gaps of cards that did not read: if the second of four failed, the third and
        // fourth move up by one and three remain. The check avoids moving a contact onto itself.
        if (kept != qsizetype(k))
            places[kept] = std::move(places[k]);
        ++kept;
    }
    result.contacts.resize(kept);
    return result;
}

std::optional<QList<ContactStore::Container>> ContactStore::containersOfContact(const QString &identifier) const
{
    // No value means the question could not be answered; an empty list means that there is no such
    // card.
    if (authorizationStatus() != Authorized || Simulation::state(facility, QStringLiteral("containers-fail")))
        return std::nullopt;
    Lock lock(m_folder, false);
    const Layout layout = readLayout(m_folder);
    if (!layout.readable)
        return std::nullopt;
    QList<Container> out;
    if (const CardFile *file = layout.card(identifier))
        out += Container{file->account->identifier, file->account->name, file->account->type};
    return out;
}

QString ContactStore::defaultContainerIdentifier() const
{
    Lock lock(m_folder, false);
    return PropertyList::string(readPlist(m_folder + QStringLiteral("/Store.plist")).value,
                                QStringLiteral("DefaultContainer"))
        .value_or(QString());
}

std::optional<ContactStore::Error> ContactStore::update(const Contact &contact)
{
    Lock lock(m_folder, true);
    if (auto refused = beforeSave(m_folder))
        return refused;
    // Covers contacts fetched without pictures and merged ones; writing either would put a partial
    // or mixed record over a card.
    if (!contact.complete)
        return error(dataAccessFailed);
    const Layout layout = readLayout(m_folder);
    const CardFile *file = layout.card(contact.identifier);
    if (!file)
        return error(recordDoesNotExist);
    const auto bytes = readBounded(file->path());
    // A card changed since it was fetched is reported like a deleted one, and the caller has to
    // fetch again. An empty revision never matches here, unlike in remove().
    if (!bytes || revisionOf(*bytes) != contact.revision)
        return error(recordDoesNotExist);
    if (file->account->readOnly)
        return error(recordNotWritable);
    // The drops act on a copy, so the caller's contact keeps its fields.
    ContactFields fields = contact;
    applyDrops(fields, file->account->drops);
    if (!writeCardFiles(file->path(), file->thumbnailPath(), fields, nullptr))
        return error(dataAccessFailed);
    return std::nullopt;
}

std::optional<ContactStore::Error> ContactStore::add(Contact &contact, const QString &container)
{
    Lock lock(m_folder, true);
    if (auto refused = beforeSave(m_folder))
        return refused;
    const Layout layout = readLayout(m_folder);
    const QString target =
        container.isEmpty()
            ? PropertyList::string(layout.storePlist, QStringLiteral("DefaultContainer")).value_or(QString())
            : container;
    const Account *account = layout.account(target);
    if (!account)
        return error(recordDoesNotExist);
    if (account->readOnly || Simulation::state(facility, QStringLiteral("refuse-add")))
        return error(parentContainerNotWritable);
    QString identifier;
    // The new identifier is checked against all accounts, since card() finds one card per
    // identifier. A UUID without braces has 36 letters, digits and hyphens and so passes
    // validIdentifier().
    do {
        identifier = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    } while (layout.card(identifier));
    ContactFields fields = contact;
    applyDrops(fields, account->drops);
    // `head` stays 0, as this entry only serves to form the two paths and is never sorted or
    // looked up.
    const CardFile file{identifier, account};
    QString revision;
    if (!writeCardFiles(file.path(), file.thumbnailPath(), fields, &revision))
        return error(dataAccessFailed);
    // Filled in only after the files are written; on an error the caller's contact is unchanged.
    contact.identifier = identifier;
    contact.unifiedIdentifier = identifier;
    contact.revision = revision;
    contact.complete = true;
    return std::nullopt;
}

std::optional<ContactStore::Error> ContactStore::remove(const Contact &contact)
{
    Lock lock(m_folder, true);
    if (auto refused = beforeSave(m_folder))
        return refused;
    Layout layout = readLayout(m_folder);
    const CardFile *file = layout.card(contact.identifier);
    if (!file)
        return error(recordDoesNotExist);
    const auto bytes = readBounded(file->path());
    // The revision is compared only if the contact has one. A merged contact has none, so its card
    // is removed whatever its present content.
    if (!bytes || (!contact.revision.isEmpty() && revisionOf(*bytes) != contact.revision))
        return error(recordDoesNotExist);
    if (file->account->readOnly)
        return error(recordNotWritable);
    removeCardFiles(m_folder, layout, *file);
    return std::nullopt;
}

bool ContactStore::keeps(const ContactFields &contact)
{
    // The same test as writeCardFiles() makes, so a caller can learn beforehand whether a card
    // would be refused for its size. Nothing is written and no lock is needed.
    const VCard::Card card = ContactCard::toCard(contact);
    return readableAgain(card, VCard::write(card));
}

std::optional<QString> ContactStore::fullName(const ContactFields &contact) { return ContactCard::fullName(contact); }

QImage ContactStore::picture(const QByteArray &bytes)
{
    QImage image;
    // Bytes that are no readable picture, or none at all, give a null image.
    image.loadFromData(bytes);
    return image;
}
