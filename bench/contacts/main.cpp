// Contacts: writes a store of cards (fixed seed, a tenth duplicates) and times the scan's fetch,
// the grouping, and both, with the peak memory; and the merge of two cards with many numbers.
//   bench-contacts --write FOLDER [COUNT]     the store in FOLDER/AddressBook, state in FOLDER/mac
//   bench-contacts FOLDER                      one measured run
//   bench-contacts --merge FOLDER NUMBERS      writes two cards of NUMBERS numbers each (half of
//                                              them shared, a quarter of those in another written
//                                              form) into FOLDER, merges them and times it
#include "ContactCard.h"
#include "ContactKeys.h"
#include "ContactMerge.h"
#include "ContactStore.h"
#include "PropertyList.h"
#include "Simulation.h"
#include "VCard.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>

#include <sys/resource.h>
#include <time.h>

#include <cstdio>

namespace {

const QStringList givenNames{"Anna", "Ben", "Clara", "David", "Emma", "Felix",  "Greta", "Hannah", "Jörg", "Lena",
                             "Max",  "Mia", "Noah",  "Olga",  "Paul", "Sophie", "Tom",   "Ute",    "Vera", "Zoe"};
const QStringList familyNames{"Müller", "Schmidt",  "Schneider", "Fischer", "Weber", "Meyer", "Wagner",   "Becker",
                              "Schulz", "Hoffmann", "Koch",      "Richter", "Klein", "Wolf",  "Schröder", "Neumann"};

ContactFields card(QRandomGenerator &random, int index)
{
    ContactFields c;
    c.givenName = givenNames[random.bounded(int(givenNames.size()))];
    // Index-made family names keep unrelated cards apart; duplicates copy a card.
    c.familyName = familyNames[random.bounded(int(familyNames.size()))] + QString::number(index);
    c.phoneNumbers = {{"cell", QStringLiteral("+49 151 %1").arg(10000000 + index)}};
    c.emailAddresses = {{"", QStringLiteral("person%1@example.org").arg(index)}};
    if (random.bounded(3) == 0)
        c.postalAddresses = {{"home", {QStringLiteral("Weg %1").arg(index), "Köln", "", "50667", "Deutschland"}}};
    if (random.bounded(4) == 0)
        c.organizationName = QStringLiteral("Firma %1").arg(random.bounded(500));
    if (random.bounded(5) == 0)
        c.birthday = DateComponents{1950 + random.bounded(50), 1 + random.bounded(12), 1 + random.bounded(28)};
    return c;
}

void writeStore(const QString &book)
{
    const QString local = book + QStringLiteral("/Sources/local");
    QDir().mkpath(local);
    PropertyList::writeFile(local + QStringLiteral("/Info.plist"),
                            QVariantMap{{"Name", QString()}, {"Type", qint64(1)}}, PropertyList::Format::Xml);
    PropertyList::writeFile(book + QStringLiteral("/Store.plist"), QVariantMap{{"DefaultContainer", "local"}},
                            PropertyList::Format::Xml);
}

int write(const QString &folder, int count)
{
    const QString book = folder + QStringLiteral("/AddressBook");
    const QString local = book + QStringLiteral("/Sources/local");
    writeStore(book);
    QRandomGenerator random(2026);
    QList<ContactFields> written;
    for (int i = 0; i < count; ++i) {
        ContactFields c;
        if (i >= 10 && random.bounded(10) == 0) {
            // A duplicate: the same person written again, the number in another form.
            c = written[random.bounded(int(written.size()))];
            c.phoneNumbers = {{"home", QString(c.phoneNumbers.value(0).value).replace("+49 ", "0")}};
            c.emailAddresses.clear();
        } else {
            c = card(random, i);
        }
        written += c;
        // Every card names itself, as exported cards do (khard skips a card without).
        c.extra = {{QString(), QStringLiteral("UID"), {}, QStringLiteral("bench-%1").arg(i)}};
        QFile file(local + QStringLiteral("/C%1.vcf").arg(i, 6, 10, QChar(u'0')));
        if (!file.open(QIODevice::WriteOnly) || file.write(VCard::write(ContactCard::toCard(c))) <= 0)
            return 1;
    }
    return 0;
}

int mergeTwo(const QString &folder, int numbers)
{
    QDir(folder).removeRecursively();
    const QString book = folder + QStringLiteral("/AddressBook");
    writeStore(book);
    qputenv("MACSIM_ROOT", (folder + QStringLiteral("/mac")).toUtf8());
    Simulation::setState(QStringLiteral("contacts"), QStringLiteral("authorization"), QStringLiteral("authorized"));
    ContactFields first;
    first.givenName = QStringLiteral("Anna");
    first.familyName = QStringLiteral("Viele");
    ContactFields second = first;
    for (int i = 0; i < numbers; ++i) {
        first.phoneNumbers += LabeledText{QStringLiteral("work"), QStringLiteral("+49 30 %1").arg(1000000 + i)};
        // The second card shares the first half; a quarter of those written another way.
        const int n = i < numbers / 2 ? i : numbers + i;
        const QString written = i < numbers / 8 ? QStringLiteral("030 %1") : QStringLiteral("+49 30 %1");
        second.phoneNumbers += LabeledText{QStringLiteral("work"), written.arg(1000000 + n)};
    }
    int index = 0;
    for (const ContactFields &fields : {first, second}) {
        QFile file(book + QStringLiteral("/Sources/local/M%1.vcf").arg(index++));
        if (!file.open(QIODevice::WriteOnly) || file.write(VCard::write(ContactCard::toCard(fields))) <= 0)
            return 1;
    }
    ContactStore store(book);
    const ContactStore::Fetched fetched = store.fetch(ContactStore::Fields::Scan, true);
    if (fetched.error || fetched.contacts.size() != 2)
        return 1;
    ContactGroup group;
    group.contacts = fetched.contacts;
    QElapsedTimer timer;
    timer.start();
    const ContactMerge::Outcome outcome = ContactMerge::merge(store, group);
    const qint64 ms = timer.elapsed();
    const ContactStore::Fetched after = store.fetch(ContactStore::Fields::All, true);
    const qsizetype kept = after.contacts.isEmpty() ? 0 : after.contacts.first().phoneNumbers.size();
    std::printf("merge of two cards of %d numbers: %lld ms, %s, %lld cards left, %lld numbers kept\n", numbers,
                qlonglong(ms), outcome.done ? "done" : "failed", qlonglong(after.contacts.size()), qlonglong(kept));
    return outcome.done && after.contacts.size() == 1 ? 0 : 1;
}

// Processor time of this thread: on a busy machine wall time says little about the grouping.
qint64 threadMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

double megabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() == 3 && args[0] == u"--merge")
        return mergeTwo(args[1], args[2].toInt());
    if (args.size() >= 2 && args[0] == u"--write")
        return write(args[1], args.size() > 2 ? args[2].toInt() : 50000);
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: bench-contacts --write FOLDER [COUNT] | bench-contacts FOLDER | bench-contacts "
                             "--merge FOLDER NUMBERS\n");
        return 2;
    }
    qputenv("MACSIM_ROOT", (args[0] + QStringLiteral("/mac")).toUtf8());
    Simulation::setState(QStringLiteral("contacts"), QStringLiteral("authorization"), QStringLiteral("authorized"));
    const ContactStore store(args[0] + QStringLiteral("/AddressBook"));
    QElapsedTimer timer;
    timer.start();
    ContactStore::Fetched fetched = store.fetch(ContactStore::Fields::Scan, true);
    const qint64 fetchMs = timer.elapsed();
    const qsizetype total = fetched.contacts.size();
    timer.restart();
    const qint64 cpuBefore = threadMs();
    // As the scan does: the cards go into their groups.
    const QList<ContactGroup> groups = ContactKeys::findDuplicates(std::move(fetched.contacts), QStringLiteral("DE"));
    const qint64 groupMs = timer.elapsed();
    const qint64 groupCpuMs = threadMs() - cpuBefore;
    // The groups' members and reasons in order, so that runs of two builds show the same groups.
    QCryptographicHash digest(QCryptographicHash::Sha256);
    for (const ContactGroup &group : groups)
        digest.addData((group.id() + u'\t' + group.reason + u'\n').toUtf8());
    std::printf("contacts %lld, groups %lld (%s), fetch %lld ms, findDuplicates %lld ms (processor %lld ms), both %lld "
                "ms, peak %.0f MB\n",
                qlonglong(total), qlonglong(groups.size()), digest.result().toHex().left(12).data(), qlonglong(fetchMs),
                qlonglong(groupMs), qlonglong(groupCpuMs), qlonglong(fetchMs + groupMs), megabytes());
    return fetched.error ? 1 : 0;
}
