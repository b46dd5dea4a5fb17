#include "Workspace.h"

#include "Bundle.h"
#include "Fd.h"
#include "PhotoDecoding.h"
#include "Simulation.h"
#include "UntrustedFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QMimeDatabase>
#include <QPainter>
#include <QPainterPath>
#include <QProcess>

#include <unistd.h>

namespace {

// An application icon is a few hundred kilobytes; a file larger than this is not decoded.
constexpr qint64 iconFileLimit = 32 * 1024 * 1024;

// Where the system looks for applications, in its order of preference.
QStringList applicationFolders()
{
    const QString home = QDir::homePath();
    return {QStringLiteral("/Applications"),
            QStringLiteral("/Applications/Utilities"),
            QStringLiteral("/System/Applications"),
            QStringLiteral("/System/Applications/Utilities"),
            QStringLiteral("/System/Library/CoreServices"),
            home + QStringLiteral("/Applications")};
}

// Starts the program detached from us, as the Dock would: it is not our child.
bool spawnDetached(const QString &executable) { return QProcess::startDetached(executable, {}, QStringLiteral("/")); }

QImage genericIcon(const QString &path, int size)
{
    const QFileInfo info(path);
    const bool isApp = info.isDir() && path.endsWith(QLatin1String(".app"));
    const QColor colour = isApp ? QColor(88, 86, 214) : info.isDir() ? QColor(90, 200, 245) : QColor(230, 230, 235);
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal m = size * 0.1;
    QPainterPath shape;
    shape.addRoundedRect(QRectF(m, m, size - 2 * m, size - 2 * m), size * 0.18, size * 0.18);
    painter.fillPath(shape, colour);
    painter.setPen(isApp || info.isDir() ? Qt::white : QColor(60, 60, 67));
    QFont font = painter.font();
    font.setPixelSize(qMax(1, int(size * 0.42)));
    font.setBold(true);
    painter.setFont(font);
    const QString letter = info.completeBaseName().left(1).toUpper();
    painter.drawText(image.rect(), Qt::AlignCenter, letter);
    return image;
}

// Where the Finder keeps its document icons, the stand-in has a freedesktop icon theme: Debian's
// Breeze, whose document icons are pages with a folded corner and a mark of their type, as a
// Mac's are, for nearly every type (disk images, archives, films, sound, PDF …).
const QString documentIconTheme = QStringLiteral("/usr/share/icons/breeze/mimetypes");

// The theme's file for an icon name, from its largest drawing that suits the size.
QString themeIconFile(const QString &name, int size)
{
    const QStringList sizes = size > 32 ? QStringList{QStringLiteral("64"), QStringLiteral("32")}
                                        : QStringList{QStringLiteral("32"), QStringLiteral("64")};
    for (const QString &folder : sizes) {
        const QString file =
            documentIconTheme + QLatin1Char('/') + folder + QLatin1Char('/') + name + QStringLiteral(".svg");
        if (QFileInfo::exists(file))
            return file;
    }
    return {};
}

// The icon names of the file's type, most particular first: the type's own, its generic one
// ("video-x-generic"), those of the types it derives from, and the theme's unknown document.
QStringList typeIconNames(const QString &path)
{
    static const QMimeDatabase types;
    // The content is sniffed from a descriptor opened as an untrusted file: the database's own
    // open would wait on a FIFO behind a link.
    QMimeType type;
    const UntrustedFile::Opened opened = UntrustedFile::open(QFile::encodeName(path), UntrustedFile::Links::Follow);
    if (Fd fd(opened.fd); fd.valid()) {
        QFile file;
        if (file.open(fd.get(), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
            fd.release(); // the file closes it
            type = types.mimeTypeForFileNameAndData(path, file.read(16 * 1024));
        }
    }
    if (!type.isValid() || type.isDefault())
        type = types.mimeTypeForFile(path, QMimeDatabase::MatchExtension);
    QStringList names{type.iconName(), type.genericIconName()};
    const QStringList ancestors = type.allAncestors();
    for (const QString &ancestor : ancestors) {
        const QMimeType parent = types.mimeTypeForName(ancestor);
        names << parent.iconName() << parent.genericIconName();
    }
    names << QStringLiteral("application-octet-stream") << QStringLiteral("unknown");
    names.removeAll(QString());
    names.removeDuplicates();
    return names;
}

// The document icon of a plain file, by its type; null when the theme has none.
QImage documentIcon(const QString &path, int size)
{
    for (const QString &name : typeIconNames(path)) {
        const QString file = themeIconFile(name, size);
        if (file.isEmpty())
            continue;
        QImageReader reader(file);
        reader.setScaledSize(QSize(size, size));
        QImage image = reader.read();
        if (!image.isNull())
            return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    return {};
}

} // namespace

namespace Workspace {

bool openUrl(const QUrl &url)
{
    if (!url.isValid() || url.scheme().isEmpty())
        return false;
    if (url.isLocalFile()) {
        const QString path = url.toLocalFile();
        if (!QFileInfo::exists(path))
            return false;
        if (QFileInfo(path).isDir() && path.endsWith(QLatin1String(".app")))
            return openApplication(path);
        Simulation::appendEvent(QStringLiteral("workspace"), QStringLiteral("open-file"), {path});
        return true;
    }
    Simulation::appendEvent(QStringLiteral("workspace"), QStringLiteral("open-url"), {url.toString()});
    return true;
}

bool openApplication(const QString &bundlePath)
{
    const auto bundle = Bundle::at(bundlePath);
    if (!bundle)
        return false;
    const QString executable = bundle->executablePath();
    if (executable.isEmpty() || !QFileInfo(executable).isExecutable() || !spawnDetached(executable))
        return false;
    Simulation::appendEvent(QStringLiteral("workspace"), QStringLiteral("open-application"),
                            {bundle->identifier().value_or(QString()), bundle->path});
    return true;
}

void revealInFinder(const QStringList &paths)
{
    Simulation::appendEvent(QStringLiteral("workspace"), QStringLiteral("reveal"), paths);
}

QStringList urlsForApplication(const QString &bundleIdentifier)
{
    if (bundleIdentifier.isEmpty())
        return {};
    return installedApplications().value(bundleIdentifier);
}

QHash<QString, QStringList> installedApplications()
{
    QHash<QString, QStringList> found;
    for (const QString &folder : applicationFolders()) {
        const QDir dir(Simulation::inTree(folder));
        const QStringList names = dir.entryList({QStringLiteral("*.app")}, QDir::Dirs, QDir::Name);
        for (const QString &name : names) {
            const auto bundle = Bundle::at(dir.filePath(name));
            const auto identifier = bundle ? bundle->identifier() : std::nullopt;
            if (identifier && !identifier->isEmpty())
                found[*identifier].append(bundle->path);
        }
    }
    return found;
}

QImage icon(const QString &path, int size)
{
    size = qBound(1, size, 1024);
    if (const auto bundle = Bundle::at(path)) {
        QString file = bundle->string(QStringLiteral("CFBundleIconFile")).value_or(QStringLiteral("AppIcon"));
        if (QFileInfo(file).suffix().isEmpty())
            file += QStringLiteral(".png");
        // Whoever wrote the bundle chose what lies there.
        const UntrustedFile::Result bytes =
            UntrustedFile::read(bundle->path + QStringLiteral("/Contents/Resources/") + QFileInfo(file).fileName(),
                                iconFileLimit, UntrustedFile::Links::Refuse);
        const QImage image = !bytes.ok() ? QImage()
                             : PhotoDecoding::isDeepTransparentPng(bytes.bytes)
                                 ? PhotoDecoding::decodeDeepTransparentPng(bytes.bytes)
                                 : QImage::fromData(bytes.bytes);
        if (!image.isNull())
            return PhotoDecoding::smoothlyScaled(image, image.size().scaled(size, size, Qt::KeepAspectRatio));
    }
    // A plain file shows the document icon of its type; folders and packages keep theirs.
    if (QFileInfo(path).isFile()) {
        const QImage document = documentIcon(path, size);
        if (!document.isNull())
            return document;
    }
    return genericIcon(path, size);
}

} // namespace Workspace
