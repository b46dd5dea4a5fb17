#include "Application.h"
#include "QmlImports.h"
#include "QuietOverview.h"
#include "WarningCollector.h"

#include <QQmlEngine>
#include <QtQuickTest>

#include <cstdio>

Q_IMPORT_QML_PLUGIN(Clearnook_ExamplePlugin)

// Runs the tst_*.qml files of this folder against the program's QML modules. Any QML warning
// fails the run, as it does in the load test.
class Setup : public QObject
{
    Q_OBJECT

public slots:
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        Application::prepareEngine(*engine);
        quietOverview();
    }
};

int main(int argc, char **argv)
{
    WarningCollector warnings;
    Setup setup;
    const int failed = quick_test_main_with_setup(argc, argv, "qml_tests", QUICK_TEST_SOURCE_DIR, &setup);
    const QStringList seen = warnings.take();
    for (const QString &warning : seen)
        std::fprintf(stderr, "Qt warning: %s\n", qPrintable(warning));
    return failed ? failed : (seen.isEmpty() ? 0 : 1);
}

#include "main.moc"
