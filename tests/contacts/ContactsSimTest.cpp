#include "ContactsService.h"
#include "Finish.h"
#include "Simulation.h"
#include "TestFiles.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QTest>

// Runs as anna inside the default sample Mac, on its address book of three accounts: the access
// request, scans that fail or lose access, and a merge down each failure branch of the store.
// After every merge the count must be what a fresh scan finds.
namespace {

const QString book = QStringLiteral("/Users/anna/Library/Application Support/AddressBook");

void setState(const QString &key, const QString &value)
{
    if (!Simulation::setState(QStringLiteral("contacts"), key, value).isEmpty())
        qFatal("cannot write the state contacts/%s", qPrintable(key));
}

void clearState(const QString &key) { QFile::remove(Simulation::statePath(QStringLiteral("contacts"), key)); }

// The card's file in whichever account holds it; empty when none does.
QString cardFile(const QString &identifier)
{
    for (const char *account : {"local", "buero", "google"}) {
        const QString path = book + "/Sources/" + QLatin1String(account) + "/" + identifier + ".vcf";
        if (QFile::exists(path))
            return path;
    }
    return {};
}

std::optional<ContactGroup> groupWith(const ContactsService &service, const QString &identifier)
{
    for (const ContactGroup &group : service.groups()) {
        if (group.id().split(u'|').contains(identifier))
            return group;
    }
    return std::nullopt;
}

qint64 freshCount()
{
    ContactsService fresh(nullptr);
    finish(fresh.scan());
    return fresh.totalContacts();
}

} // namespace

class ContactsSimTest : public QObject
{
    Q_OBJECT

private slots:
    // Not determined at first: a refusal scans nothing, an approval scans the whole book.
    void initTestCase()
    {
        QCOMPARE(ContactStore::authorizationStatus(), ContactStore::NotDetermined);
        ContactsService refused(nullptr);
        setState("answer", "deny");
        finish(refused.requestAccess());
        QCOMPARE(refused.status(), int(ContactStore::Denied));
        QVERIFY(!refused.hasScanned());
        QVERIFY(TestFiles::readFile(Simulation::eventsPath()).contains("\tcontacts\trequest-access"));

        clearState("authorization");
        clearState("answer");
        ContactsService service(nullptr);
        finish(service.requestAccess());
        QCOMPARE(service.status(), int(ContactStore::Authorized));
        QVERIFY(service.hasScanned());
        // 200 cards, of which two are linked into one contact.
        QCOMPARE(service.totalContacts(), 199);
        QVERIFY(groupWith(service, "A001"));
    }

    // Numbers are read in the Mac's region (DE): one number written two ways groups two cards, two
    // numbers alike only in their last nine digits keep two people apart.
    void groupsByNumber()
    {
        ContactsService service(nullptr);
        finish(service.scan());
        const std::optional<ContactGroup> weber = groupWith(service, "A007");
        QVERIFY(weber);
        QStringList members = weber->id().split(u'|');
        members.sort();
        QCOMPARE(members, (QStringList{"A007", "A008"}));
        QCOMPARE(weber->reason, QStringLiteral("Gleiche Telefonnummer"));
        QVERIFY(!groupWith(service, "A020"));
        QVERIFY(!groupWith(service, "A021"));
    }

    // A failed read keeps the last list and says so; access taken away shows no text (the page
    // shows the refused card); a card that does not read is left out.
    void failedScans()
    {
        ContactsService service(nullptr);
        finish(service.scan());
        const QList<ContactGroup> before = service.groups();
        QVERIFY(!before.isEmpty());

        setState("fetch-fails-after", "50");
        finish(service.scan());
        clearState("fetch-fails-after");
        QCOMPARE(service.groups(), before);
        QCOMPARE(service.totalContacts(), 199);
        QCOMPARE(service.lastMessage().value_or(""),
                 QStringLiteral("Die Kontakte ließen sich nicht lesen: Auf die Kontaktdaten ließ sich nicht zugreifen. "
                                "(CNErrorDomain 2)"));
        service.setLastMessage(std::nullopt);

        // A broken card file put beside the others is left out, as Contacts would not have
        // imported it; the others are read as before.
        const QString broken = book + "/Sources/local/A000.vcf";
        QVERIFY(TestFiles::writeFile(broken, "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Kaputt\r\n"));
        finish(service.scan());
        QVERIFY(QFile::remove(broken));
        QCOMPARE(service.totalContacts(), 199);
        QCOMPARE(service.groups().size(), before.size());
        QVERIFY(!service.lastMessage());

        setState("authorization", "denied");
        finish(service.scan());
        setState("authorization", "authorized");
        QCOMPARE(service.status(), int(ContactStore::Denied));
        QVERIFY(!service.lastMessage());
    }

    void merge_data()
    {
        QTest::addColumn<QString>("member");     // a card of the group to merge
        QTest::addColumn<QStringList>("states"); // key=value, set before the merge, cleared after
        QTest::addColumn<bool>("done");
        QTest::addColumn<QString>("message"); // how the text begins; empty: no text
        QTest::addColumn<QString>("named");   // what the text must also hold
        QTest::addColumn<QStringList>("gone");
        QTest::addColumn<QStringList>("kept");

        QTest::newRow("two local cards") << "A001" << QStringList{} << true << ""
                                         << "" << QStringList{"A002"} << QStringList{"A001"};
        QTest::newRow("access taken back (100)")
            << "A005" << QStringList{"authorization=denied"} << false
            << "Zusammenführen hat nicht geklappt: Clearnook darf die Kontakte nicht ändern."
            << "" << QStringList{} << QStringList{"A005", "A006"};
        QTest::newRow("fetch fails part-way")
            << "A005" << QStringList{"fetch-fails-after=1"} << false
            << "Zusammenführen hat nicht geklappt: Auf die Kontaktdaten ließ sich nicht zugreifen. (CNErrorDomain 2)"
            << "" << QStringList{} << QStringList{"A005", "A006"};
        QTest::newRow("another domain's error")
            << "A005" << QStringList{"save-error=NSCocoaErrorDomain 512 Die Datei ließ sich nicht sichern."} << false
            << "Zusammenführen hat nicht geklappt: Die Datei ließ sich nicht sichern. (NSCocoaErrorDomain 512)"
            << "" << QStringList{} << QStringList{"A005", "A006"};
        QTest::newRow("a card gone meanwhile (200)") << "A005" << QStringList{"meanwhile=delete A005"} << true << ""
                                                     << "" << QStringList{"A005"} << QStringList{"A006"};
        QTest::newRow("a card changed meanwhile (200)")
            << "A009" << QStringList{"meanwhile=change A010"} << true << "Die Angaben sind im Hauptkontakt"
            << "„M. Koch“ (Konto: Auf meinem Mac)" << QStringList{} << QStringList{"A009", "A010"};
        QTest::newRow("main card read-only (206)")
            << "A025" << QStringList{} << true << "Die Angaben sind im Hauptkontakt zusammengeführt. "
            << "„Greta Schröder“ (Konto: Google)" << QStringList{} << QStringList{"A025", "A026"};
        QTest::newRow("all read-only: the new card goes again")
            << "A027" << QStringList{} << false
            << "Diese Kontakte liegen in einem schreibgeschützten Konto (Google). Clearnook darf sie dort weder "
               "ändern noch löschen."
            << "" << QStringList{} << QStringList{"A027", "A028"};
        QTest::newRow("all read-only, adding refused (207)")
            << "A027" << QStringList{"refuse-add=1"} << false
            << "Zusammenführen hat nicht geklappt: Der Kontakt liegt in einem Konto, das sich nicht ändern lässt"
            << "" << QStringList{} << QStringList{"A027", "A028"};
        QTest::newRow("linked trio") << "A024" << QStringList{} << true << ""
                                     << "" << QStringList{"A024"} << QStringList{"A022"};
        QTest::newRow("a picture that does not fit keeps its card")
            << "A029" << QStringList{} << true
            << "Die Angaben sind im Hauptkontakt zusammengeführt. Nicht alles passte in eine Karte, daher blieb "
               "erhalten: "
            << "„Clara Fischer“ (Konto: Büro)." << QStringList{} << QStringList{"A029", "A030"};
    }

    void merge()
    {
        QFETCH(QString, member);
        QFETCH(QStringList, states);
        QFETCH(bool, done);
        QFETCH(QString, message);
        QFETCH(QString, named);
        QFETCH(QStringList, gone);
        QFETCH(QStringList, kept);

        ContactsService service(nullptr);
        finish(service.scan());
        const std::optional<ContactGroup> group = groupWith(service, member);
        QVERIFY2(group, qPrintable("no group holds " + member));
        QMap<QString, QByteArray> before;
        for (const QString &id : kept)
            before.insert(id, TestFiles::readFile(cardFile(id)));

        for (const QString &state : states)
            setState(state.section(u'=', 0, 0), state.section(u'=', 1));
        const bool merged = finish(service.merge(*group));
        for (const QString &state : states)
            clearState(state.section(u'=', 0, 0));
        setState("authorization", "authorized");

        QCOMPARE(merged, done);
        const QString text = service.lastMessage().value_or("");
        if (message.isEmpty())
            QVERIFY2(text.isEmpty(), qPrintable(text));
        else
            QVERIFY2(text.startsWith(message), qPrintable(text));
        QVERIFY2(text.contains(named), qPrintable(text));
        for (const QString &id : gone)
            QVERIFY2(cardFile(id).isEmpty(), qPrintable(id + " is still there"));
        for (const QString &id : kept)
            QVERIFY2(!cardFile(id).isEmpty(), qPrintable(id + " is gone"));
        // A failed merge touches nothing.
        if (!done) {
            for (const QString &id : kept)
                QCOMPARE(TestFiles::readFile(cardFile(id)), before.value(id));
        }
        QCOMPARE(service.totalContacts(), freshCount());
        QCOMPARE(bool(groupWith(service, member)), !done);
    }

    // The merged card of the two local ones holds the values of both.
    void mergedCardHoldsEverything()
    {
        const QByteArray merged = TestFiles::readFile(cardFile("A001"));
        for (const char *value : {"+49 151 1111 2222", "030 7654321", "anna.berger@example.org", "Kennt Ben vom Sport"})
            QVERIFY2(merged.contains(value), value);
    }
};

QTEST_GUILESS_MAIN(ContactsSimTest)
#include "ContactsSimTest.moc"
