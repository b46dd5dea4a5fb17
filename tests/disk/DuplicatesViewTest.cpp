#include "DuplicateFinder.h"
#include "ItemFinder.h"
#include "UiSetup.h"
#include "UnfinishedWork.h"
#include "WarningCollector.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlExpression>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>

#include <QtQml/qqmlextensionplugin.h>
#include <algorithm>
#include <atomic>
#include <memory>

Q_IMPORT_QML_PLUGIN(Clearnook_CorePlugin)
Q_IMPORT_QML_PLUGIN(Clearnook_UiPlugin)
Q_IMPORT_QML_PLUGIN(Clearnook_DiskPlugin)
Q_IMPORT_QML_PLUGIN(Clearnook_PagesPlugin)

// The duplicates page against a finder in a known state: before a search, a group of 10,000 copies
// of which only the rows on screen are built, ticking a copy, choosing every copy of a group and
// the warnings, the select-all button, and the folder tab with its note.
class DuplicatesViewTest : public QObject
{
    Q_OBJECT

    static QQuickItem *find(QQuickItem *item, const QString &name) { return findItem(item, name); }
    static void click(QQuickWindow &window, QQuickItem *item)
    {
        QTest::mouseClick(&window, Qt::LeftButton, {},
                          item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
    }

private slots:
    void page()
    {
        WarningCollector warnings;
        DuplicateFinder finder(nullptr);
        DuplicateFinder::setShared(&finder);
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        Ui::registerImageProviders(engine);
        QQuickWindow window;
        window.resize(890, 720);
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Clearnook.Pages\nDuplicatesView {}", QUrl());
        QObject *object = component.beginCreate(engine.rootContext());
        auto *page = qobject_cast<QQuickItem *>(object);
        QVERIFY2(page, qPrintable(component.errorString()));
        page->setParentItem(window.contentItem());
        page->setSize(window.size());
        component.completeCreate();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const auto eval = [&](const char *expression) {
            QQmlExpression e(engine.contextForObject(page), page, QString::fromUtf8(expression));
            return e.evaluate();
        };

        // Nothing searched: the page starts nothing by itself.
        QCOMPARE(eval("contentState").toString(), "notSearched");
        QCOMPARE(eval("searchButton.text").toString(), "Suchen");
        QVERIFY(!finder.isScanning());

        // One group of 10,000 copies and one of two; a folder pair.
        DupGroup many;
        many.id = "fmany";
        many.name = "foto.jpg";
        many.size = 2'000'000;
        for (int i = 0; i < 10'000; ++i) {
            DupItem item;
            item.url = QStringLiteral("/Kopien/%1/foto.jpg").arg(i, 5, 10, QLatin1Char('0'));
            item.location = QStringLiteral("Bilder/%1").arg(i);
            item.created = QDateTime::fromSecsSinceEpoch(1'700'000'000 + i, Qt::UTC);
            many.items.push_back(item);
        }
        DupGroup pair;
        pair.id = "fpair";
        pair.name = "a.pdf";
        pair.size = 3'000'000;
        pair.items = {DupItem{"/A/a.pdf", "Dokumente", {}, {}}, DupItem{"/B/a.pdf", "Downloads", {}, {}}};
        DupGroup folders;
        folders.id = "dF";
        folders.isFolder = true;
        folders.name = "F";
        folders.size = 5'000'000;
        folders.fileCount = 2;
        folders.items = {DupItem{"/A/F", "Dokumente", {}, {}}, DupItem{"/B/F", "Downloads", {}, {}}};
        finder.setScan([&](const QList<DuplicateScanner::Root> &, qint64, const DuplicateScanner::Progress &) {
            return DuplicateScanner::Result{{many, pair}, {folders}};
        });
        eval("search()");
        QTRY_VERIFY(finder.hasScanned() && !finder.isScanning());
        QCOMPARE(eval("tab").toInt(), 0);
        QTRY_COMPARE(eval("rows.count").toInt(), 10'000 + 2 + 2 + 2);
        QTest::qWait(100);
        // Rows exist for what is on screen only.
        QQuickItem *list = find(page, "groupList");
        QVERIFY(list);
        const int built = eval("list.contentItem.children.length").toInt();
        QVERIFY2(built > 3 && built < 100, qPrintable(QString::number(built)));

        // Tick the second copy of the big group: the bar says one copy and its size.
        QTRY_VERIFY(find(page, "copy_/Kopien/00001/foto.jpg"));
        click(window, find(page, "copy_/Kopien/00001/foto.jpg"));
        QCOMPARE(eval("selection.count").toInt(), 1);
        QTRY_VERIFY(find(page, "barSummary") && find(page, "barSummary")->isVisible());
        QCOMPARE(find(page, "barSummary")->property("text").toString(), QStringLiteral("1 Kopien gewählt · 2 MB"));
        // The bar lies along the page's bottom edge on the bar material, as wide as the page; its
        // row keeps 24 at the sides and 12 above and below.
        {
            const auto rect = [&](QQuickItem *item) {
                return item->mapRectToItem(page, QRectF(0, 0, item->width(), item->height()));
            };
            QQuickItem *material = find(find(page, "duplicatesBar"), "barMaterial");
            QVERIFY(material && material->isVisible());
            QTRY_COMPARE(rect(material).bottom(), page->height());
            QCOMPARE(rect(material).left(), 0.0);
            QCOMPARE(rect(material).width(), page->width());
            const QRectF summary = rect(find(page, "barSummary"));
            const QRectF button = rect(find(page, "trashButton"));
            QCOMPARE(summary.left(), 24.0);
            QCOMPARE(button.right(), page->width() - 24);
            QCOMPARE(rect(material).height(), std::max(summary.height(), button.height()) + 24);
        }

        // Select all: every copy but the original, which is the first (the oldest).
        QVERIFY(eval("selection.isEmpty").toBool() == false);
        eval("selection.clear()");
        eval("toggleAll()");
        QCOMPARE(eval("selection.count").toInt(), 9'999 + 1);
        QVERIFY(!eval("selection.contains('/Kopien/00000/foto.jpg')").toBool());
        QCOMPARE(eval("selection.fullyChosenCount").toInt(), 0);

        // Every copy of the pair: the card's foot warns, the bar too; the dialog still counts all.
        eval("selection.setChosen('/A/a.pdf', true)");
        QCOMPARE(eval("selection.fullyChosenCount").toInt(), 1);
        QTRY_COMPARE(find(page, "barWarning")->property("text").toString(),
                     QStringLiteral("Bei 1 Gruppe(n) sind alle Kopien gewählt – davon bleibt sicherheitshalber alles "
                                    "erhalten."));
        QCOMPARE(eval("confirmDialog.title").toString(), QStringLiteral("10001 Kopien in den Papierkorb legen?"));

        // The folder tab: its note, then the card; the selection stays.
        eval("tab = 1");
        QTRY_COMPARE(eval("rows.count").toInt(), 1 + 4);
        QTRY_VERIFY(find(page, "note"));
        QCOMPARE(eval("selection.count").toInt(), 10'001);
        eval("toggleAll()");
        QVERIFY(eval("selection.isEmpty").toBool());
        delete page;
        DuplicateFinder::setShared(nullptr);
        QVERIFY2(warnings.take().isEmpty(), "QML warnings");
    }

    // The confirming click closes the dialog at once; while the chosen copy is read again (held
    // here) the bar shows that the move works and what it checks, takes no second press, and the
    // window answers; then the result arrives as before and the selection empties.
    void moveRunsOffTheWindowsThread()
    {
        WarningCollector warnings;
        DuplicateFinder finder(nullptr);
        DuplicateFinder::setShared(&finder);
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        Ui::registerImageProviders(engine);
        QQuickWindow window;
        window.resize(890, 720);
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Clearnook.Pages\nDuplicatesView {}", QUrl());
        QObject *object = component.beginCreate(engine.rootContext());
        auto *page = qobject_cast<QQuickItem *>(object);
        QVERIFY2(page, qPrintable(component.errorString()));
        page->setParentItem(window.contentItem());
        page->setSize(window.size());
        component.completeCreate();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const auto eval = [&](const char *expression) {
            QQmlExpression e(engine.contextForObject(page), page, QString::fromUtf8(expression));
            return e.evaluate();
        };

        // Two copies that are there: the kept one must be found as the search left it.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString kept = dir.filePath(QStringLiteral("A/a.pdf")), chosen = dir.filePath(QStringLiteral("B/a.pdf"));
        for (const QString &path : {kept, chosen}) {
            QVERIFY(QDir().mkpath(QFileInfo(path).path()));
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(QByteArray(3000, 'a')) == 3000);
        }
        DupGroup pair;
        pair.id = QStringLiteral("f") + DuplicateScanner::hash(kept).value_or(QString());
        pair.name = "a.pdf";
        pair.size = 3000;
        pair.items = {DupItem{kept, "Dokumente", {}, {}}, DupItem{chosen, "Downloads", {}, {}}};
        DupGroup folders;
        folders.id = "dF";
        folders.isFolder = true;
        folders.name = "F";
        folders.size = 5'000'000;
        folders.fileCount = 2;
        folders.items = {DupItem{"/A/F", "Dokumente", {}, {}}, DupItem{"/B/F", "Downloads", {}, {}}};
        finder.setScan([&](const QList<DuplicateScanner::Root> &, qint64, const DuplicateScanner::Progress &) {
            return DuplicateScanner::Result{{pair}, {folders}};
        });
        eval("search()");
        QTRY_VERIFY(finder.hasScanned() && !finder.isScanning());

        // The kept copy is proven at once; the chosen one's reading waits for the test, then fails.
        auto gate = std::make_shared<QSemaphore>();
        const auto open = qScopeGuard([gate] { gate->release(8); });
        std::atomic<bool> reading{false};
        finder.setProve([gate, &reading, chosen](const QString &path, const QString &groupId,
                                                 FileManager::Identity *found, DuplicateScanner::Proven *proven) {
            if (path != chosen)
                return DuplicateScanner::holdsContent(path, groupId, found, nullptr, proven);
            reading = true;
            gate->acquire();
            return false;
        });
        QTRY_VERIFY(find(page, "copy_" + chosen));
        click(window, find(page, "copy_" + chosen));
        QCOMPARE(eval("selection.count").toInt(), 1);
        QTRY_VERIFY(find(page, "trashButton") && find(page, "trashButton")->isVisible());
        click(window, find(page, "trashButton"));
        QTRY_VERIFY(eval("confirmDialog.opened").toBool());
        QQuickItem *confirm = find(window.contentItem(), "confirmTrashButton");
        QVERIFY(confirm);
        click(window, confirm);

        // Held: the dialog is gone, the bar works, the window answers.
        QTRY_VERIFY(reading.load());
        QTRY_VERIFY(!eval("confirmDialog.visible").toBool());
        QVERIFY(finder.isTrashing());
        // A quit now waits for the move.
        QCOMPARE(UnfinishedWork::instance().count(), 1);
        QCOMPARE(find(page, "trashButtonLabel")->property("text").toString(),
                 QStringLiteral("Wird in den Papierkorb gelegt …"));
        QVERIFY(!find(page, "trashButton")->isEnabled());
        QTRY_COMPARE(find(page, "barProgress")->property("text").toString(), QStringLiteral("„a.pdf“ wird geprüft …"));
        QVERIFY(!find(page, "searchButton")->isEnabled());
        click(window, find(page, "foldersTab"));
        QTRY_COMPARE(eval("tab").toInt(), 1);
        QVERIFY(finder.isTrashing());
        QCOMPARE(eval("selection.count").toInt(), 1);

        // Let go: the copy that could not be proven stays and is counted.
        gate->release();
        QTRY_VERIFY(!finder.isTrashing());
        QCOMPARE(UnfinishedWork::instance().count(), 0);
        QCOMPARE(finder.message(), QStringLiteral("1 Kopien ließen sich nicht in den Papierkorb legen."));
        QVERIFY(eval("selection.isEmpty").toBool());
        QCOMPARE(finder.fileGroups().value(0).items.size(), 2);
        QVERIFY(find(page, "searchButton")->isEnabled());
        delete page;
        DuplicateFinder::setShared(nullptr);
        QVERIFY2(warnings.take().isEmpty(), "QML warnings");
    }
};

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    Ui::registerFonts();
    DuplicatesViewTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "DuplicatesViewTest.moc"
