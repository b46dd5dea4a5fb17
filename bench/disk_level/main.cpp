// bench-disk-level [N] [RUNS]: the "Macintosh HD" page opening a folder of N entries (default
// 100,000; N folders of one small file each, in memory where there is a memory file system), RUNS
// times (default 5): the time of the click itself (the page's open() and what it sets off at once)
// and from the click to the next frame drawn. Runs offscreen.
#include "DiskService.h"
#include "UiSetup.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlExpression>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

// Builds a throwaway folder tree, has DiskService analyse it in place of the real disk, and drives
// the DiskView page in a window with simulated mouse clicks. The service, with its replacement
// analysis, is in place before the page is created, and the first scan must end before the home
// folder can be opened. Each run then clicks the row of the big folder, waits for a frame, notes
// wall and processor time, and goes back by the breadcrumb so that the next run starts from the
// same level. Setup failures return 2, and a page that does not reach the expected state returns
// 1.
Q_IMPORT_QML_PLUGIN(Clearnook_UiPlugin)
Q_IMPORT_QML_PLUGIN(Clearnook_DiskPlugin)
Q_IMPORT_QML_PLUGIN(Clearnook_PagesPlugin)

namespace {

// Searches depth first through the visual children, the item itself included. Null means that no
// such item exists at the moment, so callers poll until a row has been created.
QQuickItem *find(QQuickItem *item, const QString &name)
{
    if (item->objectName() == name)
        return item;
    for (QQuickItem *child : item->childItems()) {
        if (QQuickItem *found = find(child, name))
            return found;
    }
    return nullptr;
}

bool writeFile(const QByteArray &path, qint64 size)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    // One buffer of at most 1 MiB serves all writes: 3,000,000 bytes go out as two full blocks and
    // a last one of 902,848.
    const QByteArray data(int(std::min<qint64>(size, 1 << 20)), 'x');
    bool ok = true;
    for (qint64 left = size; ok && left > 0; left -= data.size())
        ok = ::write(fd, data.constData(), size_t(std::min<qint64>(left, data.size()))) > 0;
    ::close(fd);
    return ok;
}

bool makeTree(const QString &root, int n)
{
    const QByteArray base = QFile::encodeName(root);
    // Many has to exist before the loop below, since ::mkdir creates one level only.
    if (!QDir().mkpath(root + QStringLiteral("/Apps/Tidbit.app/Contents/MacOS"))
        || !QDir().mkpath(root + QStringLiteral("/Home/Many")) || !QDir().mkpath(root + QStringLiteral("/Home/Movies"))
        || !writeFile(base + "/Apps/Tidbit.app/Contents/MacOS/Tidbit", 2'000'000)
        || !writeFile(base + "/Home/Movies/film.mov", 3'000'000))
        return false;
    for (int i = 0; i < n; ++i) {
        // File sizes run from 1 to 7 bytes and repeat: folder 6 holds 7 bytes, folder 7 holds 1
        // again.
        const QByteArray folder = base + "/Home/Many/" + QByteArray::number(i);
        if (::mkdir(folder.constData(), 0755) != 0 || !writeFile(folder + "/f", 1 + i % 7))
            return false;
    }
    return true;
}

// Processor time of this thread in ms: what the main thread spent, whatever the machine's load.
double threadMs()
{
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Takes a copy, so sorting leaves the caller's run order alone. Needs at least one value; with an
// even count it gives the upper middle one, for four values the third.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    // Has to precede the QGuiApplication, which picks its platform plugin when constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    Ui::registerFonts();
    const int n = argc > 1 ? std::atoi(argv[1]) : 100'000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 5;

    QTemporaryDir dir(QDir("/dev/shm").exists() ? QStringLiteral("/dev/shm/bench-disk-level-XXXXXX") : QString());
    if (!dir.isValid() || !makeTree(dir.path(), n)) {
        std::fprintf(stderr, "bench-disk-level: cannot write the tree\n");
        return 2;
    }
    const QString home = dir.path() + QStringLiteral("/Home");
    DiskService service(nullptr);
    DiskService::setShared(&service);
    // The lambda refers to dir and home, which are declared before the service and so outlive it.
    service.setAnalyze([&](const DiskAnalyzer::Progress &progress, const std::atomic<bool> *cancel) {
        auto result = DiskAnalyzer::analyze({{QStringLiteral("Programme"), dir.path() + QStringLiteral("/Apps")},
                                             {QStringLiteral("Benutzerordner"), home}},
                                            home, progress, 0, cancel);
        // Fixed figures keep the page independent of the machine's disk; used stays 10 MB above
        // what was measured.
        result.total = 100'000'000'000;
        result.used = result.measured + 10'000'000;
        return result;
    });

    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    Ui::registerImageProviders(engine);
    QQuickWindow window;
    window.resize(890, 720);
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Clearnook.Pages\nDiskView {}", QUrl());
    auto *page = qobject_cast<QQuickItem *>(component.beginCreate(engine.rootContext()));
    if (!page) {
        std::fprintf(stderr, "bench-disk-level: %s\n", qPrintable(component.errorString()));
        return 2;
    }
    // Parent and size are set between beginCreate and completeCreate, so the page completes with
    // its final geometry.
    page->setParentItem(window.contentItem());
    page->setSize(window.size());
    component.completeCreate();
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 2;
    // The page is the scope object, so bare names such as folder or path are looked up on it.
    const auto eval = [&](const QString &expression) {
        QQmlExpression e(engine.contextForObject(page), page, expression);
        return e.evaluate();
    };
    const auto clickOn = [&](const QString &name) {
        QQuickItem *item = nullptr;
        if (!QTest::qWaitFor([&] { return (item = find(page, name)) != nullptr; }, 60000))
            return false;
        // mouseClick expects window coordinates, hence the mapping of the item's centre to the
        // scene.
        QTest::mouseClick(&window, Qt::LeftButton, {},
                          item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
        return true;
    };
    if (!QTest::qWaitFor([&] { return service.hasScanned() && !service.isScanning(); }, 600000)
        || !clickOn(QStringLiteral("diskRow_Benutzerordner"))
        || !QTest::qWaitFor([&] { return eval(QStringLiteral("folder")).toString() == home; }, 60000)) {
        std::fprintf(stderr, "bench-disk-level: the page did not show the home\n");
        return 1;
    }

    bool swapped = false;
    QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&] { swapped = true; });
    std::vector<double> clicks, frames, processor;
    for (int run = 0; run < runs; ++run) {
        QQuickItem *row = nullptr;
        if (!QTest::qWaitFor([&] { return (row = find(page, QStringLiteral("diskRow_Many"))) != nullptr; }, 60000))
            return 1;
        // Lets work left over from the previous step finish, so that it is not counted in this
        // click.
        QTest::qWait(50);
        QElapsedTimer timer;
        timer.start();
        const double cpuStart = threadMs();
        QTest::mouseClick(&window, Qt::LeftButton, {},
                          row->mapToScene(QPointF(row->width() / 2, row->height() / 2)).toPoint());
        clicks.push_back(double(timer.nsecsElapsed()) / 1e6);
        // Cleared only after the click has returned, so a frame signalled earlier does not end the
        // wait. The entry count then confirms that the folder was really opened.
        swapped = false;
        if (!QTest::qWaitFor([&] { return swapped; }, 60000) || eval(QStringLiteral("level.count")).toInt() != n) {
            std::fprintf(stderr, "bench-disk-level: no frame of the folder\n");
            return 1;
        }
        frames.push_back(double(timer.nsecsElapsed()) / 1e6);
        // Counts from before the click and covers this thread alone, not work done on others.
        processor.push_back(threadMs() - cpuStart);
        const int built = eval(QStringLiteral("list.contentItem.children.length")).toInt();
        if (run == 0)
            std::printf("rows made for %d entries: %d\n", n, built);
        if (!clickOn(QStringLiteral("crumb_0"))
            || !QTest::qWaitFor([&] { return eval(QStringLiteral("path.length")).toInt() == 1; }, 60000))
            return 1;
    }
    std::printf("folder of %d entries, %d opens: click %.1f ms (median; min %.1f), click to frame %.1f ms "
                "(median; min %.1f, max %.1f), main thread's processor time to the frame %.1f ms (median)\n",
                n, runs, median(clicks), *std::min_element(clicks.begin(), clicks.end()), median(frames),
                *std::min_element(frames.begin(), frames.end()), *std::max_element(frames.begin(), frames.end()),
                median(processor));
    // setParentItem sets only the visual parent, so the page is deleted by hand, while window and
    // engine still exist.
    delete page;
    return 0;
}
