/*
 * Shows the contacts page in a real window and checks it through clicks, keys and evaluated QML
 * expressions. Each test writes a Book of cards, opens a Page on its folder and waits for the
 * service to scan, then compares what the items show with what the service holds. The Page
 * publishes its own service as the shared one before any QML is created, so view and test look at
 * the same object. The Book is declared before the Page and therefore outlives it.
 */
#include "ContactsFixture.h"
#include "ContactsService.h"
#include "ItemFinder.h"
#include "Theme.h"
#include "UiSetup.h"
#include "WarningCollector.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlExpression>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

// The macro refers to the plugin's symbols, so that a static build links and registers the module.
// Imports such as Clearnook.Pages below depend on that.
Q_IMPORT_QML_PLUGIN(Clearnook_CorePlugin)
Q_IMPORT_QML_PLUGIN(Clearnook_UiPlugin)
Q_IMPORT_QML_PLUGIN(Clearnook_CleanupPlugin)
Q_IMPORT_QML_PLUGIN(Clearnook_ContactsPlugin)
Q_IMPORT_QML_PLUGIN(Clearnook_PagesPlugin)

namespace {

// Every number gets the label "cell" and every address an empty label, so two values of one kind
// on a card differ only in their text.
ContactFields person(const QString &given, const QString &family, QStringList phones = {}, QStringList emails = {})
{
    ContactFields c;
    c.givenName = given;
    c.familyName = family;
    for (const QString &p : phones)
        c.phoneNumbers += LabeledText{"cell", p};
    for (const QString &e : emails)
        c.emailAddresses += LabeledText{"", e};
    return c;
}

// The contacts page in a window the size of the main window's page area, against a service
// over a store of its own.
struct Page {
    // A constructor cannot fail a test, so problems are left in error, which each test checks
    // before anything else.
    explicit Page(const QString &folder)
        : service(nullptr, folder)
    {
        // Set before the engine creates anything, so that whatever asks for the shared service
        // while the page is being built already gets this one.
        ContactsService::setShared(&service);
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        Ui::registerImageProviders(engine);
        window.resize(890, 720);
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Clearnook.Pages\nContactsView {}", QUrl());
        // Creation is split in two so that the page has its parent and final size before
        // completeCreate runs the completion handlers and settles the bindings.
        QObject *object = component.beginCreate(engine.rootContext());
        page = qobject_cast<QQuickItem *>(object);
        // Null when the component has errors as well as when its root is no QQuickItem. Deleting a
        // null object does nothing.
        if (!page) {
            error = component.errorString();
            delete object;
            return;
        }
        // This sets the visual parent only. It gives the window no ownership, so the destructor
        // has to delete the page.
        page->setParentItem(window.contentItem());
        page->setSize(QSizeF(890, 720));
        component.completeCreate();
        window.show();
        if (!QTest::qWaitForWindowExposed(&window))
            error = QStringLiteral("the window was not exposed");
    }
    // The page goes first, while the service and engine its bindings use are still alive. The
    // shared pointer is cleared before the service itself is destroyed as a member.
    ~Page()
    {
        delete page;
        ContactsService::setShared(nullptr);
    }

    QQuickItem *find(const QString &name) const { return findItem(window.contentItem(), name); }
    // Names such as prompt or mergeDialog are looked up from the page. An expression that fails
    // gives an invalid QVariant, which reads as false or as empty text, so a check for false means
    // something only after the same dialog has been seen open.
    QVariant eval(const QString &expression)
    {
        QQmlExpression e(engine.contextForObject(page), page, expression);
        return e.evaluate();
    }
    // A missing item counts as not visible. isVisible also takes the ancestors into account, so an
    // item inside a hidden parent is reported as hidden.
    bool visible(const QString &name) const
    {
        QQuickItem *item = find(name);
        return item && item->isVisible();
    }
    // The click goes to the window at the item's centre, not to the item, so an item that is
    // covered or lies outside the 890 by 720 area does not get it. The item must not be null.
    void click(QQuickItem *item)
    {
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(&window, Qt::LeftButton, {}, centre.toPoint());
    }

    // The order of these members matters: they are destroyed from the bottom up, so the window and
    // engine are gone before the service.
    ContactsService service;
    QQmlEngine engine;
    QQuickWindow window;
    QQuickItem *page = nullptr;
    QString error;
};

// Six cards in two groups of duplicates: A1 and A2 share a name apart from its case, N1 to N4
// share only an address. The values sit on A1 and the picture on A2, so the rows of one group
// differ.
struct Book : ContactsFixture {
    Book()
    {
        account("local", "", 1, false, {}, true);
        card("local", "A1", person("Anna", "Berg", {"+49 151 1", "+49 151 2"}, {"a@x.de", "b@x.de"}));
        card("local", "A2", person("ANNA", "BERG"));
        QImage picture(8, 8, QImage::Format_RGB32);
        picture.fill(Qt::red);
        QBuffer png;
        png.open(QIODevice::WriteOnly);
        picture.save(&png, "PNG");
        // The thumbnail is a file beside the account's data, named after the card's identifier. It
        // is written as a real PNG so that it can be decoded.
        QFile thumbnail(accountPath("local") + QStringLiteral("/A2.thumbnail"));
        thumbnail.open(QIODevice::WriteOnly);
        thumbnail.write(png.data());
        ContactFields none;
        none.emailAddresses = {{"", "verein@x.de"}};
        card("local", "N1", none);
        card("local", "N2", none);
        card("local", "N3", none);
        card("local", "N4", none);
    }
};

} // namespace

// Each slot builds its own Book and Page, so no merge or stored answer carries over to the next
// test.
class ContactsViewTest : public WarningFreeTest
{
    Q_OBJECT

private slots:
    // Not yet determined: the prompt; "Weiter" grants, scans and shows the list in place.
    void promptThenList()
    {
        Book book;
        // The other tests keep the Book's stored answer or replace it; only without one does the
        // page have to ask.
        book.clearState("authorization");
        Page p(book.folder());
        QVERIFY2(p.error.isEmpty(), qPrintable(p.error));
        QVERIFY(p.visible("contactsPrompt"));
        QVERIFY(!p.visible("contactsList"));
        QCOMPARE(p.eval("prompt.button.text").toString(), QStringLiteral("Weiter"));
        p.click(qvariant_cast<QQuickItem *>(p.eval("prompt.button")));
        // The checks after this wait do not retry, so the page must have swapped the prompt for
        // the list by the time the wait returns.
        QVERIFY(QTest::qWaitFor([&] { return p.service.hasScanned(); }, 10000));
        QVERIFY(p.visible("contactsList"));
        QVERIFY(!p.visible("contactsPrompt"));
    }

    void refusedCard()
    {
        Book book;
        book.state("authorization", "denied");
        Page p(book.folder());
        QVERIFY2(p.error.isEmpty(), qPrintable(p.error));
        // Checked without waiting: the refusal must be on show as soon as the page is up, with no
        // scan before it.
        QVERIFY(p.visible("contactsDenied"));
        QCOMPARE(p.eval("denied.titleText.text").toString(), QStringLiteral("Kein Zugriff auf Kontakte"));
        QVERIFY(!p.visible("contactsList"));
    }

    void groupsRowsAndDialogs()
    {
        Book book;
        Page p(book.folder());
        QVERIFY2(p.error.isEmpty(), qPrintable(p.error));
        // Nothing is clicked here: with access already given, the scan starts by itself.
        QVERIFY(QTest::qWaitFor([&] { return p.service.hasScanned(); }, 10000));
        QTRY_VERIFY(p.find("contactGroup_1"));
        // 6 is A1, A2 and N1 to N4. The 2 in the summary counts groups, not surplus cards, which
        // would be 1 + 3 = 4.
        QCOMPARE(p.find("contactsTotal")->property("text").toString(), QStringLiteral("6 Kontakte"));
        QCOMPARE(p.find("contactsSummary")->property("text").toString(), QStringLiteral("2 mögliche Doppelte"));
        // A group's merge button in the subheadline font, semibold.
        const QFont mergeFont = p.find("mergeGroupButton_1")->property("font").value<QFont>();
        QCOMPARE(mergeFont.pixelSize(), Theme::subheadlineSize());
        QCOMPARE(mergeFont.weight(), QFont::DemiBold);

        // The list's refresh action scans again.
        QSignalSpy scanning(&p.service, &ContactsService::isScanningChanged);
        // Key events need an active window, so activation is awaited before F5 is sent.
        p.window.requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(&p.window));
        QTest::keyClick(&p.window, Qt::Key_F5);
        // One change for the start and one for the end make two. Asking only for !isScanning could
        // succeed before the new scan had begun.
        QTRY_VERIFY(scanning.count() >= 2 && !p.service.isScanning());

        // The group without names sorts first; its rows read "Ohne Namen" with the letter "O".
        QQuickItem *row = p.find("contactRow_0_0");
        QVERIFY(row);
        QCOMPARE(findItem(row, "contactName")->property("text").toString(), QStringLiteral("Ohne Namen"));
        QCOMPARE(findItem(row, "avatarLetter")->property("text").toString(), QStringLiteral("O"));
        // The badge item exists in the second row too, but hidden.
        QVERIFY(findItem(row, "mainBadge")->isVisible());
        QVERIFY(!findItem(p.find("contactRow_0_1"), "mainBadge")->isVisible());
        // A thumbnail shows instead of the letter.
        QVERIFY(findItem(p.find("contactRow_1_1"), "contactAvatar")->property("hasPicture").toBool());
        QVERIFY(!findItem(p.find("contactRow_1_0"), "contactAvatar")->property("hasPicture").toBool());

        // Two numbers and two addresses: the two numbers and the first address.
        QQuickItem *anna = p.find("contactRow_1_0");
        QStringList details;
        for (QQuickItem *detail : itemsBelow(anna, QStringLiteral("contactDetail")))
            details += detail->property("text").toString();
        QCOMPARE(details, (QStringList{"+49 151 1", "+49 151 2", "a@x.de"}));

        p.click(p.find("mergeGroupButton_1"));
        // opened turns true only when the dialog has finished opening, so it can be read and
        // answered from here on.
        QTRY_VERIFY(p.eval("mergeDialog.opened").toBool());
        QCOMPARE(
            p.eval("mergeDialog.message").toString(),
            QStringLiteral("Alle Telefonnummern, E-Mail-Adressen und Anschriften werden in „Anna Berg“ übernommen. "
                           "Der andere Eintrag wird gelöscht. Das lässt sich nicht rückgängig machen."));
        p.eval("mergeDialog.reject()");
        // visible stays true until closing is over. Waiting for it keeps the next click from
        // meeting a dialog that is still on its way out.
        QTRY_VERIFY(!p.eval("mergeDialog.visible").toBool());
        p.click(p.find("mergeGroupButton_0"));
        QTRY_VERIFY(p.eval("mergeDialog.opened").toBool());
        // Four cards share the address and one is kept, hence 3 others and the plural; Anna's
        // group of two gave the singular above.
        QVERIFY(p.eval("mergeDialog.message")
                    .toString()
                    .endsWith(QStringLiteral(
                        "Die 3 anderen Einträge werden gelöscht. Das lässt sich nicht rückgängig machen.")));
        p.eval("mergeDialog.accept()");
        QTRY_COMPARE(p.service.groups().size(), 1);
        // 6 cards less the 3 removed. This line does not retry, so the total must be right as soon
        // as the group list is.
        QCOMPARE(p.service.totalContacts(), 3);

        p.click(p.find("mergeAllButton"));
        QTRY_VERIFY(p.eval("mergeAllDialog.opened").toBool());
        QCOMPARE(p.eval("mergeAllDialog.title").toString(), QStringLiteral("Alle 1 Gruppen zusammenführen?"));
        p.eval("mergeAllDialog.accept()");
        QTRY_VERIFY(p.service.groups().isEmpty());
        QTRY_COMPARE(p.find("contactsSummary")->property("text").toString(),
                     QStringLiteral("Keine Doppelten gefunden"));
        QVERIFY(!p.visible("mergeAllButton"));
    }

    // A failed read: the alert says so and the list stays.
    void alertShowsAndClears()
    {
        Book book;
        Page p(book.folder());
        QVERIFY2(p.error.isEmpty(), qPrintable(p.error));
        QVERIFY(QTest::qWaitFor([&] { return p.service.hasScanned(); }, 10000));
        // Set only after a scan has succeeded, so that there is a list which the failed refresh
        // could wrongly clear.
        book.state("fetch-fails-after", "1");
        p.click(p.find("contactsRefreshButton"));
        QTRY_VERIFY(p.eval("messageAlert.opened").toBool());
        // Only the beginning is compared; the rest is the text of the error itself.
        QVERIFY(p.eval("messageAlert.message")
                    .toString()
                    .startsWith(QStringLiteral("Die Kontakte ließen sich nicht lesen: ")));
        QCOMPARE(p.service.groups().size(), 2);
        p.eval("messageAlert.accept()");
        // Accepting the alert must also clear the message in the service, not just close the
        // dialog.
        QTRY_VERIFY(!p.service.lastMessage());
    }
};

int main(int argc, char **argv)
{
    // The test has its own main because the style must be chosen before any QML that uses Qt Quick
    // Controls is loaded, and fonts can be registered only once the application object exists.
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    Ui::registerFonts();
    ContactsViewTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "ContactsViewTest.moc"
