#pragma once

#include "BrowserItem.h"
#include "RunningApplications.h"

#include <QList>
#include <QSet>
#include <QString>

#include <atomic>

// What Safari and Chrome keep in the user's Library folder, by browser and kind, and which of the
// two browsers run.
namespace BrowserScanner {

inline const QString chromeID = QStringLiteral("com.google.Chrome");
inline const QString safariID = QStringLiteral("com.apple.Safari");

// The items of the user's Library folder: Chrome's kinds (when its folder exists), then Safari's.
// File-system work only; blocking.
QList<BrowserItem> scan();
// The same for a Library folder given.
QList<BrowserItem> scan(const QString &libraryFolder);

// The running applications whose bundle identifier is in `bundleIDs`, in launch order. One without
// an identifier counts as the empty text.
QList<RunningApplication> runningBrowsers(const QSet<QString> &bundleIDs);

// How long the clean-up waits between its checks whether the browsers have quit; tests shorten it.
inline std::atomic<int> checkIntervalMs{250};
// How many checks it makes.
inline constexpr int checkCount = 40;

} // namespace BrowserScanner
