#include "OpenPanel.h"

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QListView>
#include <QTimer>
#include <QtTest>

// The open panel shows its message as a line above the folders, as plain text.
class OpenPanelTest : public QObject
{
    Q_OBJECT

private slots:
    void messageLineAboveTheFolders()
    {
        // A message may carry a folder's name: what looks like markup is shown as typed.
        const QString message = QStringLiteral("Wähle „<b>anna</b>“, damit Clearnook darin suchen kann.");
        QString shown;
        Qt::TextFormat format = Qt::AutoText;
        bool above = false;
        QTimer poll;
        poll.setInterval(10);
        connect(&poll, &QTimer::timeout, [&] {
            auto *panel = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (!panel)
                return;
            poll.stop();
            if (auto *line = panel->findChild<QLabel *>(QStringLiteral("openPanelMessage"))) {
                shown = line->text();
                format = line->textFormat();
                const auto *folders = panel->findChild<QListView *>(QStringLiteral("listView"));
                above = folders && line->isVisible()
                        && line->mapTo(panel, QPoint(0, line->height())).y() <= folders->mapTo(panel, QPoint()).y();
            }
            panel->reject();
        });
        poll.start();
        QVERIFY(!OpenPanel::chooseFolders(QStringLiteral("Hinzufügen"), message).has_value());
        QCOMPARE(shown, message);
        QCOMPARE(format, Qt::PlainText);
        QVERIFY(above);
    }
};

QTEST_MAIN(OpenPanelTest)
#include "OpenPanelTest.moc"
