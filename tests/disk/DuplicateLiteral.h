/*
 * Finds the groups of equal files and equal folders in a directory tree by a slow, direct method
 * that serves as a reference. The constructor reads names and sizes into maps, and run() then
 * fills the two public sets from them. Folders are first matched by shape, meaning names and
 * sizes, and then by the digests of their files. Folder groups are settled before file groups,
 * because a file group lying wholly inside kept folders is dropped.
 */
#pragma once

#include <QCryptographicHash>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>

#include <algorithm>
#include <set>
#include <vector>

// The folder steps written out as plainly as they are stated (recursive shapes and contents, a
// list of kept paths searched with a prefix test per entry), for comparing the scanner with them:
// its test on random trees and the bench on wide and deep copies.
namespace DuplicateLiteral {

struct Child {
    QString name;
    bool isDir;
};

class Literal
{
public:
    Literal(const QString &root, qint64 minimumBytes)
        : root(root),
          minimumBytes(minimumBytes)
    {
        // operator[] creates an empty entry, so the root has a key even with nothing in it. The
        // root must be given without a trailing slash, as QFileInfo::path() spells it, or its
        // entries would land under a different key.
        children[root];
        // The filter lacks QDir::Hidden, so hidden entries are left out.
        QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QFileInfo info(path);
            const QString parent = info.path();
            if (info.isDir()) {
                children[parent].push_back({info.fileName(), true});
                // Gives an empty folder its key too. shapeOf() relies on this: its lookups add no
                // keys while run() iterates over the map.
                children[path];
            } else {
                children[parent].push_back({info.fileName(), false});
                sizes[path] = info.size();
            }
        }
    }

    // Each group as the sorted set of its paths.
    std::set<std::set<QString>> fileGroups, folderGroups;

    void run()
    {
        // Files: by size, then full digest.
        QMap<QPair<qint64, QByteArray>, QStringList> byContent;
        // A file whose size occurs once cannot have a duplicate, so its content is not read.
        QMap<qint64, int> perSize;
        for (auto it = sizes.cbegin(); it != sizes.cend(); ++it)
            ++perSize[it.value()];
        for (auto it = sizes.cbegin(); it != sizes.cend(); ++it) {
            // The lower bound of 1 keeps empty files out of the groups even when the minimum is 0.
            if (it.value() >= std::max<qint64>(minimumBytes, 1) && perSize[it.value()] >= 2)
                byContent[{it.value(), digest(it.key())}].push_back(it.key());
        }
        std::vector<std::pair<qint64, QStringList>> files;
        for (auto it = byContent.cbegin(); it != byContent.cend(); ++it) {
            if (it.value().size() >= 2)
                files.push_back({it.key().first * (it.value().size() - 1), it.value()});
        }
        // Folders.
        QMap<QByteArray, QStringList> byShape;
        for (auto it = children.cbegin(); it != children.cend(); ++it) {
            // Besides grouping, shapeOf() fills totals for the folder, so this loop has to finish
            // before the totals are read below.
            if (it.key() != root)
                byShape[shapeOf(it.key())].push_back(it.key());
        }
        std::vector<std::pair<qint64, QStringList>> folders;
        for (const QStringList &group : byShape) {
            // Equal shapes mean equal sizes throughout, so the first folder's totals hold for the
            // whole group. Folders without a file at any depth are skipped.
            const auto [size, count] = totals[group.first()];
            if (group.size() < 2 || count == 0 || size < std::max<qint64>(minimumBytes, 1))
                continue;
            // Files of equal size may still differ, so a shape group is split by content, and one
            // group can yield several buckets.
            QMap<QByteArray, QStringList> byDigest;
            for (const QString &folder : group)
                byDigest[contentOf(folder)].push_back(folder);
            for (const QStringList &bucket : byDigest) {
                if (bucket.size() >= 2)
                    folders.push_back({size * (bucket.size() - 1), bucket});
            }
        }
        // Equal waste: the outer of two nested groups first, as the walk meets it first.
        std::sort(folders.begin(), folders.end(), [](const auto &a, const auto &b) {
            if (a.first != b.first)
                return a.first > b.first;
            // A prefix sorts before the longer path. If /r/a and /r/b hold nothing but an equal
            // sub, both groups waste the same amount; "/r/a" comes before "/r/a/sub", so the outer
            // pair is kept and the inner one is dropped.
            return *std::min_element(a.second.begin(), a.second.end())
                   < *std::min_element(b.second.begin(), b.second.end());
        });
        QStringList kept;
        const auto inside = [&kept](const QString &path) {
            for (const QString &k : kept) {
                // The added slash keeps "/r/ab" from counting as inside "/r/a", and a kept folder
                // from counting as inside itself.
                if (path.startsWith(k + u'/'))
                    return true;
            }
            return false;
        };
        for (const auto &[wasted, group] : folders) {
            // One copy outside the kept folders is enough to keep the whole group. If /a and /b
            // (300 bytes) are kept and each holds a sub of 100 bytes that also exists as /c/sub,
            // the group of three subs stays.
            if (std::all_of(group.begin(), group.end(), inside))
                continue;
            kept += group;
            folderGroups.insert(std::set<QString>(group.begin(), group.end()));
        }
        for (const auto &[wasted, group] : files) {
            if (!std::all_of(group.begin(), group.end(), inside))
                fileGroups.insert(std::set<QString>(group.begin(), group.end()));
        }
    }

private:
    static QByteArray digest(const QString &path)
    {
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex();
    }
    static QByteArray joined(QStringList lines)
    {
        // Sorting makes the digest independent of the order in which the directory was listed.
        lines.sort();
        return QCryptographicHash::hash(lines.join(u'\n').toUtf8(), QCryptographicHash::Sha256).toHex();
    }

    QByteArray shapeOf(const QString &folder)
    {
        if (shapes.contains(folder))
            return shapes[folder];
        QStringList lines;
        qint64 size = 0, count = 0;
        for (const Child &child : children[folder]) {
            const QString path = folder + u'/' + child.name;
            if (child.isDir) {
                // The folder's own name is not part of its shape, so differently named copies
                // match, while the names of its children count. The recursive call also sets the
                // child's totals, which the next two lines read.
                lines << "d:" + child.name + ":" + shapeOf(path);
                size += totals[path].first;
                count += totals[path].second;
            } else {
                lines << "f:" + child.name + ":" + QString::number(sizes[path]);
                size += sizes[path];
                ++count;
            }
        }
        totals[folder] = {size, count};
        return shapes[folder] = joined(lines);
    }

    QByteArray contentOf(const QString &folder)
    {
        // Unlike shapes, these digests are not remembered, so nested candidates read their files
        // again at each level.
        QStringList lines;
        for (const Child &child : children[folder]) {
            const QString path = folder + u'/' + child.name;
            lines << (child.isDir ? "d:" + child.name + ":" + contentOf(path) : "f:" + child.name + ":" + digest(path));
        }
        return joined(lines);
    }

    const QString root;
    const qint64 minimumBytes;
    QMap<QString, QList<Child>> children;
    QMap<QString, qint64> sizes;
    QMap<QString, QByteArray> shapes;
    // Bytes and number of files in the whole subtree, valid for a folder once shapeOf() has run on
    // it. One file of 100 bytes beside a subfolder with two files of 100 gives {300, 3}.
    QMap<QString, QPair<qint64, qint64>> totals;
};

} // namespace DuplicateLiteral
