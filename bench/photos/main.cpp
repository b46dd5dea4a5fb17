// Photo fingerprints and grouping, measured.
//
//   bench-photos write-jpegs DIR [COUNT]       the deterministic 12-MP JPEGs (bursts and copies)
//   bench-photos library DIR FILE...           a stand-in library of these files, in DIR
//   bench-photos prints DIR [--threads N]      fingerprints through the stand-in, as the scan takes them
//   bench-photos grouping SHAPE COUNT [--literal] [--threads N]
//                                              SHAPE: ten-years, bulk-import, equal-prints
#include "Fingerprints.h"
#include "LiteralGrouping.h"
#include "PhotoGrouping.h"
#include "PhotoLibrary.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QTimeZone>

#include <sqlite3.h>
#include <turbojpeg.h>

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <random>
#include <thread>

namespace {

// The value is a high-water mark that never falls, so a later reading includes what earlier steps
// needed. Linux gives ru_maxrss in KiB.
long peakKiB()
{
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// The SplitMix64 step: each operation can be undone, so different inputs never give the same
// result, and neighbouring scene numbers still seed unrelated pictures. The multiplications are
// meant to wrap at 64 bits.
quint64 mix(quint64 x)
{
    x += 0x9e3779b97f4a7c15ull;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
    return x ^ (x >> 31);
}

// One scene, drawn with a shift: soft colour fields, shapes and grain, about 2.5 MB at quality 90.
QByteArray drawJpeg(quint64 scene, quint64 shot, int shift)
{
    constexpr int W = 4000, H = 3000;
    std::vector<unsigned char> rgb(size_t(W) * H * 3);
    // Only the scene seeds this generator, so all shots of a scene share waves and discs. The
    // order of the draws below belongs to the picture: one draw more or less changes everything
    // drawn after it.
    std::mt19937_64 random(mix(scene));
    double fx[3], fy[3], phase[3], base[3];
    for (int c = 0; c < 3; ++c) {
        fx[c] = 1.0 + double(random() % 600) / 100.0;
        fy[c] = 1.0 + double(random() % 600) / 100.0;
        phase[c] = double(random() % 628) / 100.0;
        base[c] = 40.0 + double(random() % 150);
    }
    const int discs = 12;
    double dx[discs], dy[discs], dr[discs], dv[discs];
    for (int d = 0; d < discs; ++d) {
        dx[d] = double(random() % W);
        dy[d] = double(random() % H);
        dr[d] = 100.0 + double(random() % 700);
        // The cast comes before the subtraction because the generator's values are unsigned; the
        // result runs from -60 to 59, so a disc darkens or brightens.
        dv[d] = double(int(random() % 120) - 60);
    }
    // The grain depends on the shot too: two shots of one scene differ in their noise, while the
    // same scene, shot and shift give the same pixels again.
    quint64 grain = mix(scene * 1000003 + shot);
    // The wave is a product of one factor per column and one per row, so two small tables replace
    // a sine and a cosine for each channel of 12 million pixels.
    std::vector<double> across(size_t(W) * 3), down(size_t(H) * 3);
    for (int c = 0; c < 3; ++c) {
        for (int x = 0; x < W; ++x)
            across[size_t(x) * 3 + c] = 50.0 * std::sin(fx[c] * double(x + shift) / W * 6.283 + phase[c]);
        for (int y = 0; y < H; ++y)
            down[size_t(y) * 3 + c] = std::cos(fy[c] * double(y + shift) / H * 6.283);
    }
    std::vector<int> shade(W);
    for (int y = 0; y < H; ++y) {
        unsigned char *row = rgb.data() + size_t(y) * W * 3;
        std::fill(shade.begin(), shade.end(), 0);
        for (int d = 0; d < discs; ++d) {
            const double ey = y - dy[d];
            // Rows that miss the disc are left out, which also keeps the square root below from a
            // negative value.
            if (ey * ey >= dr[d] * dr[d])
                continue;
            // Half the width of the disc in this row. With radius 100 and a row 60 from the centre
            // it is 80; for a centre at x = 500 and shift 6 the pixels 414 to 574 are shaded.
            const double half = std::sqrt(dr[d] * dr[d] - ey * ey);
            // Both ends are cut to the row. A disc wholly outside it leaves from greater than to,
            // and the loop does not run. Where discs overlap, their shades add up.
            const int from = std::max(0, int(std::ceil(dx[d] - half)) - shift);
            const int to = std::min(W - 1, int(std::floor(dx[d] + half)) - shift);
            for (int x = from; x <= to; ++x)
                shade[x] += int(dv[d]);
        }
        for (int x = 0; x < W; ++x) {
            // One generator step per pixel, carried on from row to row; the three channels read
            // the state from bits 20, 28 and 36 upwards. The remainder of 23 less 11 gives noise
            // from -11 to 11.
            grain = grain * 6364136223846793005ull + 1442695040888963407ull;
            for (int c = 0; c < 3; ++c) {
                const double wave = across[size_t(x) * 3 + c] * down[size_t(y) * 3 + c];
                const int noise = int((grain >> (20 + 8 * c)) % 23) - 11;
                // The sum can leave the range of a byte, such as 189 + 50 + 59 + 11 = 309, and
                // without the clamp it would wrap to a dark value instead of staying at 255.
                row[x * 3 + c] = (unsigned char)std::clamp(int(base[c] + wave) + shade[x] + noise, 0, 255);
            }
        }
    }
    tjhandle handle = tjInitCompress();
    unsigned char *jpeg = nullptr;
    unsigned long size = 0;
    // A pitch of 0 means rows without padding. As jpeg is null, the library allocates the buffer
    // itself, so it must go back through tjFree, after QByteArray has taken its copy.
    tjCompress2(handle, rgb.data(), W, 0, H, TJPF_RGB, &jpeg, &size, TJSAMP_420, 90, 0);
    QByteArray bytes(reinterpret_cast<const char *>(jpeg), qsizetype(size));
    tjFree(jpeg);
    tjDestroy(handle);
    return bytes;
}

// Spreads the photos over one worker per processor. What photo k shows follows from k alone, so
// neither the number of threads nor their order changes the files.
int writeJpegs(const QString &dir, int count)
{
    QDir().mkpath(dir);
    // Every ninth photo starts a burst of four shots of one scene; every seventh is a byte copy
    // of the photo before it.
    std::atomic<int> next{0};
    auto work = [&] {
        // The atomic counter hands each number to one worker only, so no two of them write the
        // same file.
        for (int k = next++; k < count; k = next++) {
            const QString name = dir + QStringLiteral("/IMG_%1.JPG").arg(k + 1, 4, 10, QLatin1Char('0'));
            // A finished photo is kept, so a repeated run fills in only what is absent. This
            // relies on the .part name below: a file gets its final name only after all its bytes
            // were written and it was closed.
            if (QFileInfo(name).size() > 0)
                continue;
            // Photos 9 to 12, for example, all draw scene 9 with shifts 0, 6, 12 and 18, each with
            // its own grain. The copy rule goes before the burst rule: photo 27 fits both and
            // takes scene 26.
            const int start = k - k % 9;
            const bool burst = k % 9 < 4;
            const bool copy = k % 7 == 6;
            const quint64 scene = copy ? quint64(k - 1) : burst ? quint64(start) : quint64(k);
            const int shift = copy ? 0 : burst ? (k % 9) * 6 : 0;
            const quint64 shot = copy ? quint64(k - 1) : quint64(k);
            const QByteArray bytes = drawJpeg(scene + 1, shot + 1, copy && (k - 1) % 9 < 4 ? ((k - 1) % 9) * 6 : shift);
            QFile file(name + QStringLiteral(".part"));
            if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
                return;
            file.close();
            QFile::rename(name + QStringLiteral(".part"), name);
        }
    };
    std::vector<std::thread> pool;
    // hardware_concurrency() may return 0 when the number is unknown, hence at least one worker.
    // Each worker holds a 36 MB pixel buffer while it draws.
    for (unsigned t = 0; t < std::max(1u, std::thread::hardware_concurrency()); ++t)
        pool.emplace_back(work);
    // The workers use next, dir and count by reference, so they must end before this function
    // returns.
    for (std::thread &thread : pool)
        thread.join();
    return 0;
}

// A stand-in library in DIR/home with access granted in DIR/root; every file an image asset, a
// minute apart, in the order given.
int makeLibrary(const QString &dir, const QStringList &files)
{
    const QString library = dir + QStringLiteral("/home/Pictures/Fotos-Mediathek.photoslibrary");
    // DIR is deleted with all its contents first, so the files given must lie outside it.
    QDir(dir).removeRecursively();
    QDir().mkpath(library + QStringLiteral("/originals"));
    QDir().mkpath(library + QStringLiteral("/database"));
    QDir().mkpath(dir + QStringLiteral("/root/private/var/macsim/state/photos"));
    QFile state(dir + QStringLiteral("/root/private/var/macsim/state/photos/authorization"));
    state.open(QIODevice::WriteOnly);
    state.write("authorized\n");
    state.close();
    sqlite3 *db = nullptr;
    sqlite3_open(QFile::encodeName(library + QStringLiteral("/database/Photos.sqlite")).constData(), &db);
    sqlite3_exec(db, PhotoLibrary::databaseSchema(), nullptr, nullptr, nullptr);
    // One transaction for all rows; otherwise SQLite would commit each INSERT by itself, which is
    // far slower with many files.
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    for (qsizetype k = 0; k < files.size(); ++k) {
        const QFileInfo info(files[k]);
        // Only the file name is kept, so names must be distinct across folders: for a second file
        // of the same name both the link and the copy fail, and the function returns 1.
        const QString relative = QStringLiteral("originals/") + info.fileName();
        // Hard links or copies: the library never follows a symbolic link.
        if (::link(QFile::encodeName(info.absoluteFilePath()).constData(),
                   QFile::encodeName(library + QLatin1Char('/') + relative).constData())
                != 0
            && !QFile::copy(info.absoluteFilePath(), library + QLatin1Char('/') + relative))
            return 1;
        QImageReader reader(files[k]);
        const QSize size = reader.size();
        const QString id = QStringLiteral("BENCH-%1/L0/001").arg(k + 1, 5, 10, QLatin1Char('0'));
        // The first photo is dated 2023-11-14T22:13:20Z, the next one 22:14:20Z.
        const QString created = QDateTime::fromSecsSinceEpoch(1700000000 + k * 60, Qt::UTC).toString(Qt::ISODate);
        // The first arg() call fills %1 and %2 together, and each later one fills the lowest
        // marker left, so the calls must stay in the order %3 to %7. The shared %1 ties the
        // resource to its asset.
        const QByteArray sql = QStringLiteral("INSERT INTO assets (identifier, kind, created, width, height, position) "
                                              "VALUES ('%1', 1, '%2', %3, %4, %5);"
                                              "INSERT INTO resources VALUES ('%1', 0, 1, '%6', %7);")
                                   .arg(id, created)
                                   .arg(size.width())
                                   .arg(size.height())
                                   .arg(k)
                                   .arg(relative)
                                   .arg(info.size())
                                   .toUtf8();
        sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr);
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return 0;
}

// Fingerprints all images of the library and exits with 1 if there are none, or 3 if any stayed
// without a print. The library is found through the environment that main() sets; dir serves only
// the message.
int prints(const QString &dir, int threads)
{
    PhotoLibrary::setDecodingThreads(threads);
    const QList<PhotoLibrary::Asset> assets =
        PhotoLibrary::fetchAssets(PhotoLibrary::Image, PhotoLibrary::FetchOptions{0, true});
    if (assets.isEmpty()) {
        std::fprintf(stderr, "no images in %s\n", qPrintable(dir));
        return 1;
    }
    QElapsedTimer clock;
    clock.start();
    PrintRun run(assets, threads > 0 ? 2 * threads : 0);
    // Queued, so that the quit waits for the event loop: if finished came while start() was still
    // running, a direct quit would be lost and exec() would not return.
    QObject::connect(&run, &PrintRun::finished, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    run.start();
    QCoreApplication::exec();
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    // Hashes the prints in list order, so runs with different thread counts can be compared by one
    // short value. Nine significant digits are enough to tell any two floats apart.
    QCryptographicHash digest(QCryptographicHash::Sha256);
    int printed = 0;
    for (const std::optional<ImagePrint> &print : run.prints()) {
        if (!print)
            continue;
        ++printed;
        digest.addData(QByteArray::number(print->hash, 16));
        for (float value : print->colors)
            digest.addData(QByteArray::number(value, 'g', 9));
        digest.addData(QByteArray::number(print->bytes));
    }
    std::printf("images %lld printed %d threads %d seconds %.3f rate %.1f/s digest %s peak %ld KiB\n",
                (long long)assets.size(), printed, threads, seconds, double(assets.size()) / seconds,
                digest.result().toHex().left(16).constData(), peakKiB());
    return printed == assets.size() ? 0 : 3;
}

// Synthetic prints in scan order (by date). ten-years: ten years of photos, a burst of 3–8 shots
// every 20th photo and an exact copy every 25th; bulk-import: the same, all within 10 minutes;
// equal-prints: ten years, of which 2,000 are one and the same print taken within 10 minutes.
QList<PhotoGrouping::Printed> synthetic(const QString &shape, int count)
{
    // The seed is fixed, and numbers are reduced by remainder rather than by the standard
    // distributions, whose results differ between libraries.
    std::mt19937_64 random(42);
    const qint64 start = 1420070400000; // 2015-01-01
    // Ten years are 315,360,000,000 ms, more than an int holds, so the product starts as qint64.
    const qint64 span = shape == QStringLiteral("bulk-import") ? 600000 : qint64(10) * 365 * 86400000;
    QList<qint64> times(count);
    for (qint64 &t : times)
        t = start + qint64(random() % quint64(span));
    std::sort(times.begin(), times.end());
    auto colorsNear = [&](const QList<float> &around, int spread) {
        QList<float> colors;
        for (int c = 0; c < 12; ++c) {
            // An empty list asks for free colours; otherwise the stored fraction is turned back
            // into its step of 0 to 255 and moved by at most spread. With spread 8, a base of 250
            // and the largest offset make 258, cut to 255.
            const int base = around.isEmpty() ? int(random() % 256) : int(std::lround(around[c] * 255));
            colors.append(float(std::clamp(base + int(random() % (2 * spread + 1)) - spread, 0, 255)) / 255.0f);
        }
        return colors;
    };
    const std::pair<int, int> sizes[] = {{4032, 3024}, {3024, 4032}, {4000, 3000}, {1920, 1080}};
    QList<PhotoGrouping::Printed> photos;
    photos.reserve(count);
    int equalLeft = shape == QStringLiteral("equal-prints") ? 2000 : 0;
    const int equalFrom = count / 2;
    // Built for every shape, so count must be at least 1. The equal prints begin at the middle:
    // with a count of 3000, at most 1500 of the 2000 fit.
    const PhotoGrouping::Printed equal{4032, 3024, times[equalFrom], ImagePrint{random(), colorsNear({}, 0), 2500000}};
    while (photos.size() < count) {
        const int k = int(photos.size());
        if (equalLeft > 0 && k >= equalFrom) {
            PhotoGrouping::Printed p = equal;
            // A quarter of a second apart, the last of the 2000 lies 499.75 seconds after the
            // first, within the 10 minutes.
            p.createdMs = *equal.createdMs + (2000 - equalLeft) * 250;
            photos.append(p);
            --equalLeft;
            continue;
        }
        const auto [w, h] = sizes[random() % 4];
        // Braces fix the evaluation from left to right, so hash, colours and size take their
        // random numbers in a set order; parentheses would leave that to the compiler.
        PhotoGrouping::Printed p{w, h, times[k],
                                 ImagePrint{random(), colorsNear({}, 0), qint64(1000000 + random() % 4000000)}};
        photos.append(p);
        if (k % 20 == 0) { // a burst
            const int shots = 3 + int(random() % 6);
            // Counts from 1 because p is already the first shot. The size check also keeps
            // times[photos.size()] within the list.
            for (int s = 1; s < shots && photos.size() < count; ++s) {
                PhotoGrouping::Printed shot = p;
                shot.createdMs = times[photos.size()];
                // Flips up to six bits of the hash. The same bit can be drawn twice and flip back,
                // so six is the greatest distance from the first shot, not the usual one.
                for (int f = int(random() % 7); f > 0; --f)
                    shot.print.hash ^= quint64(1) << (random() % 64);
                shot.print.colors = colorsNear(p.print.colors, 8);
                shot.print.bytes = qint64(1000000 + random() % 4000000);
                photos.append(shot);
            }
        } else if (k % 25 == 0 && photos.size() < count) { // an exact copy
            PhotoGrouping::Printed copy = p;
            copy.createdMs = times[photos.size()];
            photos.append(copy);
        }
    }
    return photos;
}

// Times the grouping as the best of three runs, the one least disturbed by other work. With
// --literal the result is compared with LiteralGrouping's, and a difference exits with 4.
int grouping(const QString &shape, int count, bool literal, int threads)
{
    const QList<PhotoGrouping::Printed> photos = synthetic(shape, count);
    // Taken once the photos exist and before any grouping, so the gap to the later peak shows what
    // grouping added.
    const long before = peakKiB();
    double best = 1e9;
    PhotoGrouping::Groups groups;
    for (int run = 0; run < 3; ++run) {
        QElapsedTimer clock;
        clock.start();
        groups = PhotoGrouping::group(photos, threads);
        best = std::min(best, double(clock.nsecsElapsed()) / 1e9);
    }
    qint64 members = 0;
    for (const auto &g : groups.duplicates)
        members += g.size();
    for (const auto &g : groups.similar)
        members += g.size();
    std::printf("shape %s prints %d threads %d seconds %.3f copies %lld near %lld members %lld peak %ld KiB "
                "(prints alone %ld KiB)",
                qPrintable(shape), count, threads, best, (long long)groups.duplicates.size(),
                (long long)groups.similar.size(), (long long)members, peakKiB(), before);
    if (literal) {
        // Starts after the line above has read the peak, so the literal grouping's memory is not
        // in it. The time printed includes the comparison.
        QElapsedTimer clock;
        clock.start();
        const bool same = LiteralGrouping::group(photos) == groups;
        std::printf(" literal %.1f s %s", double(clock.nsecsElapsed()) / 1e9, same ? "identical" : "DIFFERENT");
        std::printf("\n");
        return same ? 0 : 4;
    }
    std::printf("\n");
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    // Read from argv directly, because the prints command must set its environment before the
    // application object is made.
    const QStringList args = [&] {
        QStringList list;
        for (int k = 1; k < argc; ++k)
            list.append(QString::fromLocal8Bit(argv[k]));
        return list;
    }();
    auto option = [&](const QString &name, int fallback) {
        // A name that is absent, or last without a value, gives the fallback; a value that is no
        // number gives 0.
        const qsizetype at = args.indexOf(name);
        return at >= 0 && at + 1 < args.size() ? args[at + 1].toInt() : fallback;
    };
    // value() gives an empty string when there are no arguments, which matches no command and ends
    // at the usage text.
    const QString command = args.value(0);
    if (command == QStringLiteral("write-jpegs") && args.size() >= 2) {
        QCoreApplication app(argc, argv);
        return writeJpegs(args[1], args.size() > 2 ? args[2].toInt() : 400);
    }
    if (command == QStringLiteral("library") && args.size() >= 3) {
        QCoreApplication app(argc, argv);
        return makeLibrary(args[1], args.mid(2));
    }
    if (command == QStringLiteral("prints") && args.size() >= 2) {
        const QString dir = QFileInfo(args[1]).absoluteFilePath();
        // Both variables are set before the application object and the first library call, so
        // everything started afterwards sees the tree that the library command built.
        qputenv("HOME", QFile::encodeName(dir + QStringLiteral("/home")));
        qputenv("MACSIM_ROOT", QFile::encodeName(dir + QStringLiteral("/root")));
        QCoreApplication app(argc, argv);
        return prints(dir, option(QStringLiteral("--threads"), 0));
    }
    if (command == QStringLiteral("grouping") && args.size() >= 3) {
        return grouping(args[1], args[2].toInt(), args.contains(QStringLiteral("--literal")),
                        option(QStringLiteral("--threads"), 0));
    }
    std::fprintf(stderr, "usage: bench-photos write-jpegs DIR [COUNT] | library DIR FILE... | prints DIR "
                         "[--threads N] | grouping SHAPE COUNT [--literal] [--threads N]\n");
    return 2;
}
