/*
 * Drives ContactsService through its start calls and checks what it publishes: status, groups,
 * total count and last message. The calls return before their work is done, so a test starts one
 * and then runs the event loop until a published value changes, and only then reads the results.
 * States set in the fixture's book make reads, saves or the access request fail.
 */
#include "ContactsService.h"
#include "ContactsFixture.h"
#include "HostileFiles.h"
#include "PoolHold.h"

#include <QSignalSpy>
#include <QTest>

namespace {

ContactFields person(const QString &given, const QString &family, const QString &phone = {})
{
    ContactFields c;
    c.givenName = given;
    c.familyName = family;
    // Without a phone a card can match another one only by its name, as A2 does with A1.
    if (!phone.isEmpty())
        c.phoneNumbers = {{"cell", phone}};
    return c;
}

// Two groups of two in a local default account, and one card of its own.
struct Book : ContactsFixture {
    Book()
    {
        account("local", "", 1, false, {}, true);
        account("google", "Google", 3, true);
        // A1 and A2 pair by name, whatever the case. A1 has the number and so becomes the main
        // card of the group.
        card("local", "A1", person("Anna", "Berg", "+49 151 1"));
        card("local", "A2", person("ANNA", "BERG"));
        // One number in two international forms: the same whatever the region.
        card("local", "B1", person("Ben", "Ohm", "+49 (151) 2233-4455"));
        // The first names differ, so only the number joins B2 to B1. As B2's account is read-only,
        // a merge of this pair cannot delete it.
        card("google", "B2", person("Benno", "Ohm", "+49 151 22334455"));
        // Matches no other card: it counts towards the total of 5 but is in no group.
        card("local", "C1", person("Cleo", "Solo"));
    }
};

bool finished(ContactsService &service)
{
    // Relies on startScan() setting isScanning before it returns, or the wait would end at once
    // with the old results. Gives false when the scan takes longer than ten seconds.
    return QTest::qWaitFor([&] { return !service.isScanning(); }, 10000);
}

} // namespace

// QtTest runs the private slots as tests, and one ending in _data supplies the rows for its
// namesake. Each test builds its own fixture and service, so none depends on what another left
// behind.
class ContactsServiceTest : public QObject
{
    Q_OBJECT

private slots:
    void scanPublishesGroupsAndCount()
    {
        Book book;
        ContactsService service(nullptr, book.folder());
        QCOMPARE(service.status(), int(ContactStore::Authorized));
        QSignalSpy scanning(&service, &ContactsService::isScanningChanged);
        // Taken before the start so that the scan cannot finish early. Without it the check of
        // isScanning() would be a race.
        PoolHold hold;
        service.startScan();
        QVERIFY(service.isScanning());
        hold.release();
        QVERIFY(finished(service));
        // Once on and once off. The spy was made before the start, so it sees both.
        QCOMPARE(scanning.size(), 2);
        QVERIFY(service.hasScanned());
        QCOMPARE(service.totalContacts(), 5);
        QCOMPARE(service.groups().size(), 2);
        QCOMPARE(service.groups()[0].reason, QStringLiteral("Gleicher Name"));
        QCOMPARE(service.groups()[1].reason, QStringLiteral("Gleiche Telefonnummer"));
        QVERIFY(!service.lastMessage());

        // The records QML reads.
        const QVariantMap main = service.groups()[0].members().first().toMap();
        // The main card comes first in members(), so this is A1's "Anna" and not A2's "ANNA".
        QCOMPARE(main.value("name").toString(), QStringLiteral("Anna Berg"));
        QCOMPARE(main.value("letter").toString(), QStringLiteral("A"));
        QCOMPARE(main.value("details").toStringList(), QStringList{"+49 151 1"});
        QCOMPARE(service.groups()[0].mainName(), QStringLiteral("Anna Berg"));
    }

    void anEmptyBookIsAFinishedScan()
    {
        ContactsFixture empty;
        empty.account("local", "", 1, false, {}, true);
        ContactsService service(nullptr, empty.folder());
        service.startScan();
        QVERIFY(finished(service));
        // Tells a finished scan without contacts from one that never ran, as count and groups look
        // the same in both.
        QVERIFY(service.hasScanned());
        QCOMPARE(service.totalContacts(), 0);
        QVERIFY(service.groups().isEmpty());
    }

    // A failed read publishes nothing and says so; the last finished scan stays.
    void aFailedReadKeepsTheLastListAndSaysSo()
    {
        Book book;
        ContactsService service(nullptr, book.folder());
        service.startScan();
        QVERIFY(finished(service));
        // The read breaks off after two of the five cards. What was read by then must not replace
        // the full list.
        book.state("fetch-fails-after", "2");
        service.startScan();
        QVERIFY(finished(service));
        QCOMPARE(service.totalContacts(), 5);
        QCOMPARE(service.groups().size(), 2);
        QCOMPARE(service.lastMessage().value_or(QString()),
                 QStringLiteral("Die Kontakte ließen sich nicht lesen: Auf die Kontaktdaten ließ sich nicht zugreifen. "
                                "(CNErrorDomain 2)"));

        // Access taken back: no message, the status follows.
        service.setLastMessage(std::nullopt);
        // The message was emptied just before, so a text found after the next scan can only come
        // from that scan.
        book.clearState("fetch-fails-after");
        book.state("authorization", "denied");
        service.startScan();
        QVERIFY(finished(service));
        QCOMPARE(service.status(), int(ContactStore::Denied));
        QVERIFY(!service.lastMessage());
        QVERIFY(!service.isAuthorized());
    }

    void theRequestScansWhenAllowed()
    {
        Book book;
        // Without this state the access is not determined, and "answer" then decides how the
        // request ends.
        book.clearState("authorization");
        book.state("answer", "deny");
        ContactsService denied(nullptr, book.folder());
        QCOMPARE(denied.status(), int(ContactStore::NotDetermined));
        denied.startRequestingAccess();
        // Waits for the status and not for a scan, because a refusal starts none.
        QVERIFY(QTest::qWaitFor([&] { return denied.status() != ContactStore::NotDetermined; }, 10000));
        QCOMPARE(denied.status(), int(ContactStore::Denied));
        QVERIFY(!denied.hasScanned());

        // Both have to go: without "answer" the request is granted, and without "authorization"
        // the next service starts undetermined again.
        book.clearState("authorization");
        book.clearState("answer");
        ContactsService allowed(nullptr, book.folder());
        allowed.startRequestingAccess();
        // No startScan() here: the request itself starts the scan once access is granted.
        QVERIFY(QTest::qWaitFor([&] { return allowed.hasScanned(); }, 10000));
        QCOMPARE(allowed.status(), int(ContactStore::Authorized));
        QCOMPARE(allowed.groups().size(), 2);
    }

    void mergesLowerTheListAndTheCount()
    {
        Book book;
        ContactsService service(nullptr, book.folder());
        service.startScan();
        QVERIFY(finished(service));
        // A copy, because the merge takes the group out of the service's list and a reference into
        // it would not outlive that.
        const ContactGroup anna = service.groups()[0];
        // The merge runs on a worker: the call returns before it ends.
        service.startMerge(QVariant::fromValue(anna));
        QTRY_COMPARE(service.groups().size(), 1);
        // The count drops from 5 to 4 without a new scan.
        QCOMPARE(service.totalContacts(), 4);
        QVERIFY(!service.lastMessage());

        // The Google card cannot go: the group is done, the card named.
        service.startMergeAll();
        QTRY_VERIFY(service.groups().isEmpty());
        // Ben's group leaves the list, but B2 stays in its account, so the count must not drop to
        // 3.
        QCOMPARE(service.totalContacts(), 4);
        QVERIFY(service.lastMessage().value_or(QString()).contains(QStringLiteral("„Benno Ohm“ (Konto: Google)")));

        // A fresh scan has to agree with the count the merges kept: the merged Anna, B1, B2 and
        // C1.
        service.startScan();
        QVERIFY(finished(service));
        QCOMPARE(service.totalContacts(), 4);
    }

    void hostileThumbnailsHoldNeitherScanNorMerge_data()
    {
        QTest::addColumn<int>("kind");
        for (Hostile kind : {Hostile::Fifo, Hostile::LinkToZero, Hostile::Unreadable, Hostile::Empty})
            QTest::newRow(nameOf(kind)) << int(kind);
    }

    // A thumbnail that is a FIFO, a link to /dev/zero, unreadable or empty: the scan ends, the card
    // it cannot read left out; one that turns so before a merge: the merge ends too.
    void hostileThumbnailsHoldNeitherScanNorMerge()
    {
        QFETCH(int, kind);
        // An empty file can be read by anyone, and one without read permission still by root,
        // which file permissions do not stop. The card counts in these cases and is left out in
        // the others.
        const bool readable =
            Hostile(kind) == Hostile::Empty || (Hostile(kind) == Hostile::Unreadable && ::geteuid() == 0);
        Book book;
        QVERIFY(makeHostile(book.accountPath("local") + "/A2.thumbnail", Hostile(kind)));
        ContactsService service(nullptr, book.folder());
        service.startScan();
        QVERIFY(finished(service));
        // Without A2 there are 4 contacts, and A1 has no partner left, so only Ben's group
        // remains.
        QCOMPARE(service.totalContacts(), readable ? 5 : 4);
        QCOMPARE(service.groups().size(), readable ? 2 : 1);

        const ContactGroup group = service.groups().first();
        const QString member = group.contacts.first().identifier;
        // B2 is the only card in the google account, and the thumbnail has to lie beside its card.
        const QString account = member == u"B2" ? QStringLiteral("google") : QStringLiteral("local");
        QVERIFY(makeHostile(book.accountPath(account) + "/" + member + ".thumbnail", Hostile(kind)));
        const qsizetype before = service.groups().size();
        service.startMerge(QVariant::fromValue(group));
        // Only the end of the merge is required, not its result: either the group goes or a
        // message appears.
        QTRY_VERIFY_WITH_TIMEOUT(service.groups().size() < before || service.lastMessage(), 20000);
    }

    // Every merge fails: the latest text stands.
    void mergeAllKeepsTheLatestText()
    {
        Book book;
        ContactsService service(nullptr, book.folder());
        service.startScan();
        QVERIFY(finished(service));
        // The two groups fail for different reasons: Anna's cards are gone, while Ben's merge
        // meets the save error set below. The final text therefore shows which failure was
        // reported last.
        QFile::remove(book.cardPath("local", "A1"));
        QFile::remove(book.cardPath("local", "A2"));
        book.state("save-error", "NSCocoaErrorDomain 512 Gesperrt.");
        service.startMergeAll();
        QTRY_VERIFY(service.lastMessage());
        QCOMPARE(service.groups().size(), 2);
        // Tried repeatedly, because the message that ended the wait above may still be the one
        // from the first group.
        QTRY_COMPARE(service.lastMessage().value_or(QString()),
                     QStringLiteral("Zusammenführen hat nicht geklappt: Gesperrt. (NSCocoaErrorDomain 512)"));
    }
};

// Runs the tests with a QCoreApplication and no GUI. The waits above need its event loop.
QTEST_GUILESS_MAIN(ContactsServiceTest)
#include "ContactsServiceTest.moc"
