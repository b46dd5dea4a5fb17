#pragma once

#include "FileItem.h"
#include "FullScan.h"
#include "MacCleanupService.h"

#include <QByteArray>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QVariant>

#include <memory>
#include <optional>

// A piece of QML of the pages module, shown in a window the size of the main window's page area
// (1120 × 760 less the sidebar and the menu bar), against a clean-up service of its own engine.
class PageFixture
{
public:
    static constexpr QSize pageSize{890, 720};

    // When the window is shown: after the page is made, or before, as the main window's stack
    // shows a page while it makes it.
    enum class Shown { AfterMaking, WhileMaking };

    // `qml` is the object to make, e.g. "LargeFilesView {}"; QtQuick and Clearnook.Pages are
    // imported. `setUp` runs on the service before the page is made.
    explicit PageFixture(const QByteArray &qml, const std::function<void(MacCleanupService &)> &setUp = {},
                         Shown shown = Shown::AfterMaking);
    ~PageFixture();
    PageFixture(const PageFixture &) = delete;
    PageFixture &operator=(const PageFixture &) = delete;

    // Empty when the page was made and its window shown.
    QString error() const { return m_error; }

    // The first item of that name anywhere in the window, popups included.
    QQuickItem *find(const QString &objectName) const;
    // An expression in the page's own scope (its ids and properties); a failure is a warning.
    QVariant eval(const QString &expression) const;
    QString text(const QString &expression) const { return eval(expression).toString(); }
    // A press and release of the mouse at `local` in the item (its centre when not given).
    void click(QQuickItem *item, std::optional<QPointF> local = {}, Qt::MouseButton button = Qt::LeftButton);

    // The run's shared service as the application sets it.
    MacCleanupService own{nullptr};
    // The watcher's figures and full scan over `own`, as the application makes them.
    std::unique_ptr<WatchFigures> figures;
    std::unique_ptr<FullScan> fullScan;
    QQmlEngine engine;
    // The service the page reads: the engine's singleton, which must be `own`.
    MacCleanupService &service;
    QQuickWindow window;
    QQuickItem *page = nullptr;

private:
    bool showWindow();

    QString m_error;
};

// A large-file search result as the service keeps it.
FileItem largeFile(const QString &path, qint64 size, std::optional<QDateTime> modified = {},
                   const QString &location = QStringLiteral("Downloads"));
