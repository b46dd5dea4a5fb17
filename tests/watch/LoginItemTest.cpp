/*
 * Drives the real login-item call against a simulated system tree in a temporary directory, where
 * a file named "refuse" holds the error text, and captures the log output that results.
 */
#include "SystemWatcher.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

struct Logged {
    QtMsgType type;
    QString category;
    QString message;
};
// Global because a Qt message handler is a plain function and cannot capture anything.
QList<Logged> logged;

void collect(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    logged.append({type, QString::fromLatin1(context.category), message});
}

} // namespace

class LoginItemTest : public QObject
{
    Q_OBJECT

private slots:
    // A refused change of the login item is logged with its text unchanged, in the watcher's category.
    void aRefusedChangeIsLogged()
    {
        QTemporaryDir tree;
        QVERIFY(tree.isValid());
        QVERIFY(QDir().mkpath(tree.filePath(QStringLiteral("private/var/macsim/state/login-items"))));
        QFile refusal(tree.filePath(QStringLiteral("private/var/macsim/state/login-items/refuse")));
        QVERIFY(refusal.open(QIODevice::WriteOnly));
        // The file ends in a newline, but the logged message must not.
        refusal.write("Operation not permitted\n");
        refusal.close();
        qputenv("MACSIM_ROOT", QFile::encodeName(tree.path()));

        logged.clear();
        // Installed only around the call, so the count of one below covers nothing else.
        const QtMessageHandler previous = qInstallMessageHandler(collect);
        SystemWatcher::setLaunchesAtLogin(true);
        qInstallMessageHandler(previous);
        qunsetenv("MACSIM_ROOT");

        // Checked first, since first() needs a non-empty list.
        QCOMPARE(logged.size(), 1);
        QCOMPARE(logged.first().type, QtWarningMsg);
        QCOMPARE(logged.first().category, QStringLiteral("clearnook.watch"));
        QCOMPARE(logged.first().message,
                 QStringLiteral("Clearnook: Anmeldeobjekt nicht geändert: Operation not permitted"));
    }
};

QTEST_GUILESS_MAIN(LoginItemTest)
#include "LoginItemTest.moc"
