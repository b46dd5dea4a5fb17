// The readers over real files of other makers, where the shared corpora lie beside the checkout
// (or where CLEARNOOK_CORPORA points), with the newer corpora beside them ("corpora-next",
// "corpora-more", "corpora-fresh"): every file of a folder must read as its maker meant, with the
// readings kept here. Without the corpora each test says it skipped.
#include "ContactCard.h"
#include "MailScript.h"
#include "PhotoDecoding.h"
#include "VCard.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>

#include <array>
#include <cmath>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Readings in the failure messages as text.
void PrintTo(const QString &text, std::ostream *out) { *out << '"' << text.toStdString() << '"'; }

namespace {

// Gives the path of the first corpus folder without checking that it is there. filesOf() makes the
// sibling folders by adding a suffix straight to this text, so the path must not end in a slash:
// "/data/corpora" leads to "/data/corpora-next", but "/data/corpora/" would lead to a folder
// called "-next" inside it.
QString corpora()
{
    // qgetenv() gives an empty array for a variable that is not set and also for one set to
    // nothing, so both cases fall back to the built-in path.
    const QByteArray set = qgetenv("CLEARNOOK_CORPORA");
    // Outside quotes CLEARNOOK_CORPORA is a macro and must expand to a string literal, or
    // QStringLiteral does not compile; the quoted name above is the environment variable. The
    // variable's bytes are decoded in the local 8-bit encoding, the one its value is taken to be
    // written in.
    return set.isEmpty() ? QStringLiteral(CLEARNOOK_CORPORA) : QString::fromLocal8Bit(set);
}

// The files of a corpus folder in all corpora, by name (each name is in one of them), SOURCES.md
// left out; empty where no such folder is there.
QMap<QString, QString> filesOf(const QString &kind)
{
    // The map is sorted by file name, so the tests go through the files in the same order on every
    // machine. insert() replaces an earlier entry: if "a.vcf" lay in two of the folders, the path
    // from the later folder would stay and the other file would go untested without a word. That
    // is why a name may occur once only.
    QMap<QString, QString> files;
    // The suffixes make siblings of the first folder, not subfolders of it. The order of this list
    // decides which folder wins for a name that occurs twice, the last one being "-fresh".
    for (const QString &root : {corpora(), corpora() + QStringLiteral("-next"), corpora() + QStringLiteral("-more"),
                                corpora() + QStringLiteral("-fresh")}) {
        // A folder that does not exist simply lists nothing, so having some of the corpora is
        // enough and the missing ones cause no failure. The kind may itself hold a slash, as
        // "mail/Messages" does.
        const QDir folder(root + u'/' + kind);
        // Lists plain files directly in the folder. Subfolders are not entered, and hidden files
        // are left out because the filter does not ask for them, so neither needs a kept reading.
        for (const QString &name : folder.entryList({}, QDir::Files, QDir::Name))
            if (name != QStringLiteral("SOURCES.md"))
                files.insert(name, folder.filePath(name));
    }
    return files;
}

// This has to be a macro: GTEST_SKIP() returns from the function it stands in, and from a helper
// it would leave the helper and let the test run on. It declares the variable named by its second
// argument in the test's own scope. The kind must be a string literal, since the message joins it
// to "/" at compile time, and the caller's semicolon ends the last statement. The test is skipped
// only when none of the folders holds a file of that kind.
#define FILES_OR_SKIP(kind, files)                      \
    const QMap<QString, QString> files = filesOf(kind); \
    if (files.isEmpty())                                \
        GTEST_SKIP() << "no corpus at " << qPrintable(corpora() + QStringLiteral("/" kind));

// Reads a whole file into memory. A file that cannot be opened gives the same empty array as an
// empty file. For the contact cards this still shows up as a failure, because an empty array holds
// no card and no list of readings kept there is empty.
QByteArray bytesOf(const QString &path)
{
    // The file is closed by the destructor of QFile when the function returns, on both outcomes.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The permission bits of a file as unpacked, not following a link.
int modeOf(const QString &path)
{
    // The word struct is needed here because stat is also the name of a function, which would
    // otherwise hide the type.
    struct stat info {};
    // The mask 07777 keeps the permission bits and also the set-user, set-group and sticky bits,
    // and drops the file type. So an entry unpacked with one of those extra bits would read as
    // 4755 instead of 755 and fail the comparison. A failed call gives -1, which matches no mode
    // kept in the archive test.
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

// Turns a picture's size into the text the readings are kept in. A null picture becomes "none", so
// a file that must be refused can have an expected reading like any other file, and a decoder that
// starts to accept it is noticed.
QString sizeText(const QImage &image)
{
    // The width comes first, so a picture that was not turned by a quarter shows up here: one
    // expected as 722x1024 would read 1024x722. A square picture passes this check whatever its
    // turning, and is left to the grey levels to tell.
    return image.isNull() ? QStringLiteral("none") : QStringLiteral("%1x%2").arg(image.width()).arg(image.height());
}

// The cards of a file, each from BEGIN:VCARD to END:VCARD.
QList<QByteArray> cardsOf(const QByteArray &bytes)
{
    // Cuts the file by searching for the two marker texts, without parsing it, so that a card the
    // parser refuses does not hide the cards after it. The search is for the exact upper-case
    // markers. Bytes between cards are dropped, and the first END:VCARD after a BEGIN:VCARD ends
    // the card, even if another BEGIN:VCARD stands between them.
    QList<QByteArray> cards;
    qsizetype at = 0;
    // Takes up the search where the last card ended. In a file of "BEGIN:VCARD", "END:VCARD" and
    // again "BEGIN:VCARD", each ended by a line feed, the first card begins at 0, its end marker
    // is found at 12 and the line feed after that at 21; the card is the 22 bytes from 0 to 21,
    // and the next search starts at 22.
    while ((at = bytes.indexOf("BEGIN:VCARD", at)) >= 0) {
        const qsizetype end = bytes.indexOf("END:VCARD", at);
        // The card runs to the line feed after its end marker, so its last line keeps its line
        // ending. Without an end marker the rest of the file is the card, and the parser gets to
        // judge the cut-off text. If the last line has no line feed, indexOf() gives -1 and the
        // rest of the file is taken too.
        const qsizetype stop = end < 0 ? bytes.size() : bytes.indexOf('\n', end);
        // For a card without an end marker the length comes to one byte more than is left; mid()
        // cuts that down to what is there.
        cards += bytes.mid(at, (stop < 0 ? bytes.size() : stop + 1) - at);
        // Moves past the card just taken, so the loop makes progress in every round. The position
        // may lie one past the end of the array, where indexOf() finds nothing and the loop ends.
        at = stop < 0 ? bytes.size() : stop + 1;
    }
    return cards;
}

// What a card shows: the name, the phone numbers, the number of e-mail and postal addresses, the
// birthday, the company and its department where it names them; or why it was refused.
QString reading(const QByteArray &bytes)
{
    const VCard::Parsed parsed = VCard::parse(bytes);
    if (!parsed.card)
        return QStringLiteral("refused: ") + parsed.error;
    // The reading is made from the contact's fields rather than from the raw card, so it also
    // covers how properties are mapped to labels, names and addresses. A fault in either step
    // shows up as a different text.
    const ContactFields c = ContactCard::fromCard(*parsed.card);
    // The numbers keep the order in which fromCard() delivers them, so a change of order fails the
    // comparison just as a lost number does.
    QStringList phones;
    // A label can have several parts, joined by a comma without a space, while the numbers are
    // joined by a comma and a space: "home,fax 905-888-1234, pager 905-111-1234" is two numbers,
    // not three. A number without a label stands alone, without a leading space.
    for (const LabeledText &phone : c.phoneNumbers)
        phones += phone.label.isEmpty() ? phone.value : phone.label + u' ' + phone.value;
    // The year is optional in a birthday. One without a year is written with the year 0000, so the
    // third of February reads "0000-02-03"; the zero padding keeps the parts at four, two and two
    // digits. A contact without a birthday reads "-", which tells it apart from one without a
    // year.
    const QString birthday = c.birthday ? QStringLiteral("%1-%2-%3")
                                              .arg(c.birthday->year.value_or(0), 4, 10, QChar(u'0'))
                                              .arg(c.birthday->month, 2, 10, QChar(u'0'))
                                              .arg(c.birthday->day, 2, 10, QChar(u'0'))
                                        : QStringLiteral("-");
    // The department comes after a slash and only when there is one, as in "IBM / Accounting"
    // against plain "TheCompany". A department without a company would leave the text before the
    // slash empty, and the part would still be added to the reading.
    const QString company =
        c.departmentName.isEmpty() ? c.organizationName : c.organizationName + QStringLiteral(" / ") + c.departmentName;
    // A card without a full name shows its company in the place of the name. For a card that names
    // just a company both ends of the reading then say the same, as in "Bike Shop |  | 0 mail | 1
    // adr | - | Bike Shop". With neither of them the reading starts with a blank. The company part
    // is left off altogether when empty, so such readings end with the birthday.
    return QStringLiteral("%1 | %2 | %3 mail | %4 adr | %5")
               .arg(ContactCard::fullName(c).value_or(c.organizationName), phones.join(QStringLiteral(", ")))
               .arg(c.emailAddresses.size())
               .arg(c.postalAddresses.size())
               .arg(birthday)
           + (company.isEmpty() ? QString() : QStringLiteral(" | ") + company);
}

} // namespace

// Takes each picture through a chain of checks that goes from coarse to fine: the size at full
// resolution, then the grey levels over the whole picture and its quarters, then single pixels for
// a few PNG files, and last the mean colour of a thumbnail decoded anew from the same bytes. A
// picture that is refused gets no further than the size. The grey levels catch wrong colours,
// turns and mirrors without a reference picture having to be kept.
TEST(Corpora, Images)
{
    FILES_OR_SKIP("image", files);
    // Each picture turned as its file says, at full size, with the mean and spread of its grey
    // levels and the mean of each quarter (left to right, top to bottom), transparency as black:
    // as libheif's own tool (ffmpeg for a sequence) and Pillow with its turning read them (TIFF as
    // ImageMagick turns it, Pillow does not).
    struct Reading {
        // The size as sizeText() writes it. Where it is "none" the numbers after it are fillers
        // and are not compared, because the loop goes on to the next file first. All zeros beside
        // a real size is different: that picture must decode, and show black.
        const char *size;
        // The spread is the standard deviation of the grey levels over all pixels. It tells
        // pictures apart that share a mean: an even grey of 127.5 has a spread of 0, and one that
        // is half black and half white has the same mean with a spread of 127.5.
        double mean, spread;
        // The quarters hold where the light lies, which the mean and the spread cannot show. For a
        // picture with an even width and height they average to the mean: 86.5, 30.5, 35.1 and
        // 76.8 add up to 228.9, and a fourth of that is the 57.2 kept for the same picture. This
        // is a quick check when adding a reading.
        std::array<double, 4> quarters;
    };
    // Keyed by the bare file name, as filesOf() gives it. The loop below goes over the files that
    // are there, so an entry whose file is absent does no harm, whereas a file without an entry
    // fails the test. A reading must come from a decoder other than the one under test, or it
    // would prove nothing.
    const QMap<QString, Reading> expected{
        // Its coded picture loses 1214 bytes before its first restart marker: what libjpeg makes of
        // the rest is stripes of noise.
        {"Pillow__Tests__images__hopper_bad_exif.jpg", {"none", 0, 0, {}}},
        // Stray bytes after a part's last block, before the marker that ends it (a webcam's frame
        // and a camera's photo): libjpeg skips them and gives the whole picture.
        {"jpeg-decoder__tests__crashtest__images__extraneous-bytes-after-sos.jpg",
         {"1744x2464", 222.3, 5.5, {221.8, 221.4, 223.1, 222.7}}},
        {"jpeg-decoder__tests__reftest__images__extraneous-data.jpg",
         {"16x16", 114.4, 38.4, {163.3, 121.5, 100.6, 72.3}}},
        {"jpeg-decoder__tests__reftest__images__mjpeg.jpg", {"960x720", 98.6, 51.6, {131.6, 85.8, 81.3, 95.4}}},
        // Grey HEIF, 8 and 10 bits, and HEIF with a transparency plane (a grey HEVC picture too).
        {"libheif__tests__data__with-alpha-512x512.heic", {"512x512", 57.2, 99.3, {86.5, 30.5, 35.1, 76.8}}},
        {"pillow_heif__tests__images__heif__L_10__128x128.heif", {"128x128", 127.5, 74.3, {63.0, 63.0, 192.0, 192.0}}},
        {"pillow_heif__tests__images__heif__L_8__128x128.heif", {"128x128", 127.0, 73.9, {63.0, 63.0, 191.0, 191.0}}},
        {"pillow_heif__tests__images__heif__RGBA_8__128x128.heif", {"128x128", 53.0, 22.2, {59.8, 34.1, 77.9, 40.1}}},
        {"pillow_heif__tests__images__heif_other__L_exif_xmp_iptc.heic", {"64x64", 0.0, 0.0, {0.0, 0.0, 0.0, 0.0}}},
        {"Pillow__Tests__images__photoshop-200dpi-broken.jpg", {"200x200", 92.1, 72.4, {194.7, 73.8, 77.5, 22.4}}},
        {"avif-sample-images__kimono.crop.avif", {"385x330", 199.8, 26.9, {211.9, 210.4, 202.5, 174.5}}},
        {"avif-sample-images__kimono.mirror-vertical.rotate270.crop.avif",
         {"385x330", 199.7, 27.0, {211.9, 210.4, 202.5, 174.2}}},
        {"avif-sample-images__kimono.rotate90.avif", {"722x1024", 172.6, 41.3, {189.7, 192.7, 163.5, 144.4}}},
        {"exiv2__test__data__exiv2-bug922.tif", {"470x40", 222.1, 78.6, {226.6, 227.7, 216.7, 217.3}}},
        {"exiv2__test__data__heic.heic", {"1280x854", 124.4, 71.5, {170.7, 151.5, 72.5, 102.6}}},
        {"jpeg-js__test__fixtures__table-with-bad-e1.jpg", {"768x1024", 96.2, 74.2, {106.7, 125.2, 43.2, 109.8}}},
        {"metadata-extractor-images__heic__cheers_1440x960.heic", {"1440x960", 75.6, 53.2, {66.6, 107.8, 58.2, 69.8}}},
        {"metadata-extractor-images__jpg__Issue_308.jpg", {"2048x1536", 95.5, 79.7, {138.8, 113.3, 68.2, 61.8}}},
        {"metadata-extractor-images__webp__Nikon_Coolpix_P7000.webp",
         {"2736x3648", 99.7, 62.3, {115.4, 58.1, 134.4, 90.9}}},
        {"pylibheif__images__test.heic", {"1440x960", 65.2, 40.7, {65.6, 67.6, 54.7, 73.1}}},
        {"SDWebImage__Tests__Tests__Images__TestHDR.heic", {"600x400", 94.6, 26.7, {85.3, 93.6, 102.5, 97.2}}},
        {"SDWebImage__Tests__Tests__Images__TestImageAnimated.heics",
         {"256x144", 102.9, 56.8, {104.0, 60.6, 144.8, 102.3}}},
        {"goheif__testdata__camel.heic", {"1596x1064", 159.2, 68.8, {164.7, 207.4, 131.0, 133.7}}},
        {"heif_conformance__conformance_files__C015.heic", {"1280x720", 159.7, 70.3, {188.7, 170.6, 143.6, 135.9}}},
        {"heif_conformance__conformance_files__MIAF007.heic", {"360x640", 174.2, 77.4, {209.9, 178.2, 172.6, 136.0}}},
        {"sharp__test__fixtures__Flag_of_the_Netherlands-alpha.png", {"900x600", 67.5, 42.9, {69.2, 69.2, 65.8, 65.8}}},
        {"PureFusionOS_android_external_libpng__contrib__pngsuite__ftbbn2c16.png",
         {"32x32", 58.4, 65.8, {77.1, 58.6, 62.3, 35.5}}},
        {"PureFusionOS_android_external_libpng__contrib__pngsuite__ftbgn2c16.png",
         {"32x32", 58.4, 65.8, {77.1, 58.6, 62.3, 35.5}}},
        {"PureFusionOS_android_external_libpng__contrib__pngsuite__iftbbn2c16.png",
         {"32x32", 58.4, 65.8, {77.1, 58.6, 62.3, 35.5}}},
        {"bigcat88_pillow_heif__tests__images__heif_other__nokia__alpha.heic",
         {"1440x960", 82.7, 47.9, {110.3, 79.3, 75.6, 65.5}}},
        {"strukturag_libheif__examples__example.heic", {"1280x854", 124.4, 71.5, {170.7, 151.5, 72.5, 102.6}}},
    };
    // Pixels as libpng (and ImageMagick) read them: x, y and RGBA; the colour only where not clear.
    struct Pixel {
        // Counted from the top left corner of the decoded and turned picture, starting at 0. The
        // point must lie inside the picture: at 900x600 the last column is 899 and the last row is
        // 599, and both edges are used below.
        int x, y;
        // The colour is given as it is before the transparency is applied, so a half transparent
        // white is 255, 255, 255 with an alpha of 128, not 128, 128, 128.
        QRgb rgba;
    };
    // One list serves three files, whose readings above are also the same. The points are chosen
    // so that common mix-ups show: the neighbours 16,16 and 17,16 differ, which catches a shift by
    // one column, and 20,8 is red where 8,20 is green, which catches swapped axes as well as
    // swapped colour channels. The two clear points make sure the transparency is not filled with
    // a background.
    const QList<Pixel> pngSuite{{0, 0, qRgba(0, 0, 0, 0)},           {25, 25, qRgba(0, 0, 0, 0)},
                                {16, 16, qRgba(158, 158, 158, 255)}, {17, 16, qRgba(110, 110, 110, 255)},
                                {5, 5, qRgba(242, 242, 242, 255)},   {20, 8, qRgba(208, 18, 18, 255)},
                                {8, 20, qRgba(20, 165, 20, 255)}};
    // Pixels are kept for PNG files only. PNG stores its samples without loss, so exact values can
    // be asked for, while the decoders of lossy formats may differ by a little. A file that is not
    // listed here has no pixels to check.
    const QMap<QString, QList<Pixel>> pixels{
        {"PureFusionOS_android_external_libpng__contrib__pngsuite__ftbbn2c16.png", pngSuite},
        {"PureFusionOS_android_external_libpng__contrib__pngsuite__ftbgn2c16.png", pngSuite},
        {"PureFusionOS_android_external_libpng__contrib__pngsuite__iftbbn2c16.png", pngSuite},
        {"sharp__test__fixtures__Flag_of_the_Netherlands-alpha.png",
         {{899, 100, qRgba(174, 28, 40, 128)},
          {450, 300, qRgba(255, 255, 255, 128)},
          {0, 599, qRgba(33, 70, 139, 128)}}},
    };
    // The mean colour and alpha, premultiplied, in 0–255.
    const auto mean = [](const QImage &image) {
        // Premultiplied, each pixel counts by how much of it is visible, so the arbitrary colour
        // stored under a clear pixel does not enter the mean. Without this a picture and its
        // thumbnail could differ in colours that nobody sees. The format has its bytes in the
        // order red, green, blue, alpha on every platform.
        const QImage premultiplied = image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
        std::array<double, 4> sum{};
        // Rows are fetched one at a time through constScanLine(), since the bytes of a row need
        // not follow directly on those of the row before.
        for (int y = 0; y < premultiplied.height(); ++y) {
            const uchar *line = premultiplied.constScanLine(y);
            // Runs over the bytes of a row rather than its pixels; the remainder by 4 picks the
            // channel. Byte 6 has the remainder 2 and is the blue of the second pixel. The alpha
            // is summed along with the colours.
            for (int x = 0; x < premultiplied.width() * 4; ++x)
                sum[x % 4] += line[x];
        }
        // Dividing by the number of pixels brings each channel back to the range from 0 to 255,
        // whatever the size of the picture, so a large picture can be compared with its thumbnail.
        // The picture must not be null, or this would divide by zero; the callers check that
        // beforehand.
        for (double &channel : sum)
            channel /= double(premultiplied.width()) * premultiplied.height();
        // The order is red, green, blue and alpha, which gives the channel numbers 0 to 3 in the
        // failure message of the thumbnail check.
        return sum;
    };
    // The grey levels of a picture as its reading above has them.
    const auto greys = [](const QImage &image) {
        // Premultiplying is what makes transparency count as black, the way the kept readings have
        // it. A red of 174, 28, 40 with an alpha of 128 enters as about 87, 14, 20, so its grey
        // level is 40 and not 80. Dropping the alpha instead would make the transparent pictures
        // read far too bright.
        const QImage premultiplied = image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
        const int width = premultiplied.width(), height = premultiplied.height();
        // The sums are kept as double because the squares grow large: the picture of 2736x3648 has
        // 9980928 pixels, each adding up to 65025, which comes to some 649 billion and does not
        // fit a 32-bit integer.
        double sum = 0, squares = 0;
        // The pixels of each quarter are counted because quarters differ in size when a side is
        // odd. At a width of 385 the left half has 192 columns and the right half 193, so a plain
        // fourth of all pixels would be the wrong divisor.
        std::array<double, 4> quarters{}, counts{};
        for (int y = 0; y < height; ++y) {
            const uchar *line = premultiplied.constScanLine(y);
            for (int x = 0; x < width; ++x) {
                // The weights add up to 32, so a pixel with equal channels keeps its value: 158,
                // 158, 158 gives 158. A red of 208, 18, 18 gives 2288 + 288 + 90 = 2666, and
                // divided by 32 that is 83.3. They are the weights of Qt's qGray(), but the
                // fraction is kept here. Readings made with other weights would not match.
                const double grey = (line[4 * x] * 11 + line[4 * x + 1] * 16 + line[4 * x + 2] * 5) / 32.0;
                sum += grey;
                squares += grey * grey;
                // The lower half adds 2 and the right half adds 1, so the numbers run 0 top left,
                // 1 top right, 2 bottom left and 3 bottom right, the order in which the readings
                // are kept. At 385x330 the halves begin at column 192 and row 165: pixel 191,165
                // falls into quarter 2 and pixel 192,0 into quarter 1.
                const int quarter = (y >= height / 2 ? 2 : 0) + (x >= width / 2 ? 1 : 0);
                quarters[quarter] += grey;
                // Counts the pixel for the same quarter its grey level was added to; the two
                // arrays have to stay in step for the division after the loops.
                ++counts[quarter];
            }
        }
        // Here mean is a number that belongs to this lambda and hides the lambda of the same name
        // above. The cast to double comes before the multiplication, so the number of pixels is
        // worked out without integer overflow.
        const double count = double(width) * height, mean = sum / count;
        // Needs a picture of at least two pixels each way. With a single column the left quarters
        // would have no pixels, and 0 divided by 0 gives a value that is not a number. The
        // full-size pictures measured here start at 16x16.
        for (int k = 0; k < 4; ++k)
            quarters[k] /= counts[k];
        // The spread is worked out as the root of the mean of the squares less the square of the
        // mean, which needs one pass over the pixels. Half black and half white gives 32512.5 -
        // 16256.25 = 16256.25, with the root 127.5. For an even picture rounding can push the
        // difference just below zero, where the root would not be a number, hence the lower bound
        // of 0. The size stays null because the caller compares it as text from the picture
        // itself.
        return Reading{nullptr, mean, std::sqrt(std::max(0.0, squares / count - mean * mean)), quarters};
    };
    // Goes over the files found, in the order of their names. The checks that must hold before the
    // next step can run are ASSERTs and end the whole test; the others are EXPECTs, so one run
    // reports all differing values of the pictures it reaches.
    for (const auto &[name, path] : files.asKeyValueRange()) {
        // A file added to a corpus has to bring its reading along: without one the test fails here
        // instead of passing it over. The check also has to come before the lookup below, because
        // looking up a missing key in a constant map gives an empty entry rather than an error.
        ASSERT_TRUE(expected.contains(name)) << "no reading kept for " << qPrintable(name);
        const QByteArray bytes = bytesOf(path);
        // An empty QSize asks for the full size, which the kept sizes and grey levels refer to.
        // The bytes are kept in a variable because the same ones are decoded again for the
        // thumbnail.
        const QImage image = PhotoDecoding::decodeImage(bytes, QSize(), PhotoDecoding::Fit::Fit);
        // The lookup in a constant QMap returns a copy, and binding it to a constant reference
        // keeps that copy alive until the end of this round of the loop.
        const Reading &want = expected[name];
        // The size is compared first and for each file, also for those that must be refused, where
        // "none" is expected.
        EXPECT_EQ(QString::fromLatin1(want.size), sizeText(image)) << qPrintable(name);
        // Nothing can be measured on a null picture. If a picture was expected, the comparison
        // above has already failed; if "none" was expected, the file is done, and no thumbnail of
        // it is tried.
        if (image.isNull())
            continue;
        // Decoders round and upsample colour a little differently; a squeezed range, a turn or a
        // mirror moves these by far more.
        const Reading seen = greys(image);
        // The mean alone is a weak check. With grey levels squeezed from the range 0 to 255 into
        // 16 to 235, a mean of 127.0 would become 125.1 and still pass, which is why the spread
        // and the quarters are compared too.
        EXPECT_NEAR(want.mean, seen.mean, 2.5) << qPrintable(name);
        // This is where a squeezed range shows: the spread shrinks by 219/255, so 73.9 would
        // become 63.5, far outside the tolerance. A spread that is too large points the other way,
        // to a range stretched twice.
        EXPECT_NEAR(want.spread, seen.spread, 2.5) << qPrintable(name);
        // Catches what the two numbers above cannot see. A picture with the quarters 63, 63, 191
        // and 191 turned upside down keeps its mean and spread exactly, but reads 191, 191, 63 and
        // 63 here. Mirrored left to right the same picture would pass, so the pictures whose four
        // quarters differ are the ones that pin down the turning.
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(want.quarters[k], seen.quarters[k], 4.0) << qPrintable(name) << " quarter " << k;
        // ARGB32 holds the colour apart from the alpha, the same way the kept pixels are written,
        // so the two can be compared directly and exactly.
        const QImage plain = image.convertToFormat(QImage::Format_ARGB32);
        // value() gives an empty list for a file that has no kept pixels, and the loop then does
        // nothing.
        for (const Pixel &pixel : pixels.value(name)) {
            // This is the single pixel and hides the reading of the same name from further up,
            // which is not needed any more at this point.
            const QRgb seen = plain.pixel(pixel.x, pixel.y);
            // The alpha is compared without a tolerance and for clear pixels too. A decoder that
            // fills the background would give 255 where 0 is kept, and fail here even if the
            // filled colour happened to look right.
            EXPECT_EQ(qAlpha(pixel.rgba), qAlpha(seen)) << qPrintable(name) << " at " << pixel.x << "," << pixel.y;
            // Under an alpha of 0 the stored colour is not visible and decoders are free to put
            // anything there, so it is compared only where something shows.
            if (qAlpha(pixel.rgba)) {
                // The mask drops the alpha from both sides, as it has just been compared, and
                // leaves red, green and blue as one number. A wrong alpha is so reported once and
                // not a second time as a wrong colour.
                EXPECT_EQ(pixel.rgba & 0xffffff, seen & 0xffffff)
                    << qPrintable(name) << " at " << pixel.x << "," << pixel.y;
            }
        }
        // A thumbnail keeps the picture's colours and transparency.
        const QImage small = PhotoDecoding::decodeImage(bytes, QSize(16, 16), PhotoDecoding::Fit::Fit);
        // Has to end the test: a null picture has no pixels, and mean() would divide by zero on
        // it.
        ASSERT_FALSE(small.isNull()) << qPrintable(name);
        // Both means are taken per pixel, so they can be compared although one picture may have
        // millions of pixels and the other is decoded to fit 16x16. Because the full-size picture
        // has already been checked against the kept readings, it can serve as the reference for
        // the small one.
        const auto whole = mean(image), reduced = mean(small);
        // The tolerance is wider than for the full size, since scaling down blends neighbouring
        // pixels. It is still narrow enough for lost transparency: with an alpha of 128 all over,
        // a thumbnail without it would read 255 in channel 3, which is 127 away. Only the averages
        // are compared, so a thumbnail turned the wrong way would not be noticed here.
        for (int channel = 0; channel < 4; ++channel)
            EXPECT_NEAR(whole[channel], reduced[channel], 6.0) << qPrintable(name) << " channel " << channel;
    }
}

// Checks that the first frame comes out and has the size of the turned picture; its colours are
// not looked at. The frame is read through a file descriptor that the test opens and closes
// itself, unlike the images, which are handed over as bytes.
TEST(Corpora, Videos)
{
    // The kept size is upright, higher than wide. If the display matrix were ignored, the frame
    // would come out with the sides swapped, as 568x320, and the text would differ.
    FILES_OR_SKIP("video", files);
    // The first frame as shown, turned by the display matrix (ffmpeg's size of it).
    const QMap<QString, QString> expected{
        {"Jsonize_jsonize-ffmpeg-task__tests__assets__iphone_rotated.mov", "320x568"},
    };
    for (const auto &[name, path] : files.asKeyValueRange()) {
        // As with the images, a video without a kept size ends the test, and it does so before a
        // descriptor is opened, so none is left open on this way out.
        ASSERT_TRUE(expected.contains(name)) << "no reading kept for " << qPrintable(name);
        // encodeName() turns the path into the bytes the system call wants, which matters for
        // names outside ASCII. The descriptor is not passed on to programs started while it is
        // open, because of O_CLOEXEC.
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        // Ends the test if the file does not open, so the decoder is never given -1. There is
        // nothing to close in that case.
        ASSERT_GE(fd, 0);
        // An EXPECT on purpose of the flow: after a mismatch the code goes on to the close()
        // below, where an ASSERT would return and leave the descriptor open. A frame that cannot
        // be decoded reads "none" and so fails against the kept size.
        EXPECT_EQ(expected[name], sizeText(PhotoDecoding::decodeVideoFrame(fd, QSize(), PhotoDecoding::Fit::Fit)))
            << qPrintable(name);
        ::close(fd);
    }
}

// Cuts each file into its cards, turns each card into one line of text and compares the lines as a
// list. The texts are what reading() writes, so a change to its format means changing all the
// readings kept here, and a change to the parser or to the mapping of fields shows up as a
// readable difference in one of them.
TEST(Corpora, ContactCards)
{
    // The list of a file has one entry per card, in the order of the file, and a refused card has
    // an entry too. The entries must be kept in that order, since the comparison goes by position.
    FILES_OR_SKIP("vcard", files);
    // Each card of a file as Contacts shows it. The sixth Android card holds a byte that is no
    // UTF-8 in a value it says is UTF-8: it is left out, as a card the store cannot read.
    const QMap<QString, QStringList> expected{
        {"eds__libebook_data_vcards_custom-7.vcf", {"Purple Goose | home +49-89-7888 99 | 0 mail | 0 adr | -"}},
        {"ezvcard__John_Doe_ANDROID.vcf",
         {" |  | 1 mail | 0 adr | -", " |  | 1 mail | 0 adr | -", "Ñ Ñ Ñ Ñ  | cell 123456789 | 0 mail | 0 adr | -",
          "Ñ Ñ Ñ Ñ Ñ Ñ Ñ Ñ Ñ Ñ Ñ | cell 123456, home 234567, cell 3456789, home 45678901 | 0 mail | 0 adr | -",
          "Ñ Ñ Ñ  Ñ Ñ  | cell 123456, work 123456, work,fax 123456 | 2 mail | 0 adr | - | ÑÑÑÑÑÑÑÑÑÑÑÑ",
          "refused: line 8: a value not in its charset"}},
        {"ezvcard__John_Doe_EVOLUTION.vcf",
         {"Mr. John Richter, James Doe Sr. | cell 905-666-1234, work 905-555-1234 | 1 mail | 1 adr | 1980-03-22 | IBM "
          "/ Accounting, Dungeon"}},
        {"ezvcard__John_Doe_IPHONE.vcf",
         {"Mr. John Richter James Doe Sr. | cell 905-555-1234, home 905-666-1234, work 905-777-1234, home,fax "
          "905-888-1234, work,fax 905-999-1234, pager 905-111-1234, AssistantPhone 905-222-1234 | 1 mail | 2 adr | "
          "2012-06-06 | IBM / Accounting"}},
        {"ezvcard__John_Doe_MAC_ADDRESS_BOOK.vcf",
         {"Mr. John Richter,James Doe Sr. | work 905-777-1234, home 905-666-1234, cell 905-555-1234, home,fax "
          "905-888-1234, work,fax 905-999-1234, pager 905-111-1234, AssistantPhone 905-222-1234 | 1 mail | 2 adr | "
          "2012-06-06 | IBM / Accounting"}},
        {"ezvcard__John_Doe_MS_OUTLOOK.vcf",
         {"Mr. John Richter James Doe Sr. | work (905) 555-1234, home (905) 666-1234 | 1 mail | 2 adr | 1980-03-22 | "
          "IBM / Accounting"}},
        {"ezvcard__fullcontact.vcf",
         {"Prefix FirstName MiddleName LastName Suffix | home 555-555-1111, work 555-555-1112, cell 555-555-1113, cell "
          "555-555-1114, 555-555-1115, home,fax 555-555-1116, work,fax 555-555-1117, 555-555-1118, 555-555-1119 | 5 "
          "mail | 4 adr | 2016-08-01 | Organization1 / Department1"}},
        {"ezvcard__gmail-single.vcf",
         {"Greg Dartmouth | cell 555 555 1111, GRAND_CENTRAL 555 555 2222 | 1 mail | 2 adr | 1960-09-10 | TheCompany"}},
        {"ezvcard__issue114.vcf",
         {"Dummy Dummy | cell +49 1234 56789, work +49 9876 54321 | 1 mail | 1 adr | - | Dummy GmbH"}},
        {"ezvcard__rfc6350-example.vcf",
         {"Simon Perreault ing. jr, M.Sc. | work +1-418-656-9254,102, work,cell,video,text +1-418-262-6501 | 1 mail | "
          "1 adr | 0000-02-03 | Viagenie"}},
        {"ezvcard__thunderbird-MoreFunctionsForAddressBook-extension.vcf",
         {"John Doe | work 555-555-1111, home 555-555-2222, cell 555-555-5555, fax 555-555-3333, pager 555-555-4444 | "
          "5 mail | 2 adr | 1970-09-21 | TheOrganization / TheDepartment"}},
        {"kcontacts__testfullvcard.vcf",
         {"Mr Sherlock Holmes | home +44-555-555-5555,5555, cell,text +44-555-555-6666, work +44-555-555-7777 | 2 mail "
          "| 1 adr | 1953-10-15"}},
        {"kcontacts__v4_0.vcard1.vcf.ref",
         {"Frank Dawson | msg,work +1-919-676-9515, fax,work +1-919-676-9564 | 2 mail | 1 adr | - | Lotus Development "
          "Corporation"}},
        {"kcontacts__vcard10.vcf.ref",
         {"Bike Shop |  | 0 mail | 1 adr | - | Bike Shop", "Broken |  | 0 mail | 1 adr | -",
          "Broken |  | 0 mail | 1 adr | -", "Dr. med. Surname Name |  | 0 mail | 0 adr | -",
          "Second Doctor |  | 0 mail | 1 adr | -"}},
        {"kcontacts__vcard15.vcf", {"Test Tester | home +1-800-123456 | 0 mail | 0 adr | -"}},
        {"kcontacts__vcard5.vcf",
         {"Heiko Mustermann | home 0351 223344, work 0351 443322, cell 0173 223344 | 2 mail | 2 adr | 1955-07-19 | "
          "KDE"}},
        {"kcontacts__vcardwithitemasapplesupport.vcf",
         {"SOMENAME | work (111) 111-1111 | 0 mail | 1 adr | - | SOME COMPANY"}},
        {"android_frameworks_opt_vcard__tests__res__raw__v21_complicated.vcf",
         {"Pos Forrest Hoge Gump Tao | work (111) 555-1212, home (404) 555-1212, cell 0311111111, video 0322222222, "
          "0333333333 | 2 mail | 2 adr | 1980-01-01 | Gump Shrimp Co. / Sales Dept.;Manager, Fish keeper"}},
        {"android_frameworks_opt_vcard__tests__res__raw__v40_sort_as.vcf",
         {"ロイド 安藤 |  | 0 mail | 0 adr | - | グーグル / 検索部門"}},
        {"ical4j-vcard__src__test__resources__samples__vcard-antoni-kontact.vcf",
         {"Pan Antoni KDE User Mylka Junior | home +48 91 3 177 6584, work +48 12 617 23 34, cell +48 691 723 056 | 2 "
          "mail | 3 adr | 1985-01-28 | Aperture Project"}},
        {"ical4j-vcard__src__test__resources__samples__vcard-vCards-SAP.vcf",
         {"Gwendolina Brown |  | 1 mail | 0 adr | -",
          "Peter Smalholtz | work § | 1 mail | 0 adr | - | SAP",
          "Kristina Krull |  | 1 mail | 0 adr | - | SAP",
          "Rutger Dreger |  | 1 mail | 0 adr | - | SAP",
          "Frida Töcken |  | 1 mail | 0 adr | - | Karlsruhe Travel",
          "Ulla Bernadotte |  | 1 mail | 0 adr | -",
          "Albert Aubrey |  | 1 mail | 0 adr | - | SAP",
          "Helmut Meyer |  | 1 mail | 0 adr | - | SAP",
          "Marco Andriotti | work +44 28 90930084 | 1 mail | 1 adr | - | SAP",
          "Ingrid Spaßlund |  | 1 mail | 0 adr | - | Nike",
          "Adam Atkins |  | 1 mail | 0 adr | - | SAP",
          "Martin Williams | work +61 7 3259 9599 | 1 mail | 1 adr | - | SAP",
          "Margit Stern | work +4978432748392 | 0 mail | 1 adr | -",
          "Frederica Fuchs |  | 1 mail | 0 adr | -",
          "Günther Blümchen | work +1.650.506.7000 | 1 mail | 1 adr | - | Oracle",
          "Hans Kohler |  | 1 mail | 0 adr | - | SAP",
          "Fritz Lang |  | 1 mail | 0 adr | - | SAP",
          "Claudia Stern | work +49(721)123456, cell +49(175)1234567 | 1 mail | 1 adr | - | SAP",
          "Harald Treutiger | work +94 (0800) 2255337 | 1 mail | 1 adr | - | Siemens",
          "Berit Müller |  | 1 mail | 0 adr | - | SAP",
          "Mathilde Wolf |  | 1 mail | 0 adr | - | SAP",
          "Dirk Hageman | work +49(721)847932, cell +49(175)9876543 | 1 mail | 1 adr | - | SAP",
          "Daniel Wimmerman |  | 1 mail | 0 adr | -",
          "Daniel Kurtz |  | 1 mail | 0 adr | - | SAP",
          "Caspar Schnurrbart |  | 1 mail | 0 adr | -",
          "Monika Setter |  | 1 mail | 0 adr | - | SAP",
          "Heinrich Glans |  | 1 mail | 0 adr | - | SAP",
          "Ambrosia Fischer | work +49(721)894763, cell +49(175)74632934 | 1 mail | 1 adr | - | SAP",
          "Markus Sprung |  | 1 mail | 0 adr | - | SAP",
          "Diana Smith |  | 1 mail | 0 adr | - | SAP"}},
        // Evolution's own test cards, with its "X-EVOLUTION-UI-SLOT" on every number and address.
        {"syncevolution__test__testcases__eds_contact.vcf",
         {"parserbug= |  | 0 mail | 0 adr | -", "incomplete |  | 0 mail | 0 adr | -",
          "long line |  | 0 mail | 0 adr | -", "entities xml |  | 0 mail | 0 adr | -",
          "unquoted colon |  | 0 mail | 0 adr | -", "quotation marks |  | 0 mail | 0 adr | -",
          "spouse name |  | 0 mail | 0 adr | -", "char set |  | 0 mail | 0 adr | -",
          "Umlaut Ä Ö Ü ß |  | 0 mail | 1 adr | -", "special characters |  | 0 mail | 0 adr | -",
          "line breaks |  | 0 mail | 1 adr | -",
          "John Doe | work business 1, home home 2, cell mobile 3, work,fax businessfax 4, home,fax homefax 5, pager "
          "pager 6, car car 7, primary 8 | 4 mail | 3 adr | 2006-01-08 | Test Inc. / Testing, test#1",
          "Ms. JPG |  | 0 mail | 0 adr | -", "Mrs. PNG |  | 0 mail | 0 adr | -",
          "Mr. First ; special ; middle Last |  | 0 mail | 0 adr | -", "Mr. GIF |  | 0 mail | 0 adr | -",
          "large vcard |  | 0 mail | 0 adr | -"}},
        // A Sony Ericsson phone's 499 cards: names and addresses in quoted-printable UTF-8, one
        // name broken right after its colon.
        {"gammu__tests__vcards__se-3.vcf",
         {"Іванна (Карпати) | cell +380984437285 | 0 mail | 0 adr | 2011-05-30",
          "Алекс Ильченко | cell +380983973556 | 0 mail | 0 adr | -",
          "Алекс Кирхинштейн | cell +37129145688 | 0 mail | 1 adr | -",
          "Александр Терещенко | cell +380689055070, +380675020823 | 0 mail | 1 adr | -",
          "Александра Алексеева | cell +79650012957, +380502072744 | 0 mail | 1 adr | 1989-12-01",
          "Александра Назарова | cell +79277249263 | 0 mail | 1 adr | -",
          "Александра Ратай | home 84956751201, cell +79035304957 | 0 mail | 1 adr | 1984-10-23",
          "Александра (nessa_flame) | cell +380976586871 | 0 mail | 1 adr | -",
          "Александра (nevpopad) | cell +79152343740 | 0 mail | 1 adr | -",
          "Александра (rudenka) | home +380444929048, cell +380667273001 | 0 mail | 1 adr | -",
          "Алексей Довгий | cell +380676503943 | 0 mail | 1 adr | -",
          "Алексей Коляда (devil) | cell +380636171798 | 0 mail | 1 adr | -",
          "Алексей (columbus2) | cell +380674461199, +37253304945 | 0 mail | 0 adr | -",
          "Алексей (yun) | cell +79265505768 | 0 mail | 0 adr | -",
          "Алеся | cell +79165438072 | 0 mail | 1 adr | 1985-06-29",
          "Алина из автобуса #55 |  | 0 mail | 1 adr | 2010-08-13",
          "Алина Окунева | cell +380936098687, +380634807924 | 0 mail | 0 adr | 1994-12-09",
          "Алина (Стаханов) | cell +380937603920, +380501530399 | 0 mail | 0 adr | -",
          "Алина (sunny_lee) | cell +380675657949 | 0 mail | 1 adr | 1975-12-12",
          "Алиса (Упайя) | cell +380509865500 | 0 mail | 1 adr | -",
          "Алла Андреевна | cell +380956980075 | 0 mail | 1 adr | -",
          "Алла Кондакова (FA) | cell +79262300002 | 0 mail | 1 adr | -",
          "Алла (vorogka) | cell +79037567428 | 0 mail | 1 adr | -",
          "Аль | cell +380676032042, +380503913004 | 0 mail | 1 adr | -",
          "Альберт Культ | cell +79652012931 | 0 mail | 1 adr | -",
          "Алька Коростель | cell +79213386407 | 0 mail | 1 adr | -",
          "Алька (neispravima) | cell +79262537117 | 0 mail | 1 adr | 1984-02-27",
          "Алёна (м.Кловська) | home 2340889, cell +380634532548 | 0 mail | 1 adr | 2011-10-17",
          "Алёна (Упайя) | cell 80951582296 | 0 mail | 1 adr | -",
          "Алёна (d_all) | cell +79036212944 | 0 mail | 1 adr | 2010-11-05",
          "Алёна (sunnynat) | cell +380634006638 | 0 mail | 0 adr | 1985-08-10",
          "Алёнка Окунева | cell +380935207954 | 0 mail | 0 adr | -",
          "Алёнка (bri) | cell +79037089666 | 0 mail | 1 adr | -",
          "Анастасия (asiababe) | cell +37126701588 | 0 mail | 1 adr | -",
          "Анастасия (domas) | cell +37126010892 | 0 mail | 1 adr | -",
          "Ангелина (Фавор) | cell +380934966971 | 0 mail | 1 adr | 1990-08-13",
          "Андрей Григорьев (elf) | cell +380672304848, +380634982357 | 0 mail | 1 adr | -",
          "Андрей Линник (Asotel) | cell +380503324367 | 0 mail | 0 adr | -",
          "Андрей Панько | cell +380681978079 | 0 mail | 0 adr | -",
          "Андрей Спичак | cell +380976407841 | 0 mail | 0 adr | -",
          "Андрей (по АДИ) | cell +380502625614 | 0 mail | 0 adr | -",
          "Андрей (seeker) | cell +79112242906 | 0 mail | 1 adr | -",
          "Андрей (svg) | cell +79032505398 | 0 mail | 1 adr | -",
          "Андрей [ohrana] | cell +380683514959 | 0 mail | 1 adr | -",
          "Анечка | cell +380394916221 | 0 mail | 1 adr | 1982-09-09",
          "Анжелика Степанова | cell +380930543277 | 0 mail | 1 adr | -",
          "Анна Майборода (richana) | home 5438108, cell 674023378 | 0 mail | 1 adr | -",
          "Анна Щербакова | cell +79522320270 | 0 mail | 1 adr | -",
          "Антон Борисов@CS | cell +380664108902 | 0 mail | 1 adr | -",
          "Антон (DarkSide) | cell +380506536831 | 0 mail | 1 adr | -",
          "Антон (topan) | cell +380505492991 | 0 mail | 1 adr | -",
          "Антон @CS | cell +380665760714 | 0 mail | 0 adr | -",
          "Аня Жирнова | cell +380509072376 | 0 mail | 1 adr | 1982-11-06",
          "Аня Полюхович | cell +79060968796, +79052126384 | 1 mail | 1 adr | 1985-11-27",
          "Аня Ташлай (Фавор) | cell +380937152132 | 1 mail | 0 adr | 2010-07-30",
          "Аня (Снежка) | cell +380674633646 | 0 mail | 1 adr | -",
          "Аня (annushka_cutie) | home 84951444375, cell +79057499724, fax +79170952117, +79152454767 | 0 mail | 1 adr "
          "| -",
          "Аня (hrikich) | cell +79267598698 | 0 mail | 1 adr | 2010-02-11",
          "Аня (iva) | cell +79219208678 | 0 mail | 1 adr | -",
          "Аня (neponyatka) | cell +380504482751 | 0 mail | 1 adr | -",
          "Аня (nienor) | cell +79161201176 | 0 mail | 1 adr | 1987-12-07",
          "Аня (sunfoxy) | cell +380509320428 | 0 mail | 1 adr | -",
          "Аня (via Аня Жирнова) | cell +380979501360 | 0 mail | 1 adr | -",
          "Аня (wonderlend_alic) | cell +79262161747 | 0 mail | 1 adr | -",
          "Аня (Yukino) | cell +79111983592, fax +79062422104, +380664394583 | 0 mail | 1 adr | -",
          "Артем Якунин | cell +380634220065 | 0 mail | 1 adr | 1987-12-26",
          "Артур (Archy) | cell +79217992016 | 0 mail | 1 adr | -",
          "Ася (_ima_) | cell +380634596969 | 0 mail | 1 adr | -",
          "Богдан (Чернигов) | cell +380674034888 | 0 mail | 0 adr | -",
          "Бучмы-3-5 | cell 80969659628 | 0 mail | 0 adr | -",
          "Вадим (dozor) | cell +380979010101 | 0 mail | 1 adr | -",
          "Валентина Ивановна | home +380442951754 | 0 mail | 0 adr | 2010-01-15",
          "Валера (Харьков церковь) | cell +380509706994, +380933375196 | 0 mail | 1 adr | 2011-12-31",
          "Валя Обнизова | cell +380679563247 | 0 mail | 1 adr | -",
          "Валя (Фавор) | cell 0978803090 | 0 mail | 0 adr | 1980-12-03",
          "Варя | cell +380667874393, +380937753959 | 0 mail | 1 adr | 2006-07-18",
          "Вася (Фавор) | cell +380677066176 | 0 mail | 0 adr | -",
          "Вера Хильковец | cell +380978980189, +380985239933 | 0 mail | 0 adr | -",
          "Вероника (double_name) | cell +79150565611 | 0 mail | 1 adr | 1981-09-18",
          "Вероника (nepher) | cell +79219477627 | 0 mail | 1 adr | -",
          "Ветка (achery) | cell +79099942806 | 0 mail | 1 adr | -",
          "Вика Гонтарик | home +380671112856, cell +380661633517 | 1 mail | 0 adr | 1982-06-20",
          "Вика Лесная | home +380442683910, cell +380672728710 | 0 mail | 1 adr | -",
          "Вика (Дозор) | cell +380972163918 | 0 mail | 1 adr | -",
          "Вика (Упайя) | cell 80509720413 | 0 mail | 1 adr | -",
          "Викушка | cell +79165127828 | 0 mail | 1 adr | -",
          "Виталий Бондарчук | cell +380977519738 | 0 mail | 1 adr | -",
          "Виталик Бондарчук | home 5447634, cell +380935228505 | 0 mail | 1 adr | -",
          "Витя Дацюк (АС) | cell +380507118224 | 0 mail | 0 adr | -",
          "Витя Яворский | cell +380962315359, +380669668023 | 0 mail | 0 adr | -",
          "Витя (stream) | cell +380503910705 | 0 mail | 1 adr | -",
          "Влад (AirClub) | cell +380509170972 | 0 mail | 1 adr | -",
          "Влад (Kis) | cell +380975346214 | 0 mail | 1 adr | 1975-06-02",
          "Владимир Бойко | cell +380675406441 | 0 mail | 1 adr | -",
          "Вова (hunta) | cell +380505503793 | 0 mail | 0 adr | -",
          "Володя Хильковец | cell +380978980188 | 0 mail | 1 adr | -",
          "ВояжТу | cell 80972350770 | 0 mail | 0 adr | -",
          "В.Н (Новая Эра) | home +380444577827, +380962899951 | 0 mail | 0 adr | -",
          "Галя Окунева | cell +380990407213 | 0 mail | 1 adr | -",
          "Галя (contrary_wind) | cell +380663099967 | 0 mail | 0 adr | -",
          "Гуля (__yndina_) | cell +79269003921, +79055718214 | 0 mail | 1 adr | -",
          "Дарина | cell +380959211642 | 0 mail | 1 adr | 1983-04-08",
          "Даша Бутейко (panidolly) | home 2881741 | 0 mail | 1 adr | -",
          "Даша Шум | cell +380932105169, +380503250051 | 0 mail | 1 adr | 1900-05-05",
          "Даша (Ангел) | cell +79104170226 | 0 mail | 1 adr | -",
          "Даша (artmess) | home +380506871620, cell +380688093314 | 0 mail | 1 adr | 2011-11-06",
          "Даша (begmushka) | cell +380953101035 | 0 mail | 1 adr | 1986-05-21",
          "Даша (esme_weatherwax) | home +74954496164, cell +79168827990 | 2 mail | 1 adr | 1985-07-05",
          "Даша (iuksare) | +380939272527 | 0 mail | 1 adr | -",
          "Даша (timbuktu_virgo) | cell +79166377677 | 0 mail | 1 adr | 2009-09-20",
          "Денис Петрович | cell +380674902601, +380919556263 | 0 mail | 1 adr | 1984-08-08",
          "Денис (Rauko) | home +380487140009, cell +380681921200 | 0 mail | 1 adr | 1984-11-22",
          "Дима Кузьмин | cell +380504463589 | 0 mail | 1 adr | 1972-04-03",
          "Дмитрий Копытин | cell +380631096163 | 0 mail | 0 adr | -",
          "Дом:Полина | cell +380984560625 | 0 mail | 0 adr | -",
          "Евгений Сухих@CS | cell +380505605961 | 0 mail | 1 adr | -",
          "Елена (himemia_anshi) | cell +79037789202, fax +79037424318, +79637784548 | 0 mail | 1 adr | 1989-10-18",
          "Жанна (Ветер) | cell +380682537063 | 0 mail | 1 adr | -",
          "Жанна (HC/CS) | cell +380503804726 | 1 mail | 1 adr | 1987-09-22",
          "Женя Большаков (mercurius) | cell +79104150772, fax +380993166175 | 0 mail | 1 adr | 1982-08-11",
          "Женя Зверева | cell +79048976060 | 0 mail | 1 adr | -",
          "Женя Земсков | cell +79523943129, +358449179592 | 0 mail | 0 adr | -",
          "Женя Удот | cell +79166184212 | 1 mail | 1 adr | 1975-11-12",
          "Женя Флерко (md2k) | cell +380505915272 | 0 mail | 1 adr | -",
          "Женя Шпилевская | cell +380637291919 | 0 mail | 1 adr | 2010-10-11",
          "Женя (arc) | cell +79036699911 | 0 mail | 0 adr | 2010-09-28",
          "Женя (dreamy) | cell +380676725968, +380668826263 | 0 mail | 1 adr | -",
          "Женя (malayma) | cell +79197866485 | 0 mail | 1 adr | 1985-12-23",
          "Женя (maslenka) | cell +380505622555 | 0 mail | 1 adr | -",
          "Женя (puwist) | cell +79265643402 | 1 mail | 1 adr | 1987-05-25",
          "ЗАГС | work 2360071 | 0 mail | 0 adr | -",
          "Значки | cell +380675006128 | 0 mail | 0 adr | -",
          "Зоя (Umeko) | cell +79067606591 | 0 mail | 0 adr | -",
          "Иванка (ivannasm) | cell 672871360 | 0 mail | 1 adr | -",
          "Игорь Устинов | cell +380673212331 | 0 mail | 0 adr | -",
          "Игрушк | home 5609329 | 0 mail | 0 adr | -",
          "Илларион | cell +380637369684 | 0 mail | 1 adr | -",
          "Ира Кравченко@CS | cell +380989085214 | 0 mail | 1 adr | 1981-07-15",
          "Ира Лалашкова | home 4330877, cell 80503488886 | 0 mail | 0 adr | -",
          "Ира (Айрини) |  | 0 mail | 1 adr | 1985-05-25",
          "Ира (Мышь) | cell +380503926470 | 0 mail | 1 adr | 1974-12-12",
          "Ира (ц.Утренняя Звезда) | home 5287650, work 2875709, cell +380977538769, fax +380937748132, +380669116502 "
          "| 0 mail | 0 adr | -",
          "Ира (chadra) | cell +79200174652 | 0 mail | 2 adr | 1987-01-25",
          "Ира (ezh_kak_ezh) | cell +79032560148, +79038544159 | 0 mail | 1 adr | -",
          "Ира (Michi) | cell 679021455 | 0 mail | 1 adr | -",
          "Ира (Orishka) | cell +380501849059 | 0 mail | 1 adr | 1983-01-30",
          "Ира (tlilin) | cell +79163951349 | 0 mail | 1 adr | -",
          "Ира-бард | cell +380666340525 | 0 mail | 1 adr | -",
          "Ирина Змаженко | cell 674060855 | 0 mail | 0 adr | -",
          "Ирина (ezeo) | cell +79262468961, +79052150581 | 0 mail | 1 adr | 1979-12-18",
          "Ирина (fabyla) | cell +380976002677, +380982104676 | 0 mail | 1 adr | 1986-08-05",
          "Ирина (just_senya) | cell +375292777735, +79162622610 | 0 mail | 1 adr | -",
          "Иринушка (nugunija) | cell +79167311100 | 0 mail | 1 adr | -",
          "Иришоня | cell +79885830220 | 0 mail | 1 adr | -",
          "Иркин _4tune_ | cell +380977401822 | 0 mail | 1 adr | 1983-09-01",
          "Камилла (hild) | home 6810668, cell +79262070638 | 0 mail | 1 adr | 1989-08-16",
          "Камуи | cell +79104705349 | 0 mail | 0 adr | -",
          "Катя Ефимова | cell +79031655454 | 0 mail | 1 adr | 1986-11-14",
          "Катя Кравченко (to4ka_dozhdya) | cell +380632457004, +380667259402 | 0 mail | 1 adr | 2000-08-16",
          "Катя Неменчинская | cell 9987991 | 0 mail | 1 adr | -",
          "Катя (dika_melodika) | cell +79217587741, fax +79153448535 | 0 mail | 1 adr | -",
          "Катя (foxy) | cell +380679700406, +380939367242 | 0 mail | 1 adr | 1981-10-18",
          "Катя (freken_snork) | home 2807331, cell +380504130962 | 0 mail | 1 adr | -",
          "Катя (kiara_laos) | cell +380668765755 | 0 mail | 1 adr | -",
          "Катя (lucysd) | home 4537899, cell +380683215553 | 0 mail | 1 adr | 1983-10-24",
          "Катя (of Юля) | cell +380978794558 | 0 mail | 1 adr | -",
          "Катя (sun_stroke) | cell +79262621214 | 0 mail | 1 adr | 1985-08-23",
          "Катя (un_bel_sorriso) | cell +79266180898 | 0 mail | 1 adr | -",
          "Катя (winter_in_me) | home +74956791609, cell +79067178453, +380963450002 | 0 mail | 1 adr | 1983-04-04",
          "Кимка | cell 673828624 | 0 mail | 0 adr | -",
          "Кира Сайко@CS | cell +380683814234 | 0 mail | 1 adr | -",
          "Кирилл (кЫсь) | cell +380964006937 | 0 mail | 0 adr | -",
          "Коля Окунев | cell +380681640746 | 0 mail | 1 adr | -",
          "Коля (Вакула) | cell +380665376515 | 0 mail | 1 adr | -",
          "Кремень (Игорь) | cell +380672435494 | 0 mail | 0 adr | -",
          "Кристина | cell +79215777520 | 0 mail | 1 adr | -",
          "Кристина (Киев) | cell +380631365158 | 0 mail | 1 adr | 1987-06-20",
          "Кристина (Няо) |  | 0 mail | 1 adr | -",
          "Ксюша (sunmix) | cell +79057163020 | 0 mail | 1 adr | 1975-03-20",
          "Лариса (lady_iris) | cell +79613081858 | 0 mail | 1 adr | 1984-11-02",
          "Лена Болонкина |  | 0 mail | 1 adr | -",
          "Лена Быкова (Фавор) | cell 0976523750, +380977758797 | 0 mail | 0 adr | -",
          "Лена Дудукина | cell +79155470626 | 0 mail | 1 adr | -",
          "Лена Окунева | cell +380638730151, +380672928137 | 0 mail | 0 adr | -",
          "Лена (из Уфы) | cell +79174091268 | 0 mail | 0 adr | 1981-07-31",
          "Лена (Русановка) | cell 2277224 | 0 mail | 0 adr | -",
          "Лена (jirafa) | cell +79857778676 | 0 mail | 1 adr | -",
          "Лена (misterya2007) | cell +380509493312 | 0 mail | 1 adr | 1972-01-10",
          "Лена (welsh_rabbit) | home 2237137, cell +380503129620 | 0 mail | 1 adr | 1979-06-19",
          "Лена (wild_angel_10) | cell +79032960382 | 0 mail | 1 adr | 1987-10-10",
          "Лена (Zayats) | cell 674491898 | 0 mail | 1 adr | -",
          "Леночка Шарлотка | cell +79056483426, +79040398574 | 0 mail | 1 adr | -",
          "Леночка (Reception) | cell +380632966135 | 0 mail | 1 adr | 2011-12-07",
          "Лера Безлепкина | cell +380678989000 | 0 mail | 1 adr | -",
          "Лера (Позняки) | cell +380989584507 | 0 mail | 1 adr | -",
          "Лера (lekusik) | cell +380632693768 | 0 mail | 1 adr | 1983-07-31",
          "Леся (Lesen0k) | cell +79117817962 | 0 mail | 1 adr | 1988-03-18",
          "Леся (podnebesnaya) | cell +79031284320 | 0 mail | 1 adr | -",
          "Леся (Sairin) | cell +380503921225, fax +380934390788, +380682582755 | 0 mail | 1 adr | -",
          "Лида Забавнова | cell +79166447719 | 0 mail | 1 adr | -",
          "Лидия Широнина | cell +79262309606 | 0 mail | 1 adr | -",
          "Лиза Романенко | cell +380634006644 | 0 mail | 1 adr | 2009-04-01",
          "Лиза (elika_) | cell +79154507184 | 0 mail | 1 adr | 2010-05-23",
          "Лиля (Бортничи) | cell +380983090283 | 0 mail | 0 adr | -",
          "Люба Бойко | cell 80962047784 | 0 mail | 0 adr | -",
          "Люба Грисенко | cell +79031280154 | 0 mail | 0 adr | -",
          "Люба Кучеренко (frau_lu) | cell +79104756410 | 0 mail | 1 adr | -",
          "Люба (lieberta) | cell +380504101990 | 0 mail | 1 adr | 1979-05-19",
          "Любовь Григорьевна (Фавор) | cell 673233177 | 0 mail | 0 adr | -",
          "Люда Тиас (analginka) | cell +79853690469 | 0 mail | 1 adr | 1987-03-18",
          "Люда (Карпати кухар) | cell +380662600208 | 0 mail | 0 adr | 2011-09-17",
          "Людмила (Бучмы 3) | cell +380984379853 | 0 mail | 0 adr | -",
          "Люся (Хитрая Кошка) | cell +79158263428 | 0 mail | 0 adr | -",
          "Лёлик (writer) | cell 7202689 | 0 mail | 1 adr | -",
          "Лёша Бобышев (Ммультик) | cell +79266258919 | 0 mail | 1 adr | 1973-04-24",
          "Лёша (муж sun_stroke) | cell +79263920920 | 0 mail | 1 adr | -",
          "Лёша (k0t) | cell +380506625707 | 0 mail | 1 adr | -",
          "Лёша (sfajrat) | cell +380501903040 | 0 mail | 1 adr | -",
          "Лёша (Umka) | cell +380505499762 | 0 mail | 1 adr | -",
          "Лёша (7эл) | cell +380631346693 | 0 mail | 0 adr | -",
          "Лёшка (akve) | home +380394930551, cell +79153732543 | 0 mail | 1 adr | -",
          "Лёшка (ri_z0_tto) | cell 89261820555 | 0 mail | 0 adr | -",
          "Магазин Музбиржа | cell 675493062, +380971011378 | 0 mail | 0 adr | -",
          "Майя Масалытина | cell +380984365612 | 0 mail | 0 adr | 1962-05-01",
          "Макс (Йонги) | cell +79262366178 | 0 mail | 1 adr | -",
          "Мама Ю | cell +380509358458 | 0 mail | 0 adr | -",
          "Мама | home +380936425143, cell +380974847439, +380992049849 | 0 mail | 0 adr | -",
          "Марги (peggy_s) | cell +79036773838 | 0 mail | 1 adr | 1977-06-14",
          "Марина (notglomour) | cell +79055581740 | 0 mail | 1 adr | 2008-07-27",
          "Марина (sunnysmile) |  | 0 mail | 1 adr | -",
          "Мария Бартошевская (millicenta) | home 4864586, cell +380993373720, +79162744413 | 0 mail | 1 adr | "
          "1986-11-06",
          "Мария Логинова | cell +79500317693, +79519107375 | 0 mail | 1 adr | 1981-11-10",
          "Марта Мяука | cell +79265735066 | 0 mail | 1 adr | -",
          "Марічка (masher777) | home 4603503, cell +380681270132 | 1 mail | 1 adr | 1983-05-14",
          "Мар'яна Полякова@CS | cell +380973944473, +380637231651 | 0 mail | 1 adr | 1987-06-02",
          "Маша (chiisai_kiseki) | cell +380979412897, +380976544513 | 0 mail | 1 adr | -",
          "Маша (doch_plotnika) | cell +79161566053 | 0 mail | 1 adr | 1985-05-04",
          "Маша (la_rainbow) | home 6887148, cell +79032956600, fax 9205703 | 0 mail | 1 adr | -",
          "Маша (maria_marabella) | cell +380634006157, +380663167072 | 0 mail | 1 adr | 1980-03-05",
          "Маша (marylooo) | cell +380980201442 | 0 mail | 1 adr | -",
          "Маша (MaryStar) | work +380505877054, cell +380502373350, fax +380984715128, +380979341850 | 0 mail | 1 adr "
          "| 1977-02-07",
          "Маша (mash_ap) | cell +79031207616 | 0 mail | 0 adr | -",
          "Маша (molly) | cell +79262330397, fax +380934366239, 9172632 | 0 mail | 0 adr | -",
          "Маша (StrangeCat) | cell +79215747987, +79036183960 | 0 mail | 1 adr | -",
          "Маша (vektra0) | work +380675019106, cell +380636094347 | 0 mail | 1 adr | 1986-08-08",
          "Митя (asper) | cell +79028355665, +79012658884 | 0 mail | 1 adr | -",
          "Миша Бочкарёв | cell 672206770 | 0 mail | 1 adr | -",
          "Миша Воробьёв  | cell +79166059097 | 0 mail | 1 adr | 1980-09-20",
          "Миша Колодин | home 3231374, cell +79119428604 | 0 mail | 2 adr | -",
          "Миша Лебедев | cell +79112122302, +79013100439 | 0 mail | 1 adr | 1982-11-27",
          "Нага | cell 2688770 | 0 mail | 0 adr | -",
          "Надежда (Меланхолия) | cell +79036199732 | 0 mail | 1 adr | 2011-08-26",
          "Надир | home +74957566582, cell +79154210154 | 0 mail | 1 adr | -",
          "Надя (Галактика) | cell +79032136856 | 0 mail | 1 adr | 1982-08-25",
          "Надя (из Стаханова) | cell +380631130483, +380632724790 | 0 mail | 1 adr | -",
          "Надя (elly_2005) | cell +79269410365 | 0 mail | 1 adr | -",
          "Надя (feiya_skazok) | cell +79651823345, +79057595769 | 0 mail | 0 adr | 1975-05-08",
          "Надя (Solnyshko) | cell +79111962016 | 0 mail | 1 adr | -",
          "Настаська | cell +79213327291 | 0 mail | 1 adr | -",
          "Настя (imyourdelirium) | cell +79165646631 | 0 mail | 1 adr | 1985-09-12",
          "Настя (schwirrvogel) | cell +79261845108 | 0 mail | 1 adr | 1984-04-06",
          "Настёныч (Floyn) | cell +79262267180 | 0 mail | 1 adr | 1984-11-17",
          "Ната (yellow_dance) | cell +79099028897 | 0 mail | 1 adr | 1986-08-02",
          "Наталис | cell +380677450733 | 0 mail | 1 adr | 1984-04-16",
          "Наталк | cell +420608804912 | 0 mail | 0 adr | -",
          "Наталья Доманчук | cell +79672420369 | 0 mail | 0 adr | -",
          "Наталья Малахова | cell +79150301293 | 0 mail | 1 adr | 1985-02-08",
          "Наталья (shella_leah) | cell +79175769095 | 0 mail | 1 adr | 1987-04-08",
          "Наташа Андросенкова | cell +79169236459 | 0 mail | 1 adr | -",
          "Наташа Мишко | cell +380975907847 | 0 mail | 0 adr | 1983-03-18",
          "Наташа Степанова (Фавор) | cell +380976699852 | 0 mail | 1 adr | 2010-05-24",
          "Наташа (АДИ) | cell +380678005397 | 0 mail | 1 adr | -",
          "Наташа (Актрисса) | cell +380687084062, +380936220309 | 0 mail | 1 adr | -",
          "Наташа (Київ-140) | cell +380675023746 | 0 mail | 0 adr | -",
          "Наташа (Мелисса) | cell +380956000671, +380507103591 | 0 mail | 1 adr | -",
          "Наташа (Rivi) | cell +79261043546 | 0 mail | 1 adr | -",
          "Наташа (sestra_kerry) | cell +380674074793 | 0 mail | 1 adr | -",
          "Наташа (Ufenta) | cell +79213850416 | 0 mail | 1 adr | 2011-07-21",
          "Наташа @CS | cell +380508570718 | 0 mail | 1 adr | -",
          "НаТКа | cell 678513497 | 0 mail | 1 adr | 1984-03-29",
          "Никита Колесников (u_777) | cell +380686097922, +380637142117 | 0 mail | 1 adr | -",
          "Нина (elven_ua) | cell +380663399858 | 0 mail | 1 adr | 1989-12-12",
          "Нина (lugovaja_arfa) | cell +380683763637 | 0 mail | 1 adr | -",
          "Оксана Алтухова | cell +380632900745 | 0 mail | 0 adr | -",
          "Оксана (sepping_tigris) | cell +79099977767 | 0 mail | 1 adr | 1979-12-13",
          "Оксана (Sintia) | cell +380984756868, fax +380971179308, +380972521241 | 0 mail | 1 adr | -",
          "Оксана (solino) | cell +79500414419 | 0 mail | 1 adr | -",
          "Окси | +380681187943 | 0 mail | 1 adr | -",
          "Олег Логинов | cell +79519071724 | 0 mail | 1 adr | -",
          "Олег Николаев (isot) | cell +79036221066 | 0 mail | 1 adr | -",
          "Олег Юрлов | cell +79262001314 | 0 mail | 1 adr | -",
          "Олег (Red) | cell 80952795344, +380667861231 | 0 mail | 0 adr | -",
          "Ольга Гончарова | cell +79032032544 | 0 mail | 1 adr | -",
          "Ольга Точицкая | home 5501062, work +380674401661, cell 674669004, +380504196368 | 0 mail | 1 adr | "
          "2010-03-22",
          "Ольга (knjazna) | cell +79117087832 | 0 mail | 1 adr | -",
          "Ольга (Tek-Tronika) | cell +380673980507 | 0 mail | 1 adr | -",
          "Оля Бевзо (Фавор) | cell +380978533133 | 0 mail | 1 adr | 1986-08-14",
          "Оля Серебряная | home +74959717876, cell +79262304056 | 0 mail | 1 adr | 1979-08-13",
          "Оля Циринская | cell +79168853498 | 0 mail | 1 adr | -",
          "Оля | cell +380978377865 | 0 mail | 1 adr | -",
          "Оля (Оленька) | cell +380676617250 | 0 mail | 0 adr | -",
          "Оля (Ростов) | cell +79044446429 | 0 mail | 1 adr | 2010-04-02",
          "Оля (karmashka2212) | cell +380664369107 | 0 mail | 1 adr | 1980-12-22",
          "Оля (la_viento) | cell +79202256496, +380935407960 | 0 mail | 1 adr | -",
          "Оля (m_shkodnica) | cell +375297659590 | 0 mail | 1 adr | -",
          "Оля (Seila) | home 7664343, cell +380674509892 | 0 mail | 1 adr | 1983-02-26",
          "Павел (nyao) | cell +79213704126 | 0 mail | 1 adr | -",
          "Павел (omega_kun) | cell +79169667057 | 0 mail | 1 adr | 1983-08-06",
          "Паша | cell +380675968986 | 0 mail | 0 adr | -",
          "Паша (Фавор) | cell +380936728298 | 0 mail | 1 adr | 1984-07-23",
          "Полина (Юрлова?) | cell +79262743396 | 0 mail | 1 adr | -",
          "Поля (mblsha) | cell +79055450527 | 0 mail | 1 adr | -",
          "Предько В.А. | cell 0632375711 | 0 mail | 1 adr | -",
          "Пророк | cell +37256647647 | 0 mail | 0 adr | -",
          "Пётр | cell 4223019 | 0 mail | 0 adr | -",
          "РаМашка | cell +79268363525 | 0 mail | 1 adr | -",
          "Рома (Дозор) | cell +380503515720 | 0 mail | 1 adr | -",
          "Роман Беляк | cell +380977203562 | 0 mail | 0 adr | 1994-01-16",
          "Роман (Новая Эра) | cell +380503125643 | 0 mail | 0 adr | -",
          "Роман (поселения) | cell +380939285355 | 0 mail | 1 adr | -",
          "Роман (Фавор) | cell +380972282604, +380953569815 | 0 mail | 1 adr | 1981-08-23",
          "Саша Гуцол | cell +380634202058, +380976822771 | 0 mail | 1 adr | 1990-10-28",
          "Саша Дядьков | cell +380672767847 | 0 mail | 0 adr | -",
          "Саша Смоляков | cell +79166040961 | 0 mail | 1 adr | 2011-07-16",
          "Саша Снарский | cell +79217577417 | 0 mail | 1 adr | -",
          "Саша Собко | cell +380672333318 | 0 mail | 0 adr | -",
          "Саша (злюка) | cell +79067432611 | 0 mail | 1 adr | 1988-11-25",
          "Саша (Areku) | home 3565361, cell +79602490434 | 0 mail | 1 adr | -",
          "Саша (blood) | cell +380632619110 | 0 mail | 1 adr | -",
          "Саша (CheeV) | cell +79119601187 | 0 mail | 1 adr | -",
          "Саша (fatspirit) | cell +79262106753, +380638701196 | 0 mail | 1 adr | -",
          "Саша (Setsuna) | cell +380637369682, +380509290275 | 0 mail | 1 adr | 2008-09-10",
          "Света Горбань (Фавор) | cell +380975555989, +380994005152 | 0 mail | 1 adr | -",
          "Света (bzuchka) | cell +79104669251 | 0 mail | 1 adr | 2010-07-21",
          "Света (Dorsyka) | cell +79125826096 | 0 mail | 1 adr | -",
          "Света (hot_sun_shine) | cell +375295034849 | 0 mail | 1 adr | -",
          "Сергей Беляк | cell +380966640717 | 0 mail | 1 adr | 1989-06-15",
          "Сергей Гаценко (АС) | cell +380950483044 | 0 mail | 0 adr | -",
          "Сергей Латыш | cell +380959335818 | 0 mail | 1 adr | -",
          "Сергей Назаренко | cell +380673670740, +380675089226 | 0 mail | 1 adr | -",
          "Сергей (авто@LuckyNet) | cell 80974870831 | 0 mail | 0 adr | -",
          "Сергей (мини-АДИ) | cell +380676576449 | 0 mail | 0 adr | -",
          "Сергей (Фавор) | cell +380677822144 | 0 mail | 1 adr | -",
          "Слава (Kuno) | cell +79219529804 | 0 mail | 1 adr | -",
          "Софья (Зебра) | cell +380674276350 | 0 mail | 0 adr | -",
          "Станислава (kissme_fortune) | work 84952294587, cell +79167144489 | 0 mail | 1 adr | -",
          "Стас Окунев | work +380674072822, cell +380932763565, +380993840980 | 0 mail | 0 adr | -",
          "Стас (lu_cky) | cell +79602886986 | 0 mail | 1 adr | -",
          "Сяя | cell +380935982327 | 0 mail | 0 adr | 2011-05-23",
          "Таис (klemba) | cell +380509336791 | 0 mail | 1 adr | 1900-08-25",
          "Таня Городенцева | cell +79165131453 | 0 mail | 1 adr | -",
          "Таня Грейс | home 2598053 | 0 mail | 1 adr | 1985-05-04",
          "Таня Гурняк (cherry_ta) | cell +380672789742 | 0 mail | 1 adr | 1982-03-27",
          "Таня Куприненко | cell +380970711506 | 0 mail | 1 adr | 2010-08-10",
          "Таня Трошина (leta_) | cell +79099229221 | 0 mail | 1 adr | -",
          "Таня Якубец (new1001nights) | cell +380951848846 | 0 mail | 0 adr | -",
          "Таня (Небо) | cell +380976037959, +380939206865 | 0 mail | 1 adr | 1988-04-15",
          "Таня (Тайога) | cell +380667566263 | 0 mail | 1 adr | 2007-03-20",
          "Таня (bulut) | work +380444907140, cell 80509545654 | 0 mail | 1 adr | -",
          "Таня (Ilien) | cell +79166298172 | 0 mail | 1 adr | 1981-06-27",
          "Таня (maddy72) | cell +79119161073 | 0 mail | 1 adr | -",
          "Таня (nerefli) | cell +79104246917 | 0 mail | 1 adr | -",
          "Таня | cell +380989945355 | 0 mail | 0 adr | -",
          "Таша (camomile_child) | cell +79266996836, fax +79262082323, +79852247083 | 0 mail | 1 adr | 1988-06-03",
          "Тоня (MustaKissa) | cell +79199648710, fax +79169766042, +380957584303 | 0 mail | 1 adr | 1986-06-12",
          "Тоня (scunsenok) | cell +380672302311 | 0 mail | 1 adr | -",
          "Тоня (tiff_stuff) | cell +79523916603 | 0 mail | 1 adr | -",
          "Тёма (Loyso) | cell +79015335165, +79851938038 | 0 mail | 1 adr | -",
          "т Люда | cell +380993893330 | 0 mail | 0 adr | -",
          "Ульяна | cell +380509171312 | 0 mail | 0 adr | -",
          "Фавор (офис) | work +380445609113 | 0 mail | 0 adr | -",
          "Фро Яцрес | cell +380970300606 | 0 mail | 1 adr | 1900-06-30",
          "Шурик (baron) | cell +492212922366 | 0 mail | 0 adr | -",
          "Шурик (shuur) | cell +380632602602 | 0 mail | 1 adr | 1981-07-18",
          "Юка (Упайя) | cell 80973934395 | 0 mail | 1 adr | -",
          "Юлия Булгакова (azul_celeste) | cell +79164352919 | 0 mail | 1 adr | 2009-06-16",
          "Юлия (glamurrr) | cell +380674075557 | 0 mail | 1 adr | 1983-02-13",
          "Юля (Кристи) | cell 80679392054 | 0 mail | 1 adr | -",
          "Юля (cuted_wings) | home 4561994, cell +380952734983, +380504155141 | 0 mail | 1 adr | -",
          "Юля (filona) | cell +79138553408 | 0 mail | 1 adr | -",
          "Юля (gell_sc) | cell +79623301425 | 0 mail | 1 adr | 1987-01-25",
          "Юля (indalife) | cell +79265910954, +79251000052 | 0 mail | 1 adr | -",
          "Юля (murena) | cell +380503812413 | 0 mail | 1 adr | -",
          "Юля (narena) | cell +79167320394, +79036812258 | 0 mail | 1 adr | -",
          "Юля (Una) | cell +79112073397 | 0 mail | 1 adr | -",
          "Юрий Самсонов | cell +79099364927 | 0 mail | 0 adr | -",
          "Юрчик Караченцев | cell +380501853197, fax +380972864493, +380669298846 | 0 mail | 1 adr | 1970-07-15",
          "Яна Сидоркина (buzyaka) | cell +79104245948 | 0 mail | 1 adr | -",
          "Яна (liholesnoe) | cell +79260181528, +79154521619 | 0 mail | 1 adr | 1985-10-18",
          "Яна (ol_riole) | cell +79052756446 | 0 mail | 1 adr | -",
          "Ярослав (lakuna_monada) | cell +380681035076 | 0 mail | 1 adr | -",
          "albor@ | work +380631278801, cell +380958469700 | 0 mail | 0 adr | -",
          "aleksey@ | cell +380972112014 | 0 mail | 0 adr | -",
          "Aléna | cell +380679688069 | 0 mail | 0 adr | -",
          "alx@ | cell 674666737 | 0 mail | 0 adr | -",
          "Andrej(ohrana) | cell +380664376263 | 0 mail | 0 adr | -",
          "Andrew | cell +79013090842, +380937118450 | 0 mail | 1 adr | -",
          "andyku | cell +380683213026 | 0 mail | 0 adr | -",
          "andy@ | cell +380503516658 | 0 mail | 0 adr | -",
          "Anna/Kiev/home | cell +380442723773 | 0 mail | 0 adr | -",
          "Annie Kürhinen (q_) | cell +79219543708 | 0 mail | 1 adr | -",
          "apelsin@ | cell 674635315 | 0 mail | 0 adr | -",
          "apostol@ | cell +380674662874 | 0 mail | 1 adr | -",
          "ap@itsinternet.net | cell +380504114910 | 0 mail | 0 adr | -",
          "Asa (Мiнск) | cell +375297532055 | 0 mail | 0 adr | -",
          "aveleen | home +3726552610, cell +37253813713 | 0 mail | 0 adr | -",
          "bds@ | cell 674415494 | 0 mail | 0 adr | -",
          "borman@ | cell 674066313 | 0 mail | 0 adr | -",
          "Brad Hoemann | cell +380958322856 | 0 mail | 0 adr | -",
          "Chung-i |  | 1 mail | 1 adr | -",
          "ColdStar | home +380445164680, cell 679942223 | 0 mail | 0 adr | -",
          "daiman@ | cell +380674666092, +380501339666 | 0 mail | 0 adr | -",
          "Dima Odnokoz@CS | cell +380509852989 | 0 mail | 1 adr | -",
          "dimace@ | cell +380674078803, +380683500165 | 0 mail | 0 adr | -",
          "dpetrov@ | cell +380504695116 | 0 mail | 0 adr | -",
          "duty@ | cell 672096948 | 0 mail | 0 adr | -",
          "Foto | cell 80675909911 | 0 mail | 0 adr | -",
          "garik@ | cell 674018256 | 0 mail | 0 adr | -",
          "Gate | cell +380675470500 | 0 mail | 0 adr | -",
          "Gil-Galen/Kyiv | cell 5537512 | 0 mail | 0 adr | -",
          "goo | cell 672310466 | 0 mail | 0 adr | -",
          "HDD master And | cell 80505064712 | 0 mail | 0 adr | -",
          "Helen | cell 676651866, +380934052696 | 0 mail | 0 adr | 2009-10-28",
          "Home | home +380445539534 | 0 mail | 0 adr | -",
          "ian@ | cell +380674655724 | 0 mail | 0 adr | -",
          "Ieva Burgmane | cell +37129631796 | 0 mail | 1 adr | -",
          "Inessa_99 | home +74986176942, cell +79037115275 | 0 mail | 0 adr | -",
          "IskanderAdib | cell +79165497207 | 0 mail | 0 adr | -",
          "Jenni (Turku) | cell +358456770963 | 0 mail | 1 adr | -",
          "Kaya /Kyiv/ | cell 679797903 | 0 mail | 0 adr | -",
          "kkk@ | +380688133689 | 0 mail | 0 adr | -",
          "kksyu | cell +380675048544 | 0 mail | 1 adr | -",
          "klun@ | home +380444322552, +380637651945 | 0 mail | 0 adr | -",
          "Korvin | cell +79281721254 | 0 mail | 0 adr | -",
          "koss@ | cell 674662927, +380972621395 | 0 mail | 0 adr | -",
          "lady_ilka | cell +79167506929, +380686536332 | 0 mail | 0 adr | -",
          "la_moor | cell +79035794661, +380684691797 | 0 mail | 0 adr | -",
          "Lenka | home +74953658287, cell +79260305412 | 1 mail | 1 adr | 1982-03-23",
          "Lenushka | cell +79037123364 | 0 mail | 0 adr | -",
          "Maba@ukr.net | work +380952702270, cell 677447790 | 0 mail | 0 adr | -",
          "magic@ | cell +380661243944 | 0 mail | 0 adr | -",
          "Mai Sein | cell +3725156522 | 0 mail | 0 adr | -",
          "Maijastiina (Turku) | cell +358408409524 | 0 mail | 1 adr | -",
          "MariS | cell 677173302 | 0 mail | 0 adr | 2008-11-14",
          "mescalito@ | cell 674548900 | 0 mail | 0 adr | 1976-07-03",
          "mike@ | home +380444078188, cell +380674667597 | 0 mail | 0 adr | -",
          "moby@ | home +380442570434, cell 672199408, +380973493460 | 0 mail | 0 adr | -",
          "modjanka | cell +37253966574 | 0 mail | 1 adr | -",
          "monstrik@ | work +380683504843, cell +380674078797, +380505228022 | 0 mail | 0 adr | -",
          "mris@ |  | 0 mail | 0 adr | -",
          "nelka35 | +79032511295 | 0 mail | 0 adr | -",
          "netch@ | cell 674662853, +380661764985 | 0 mail | 0 adr | 1973-10-09",
          "nickolasbug | cell +380683522367 | 0 mail | 0 adr | -",
          "nikita@ | cell 674667113 | 0 mail | 0 adr | -",
          "niko@ | cell +380979878091 | 0 mail | 0 adr | -",
          "olegishe@ | cell +380635984307, +380636168377 | 0 mail | 0 adr | -",
          "Oliax | cell +380503552393 | 0 mail | 0 adr | -",
          "rem work | cell 5900800 | 0 mail | 0 adr | -",
          "roman@ | cell +380674078798 | 0 mail | 1 adr | -",
          "Sami Virtanen (Turku) | cell +358443733366 | 0 mail | 1 adr | -",
          "Sashul9 | cell +79213092234 | 0 mail | 1 adr | -",
          "Satori | cell +79217124776 | 0 mail | 1 adr | -",
          "scorpion_anna | cell +380662873016 | 0 mail | 1 adr | 2011-10-16",
          "setevoy@ | cell +380969214226 | 0 mail | 0 adr | -",
          "shyshov@ | cell +380969426573, +380633706424 | 0 mail | 0 adr | -",
          "Silencio | cell +79219521656 | 0 mail | 1 adr | -",
          "slava_ | cell +79052508863 | 0 mail | 1 adr | -",
          "slava_Kiev | cell +380964477724 | 0 mail | 0 adr | -",
          "svn@ | cell 672364494 | 0 mail | 0 adr | -",
          "taisha | cell +79162165076, fax +380974957992, +79104272138 | 0 mail | 1 adr | -",
          "Tarantul | cell +380679604088 | 0 mail | 0 adr | -",
          "termit@ | cell 674669142, +380964950990 | 0 mail | 0 adr | -",
          "Unknown | cell +380503517065 | 0 mail | 0 adr | -",
          "vadya@ | cell +380672207473 | 0 mail | 0 adr | -",
          "valik@ | cell 674415493 | 0 mail | 0 adr | -",
          "verusya | cell +380507776276, +380685913351 | 0 mail | 1 adr | -",
          "virg | cell 80502591325 | 0 mail | 0 adr | -",
          "vitaliy@ | home +380444148845, cell +380674669121, +380634667729 | 0 mail | 0 adr | -",
          "vlada@ | cell +380674667594 | 0 mail | 0 adr | -",
          "vovan@ | cell 672324873 | 0 mail | 0 adr | -",
          "vova@ | cell 674667247 | 0 mail | 0 adr | -",
          "vvv@ | cell 674662937 | 0 mail | 0 adr | -",
          "Yulia (dozor) | cell 80661136363 | 0 mail | 0 adr | -",
          "zorick@ | cell 674669128 | 0 mail | 0 adr | -",
          "(alissko) | cell +79266659891 | 0 mail | 1 adr | -",
          "(anei_aka_kirian) | cell +375295543459 | 0 mail | 1 adr | -",
          "(bubibushka) | cell +79265738950 | 0 mail | 0 adr | -",
          "(crazy_barsek) | cell +380667743169 | 0 mail | 1 adr | -",
          "(darth_kiku) | cell +79151792549 | 0 mail | 1 adr | 1987-11-16",
          "(Death) | cell +79119459407 | 0 mail | 1 adr | -",
          "(hatarisu) | cell +380505457431 | 0 mail | 1 adr | 1983-08-05",
          "(j_i_v_o_tinka) | cell +79037625586 | 0 mail | 1 adr | -",
          "(kamik) | cell +79056514425 | 0 mail | 1 adr | -",
          "(krivoe_zerkalo) | work +79215502322 | 0 mail | 1 adr | -",
          "(lokli) | cell +79261884407 | 0 mail | 1 adr | -",
          "(mortulo) | cell +79110314976 | 0 mail | 1 adr | -",
          "(otherside_only) | cell +380660365888 | 0 mail | 0 adr | -",
          "(rosso_e_burg) | cell +79264919080 | 0 mail | 0 adr | 1984-09-14",
          "=me | cell +380674655718, fax +79163016916, +79052746062 | 0 mail | 0 adr | -"}},
        // Version 2.1's bare QUOTED-PRINTABLE with soft line breaks (Evolution's Ximian days,
        // Kontact's test card without a name).
        {"evolution-data-server__tests__libebook__vcard__5.vcf",
         {"十城目管理大型知座 | work 十城目管理大型知座, work,fax 十城目管理大型知座, home 十城目管理大型知座, cell "
          "十城目管理大型知座 | 1 mail | 1 adr | - | 十城目管理大型知座"}},
        {"kcontacts__autotests__data__vcard7.vcf", {" |  | 0 mail | 0 adr | -"}},
        // A form feed in the free/busy address, which Contacts does not show.
        {"ez-vcard__src__test__resources__ezvcard__io__text__outlook-2003.vcf",
         {"Mr. John Doe III | work BusinessPhone, home HomePhone, cell MobilePhone, work,fax BusinessFaxPhone | 1 mail "
          "| "
          "1 adr | 1980-03-21 | Company, The / TheDepartment"}},
        // The company in a group labelled by X-ABLabel.
        {"khard__test__fixture__vcards__labels.vcf", {"labeled guy |  | 0 mail | 0 adr | - | Test Inc"}},
        {"qtpim__tests__auto__versit__qversit__testdata_vcf__badwrap.vcf",
         {"Forrest Gump | FOOBAR +1 (11) 555 1212, home (404) 555-1212, cell +358 50 4871 460 | 1 mail | 2 adr | - | "
          "Bubba Gump Shrimp Co."}},
    };
    // The files come in the order of their names, and a file whose cards read differently does not
    // stop the ones after it, because the comparison at the end of the loop is an EXPECT.
    for (const auto &[name, path] : files.asKeyValueRange()) {
        // Without this check a file with no kept readings would be compared with an empty list,
        // and would even pass if no card were found in it.
        ASSERT_TRUE(expected.contains(name)) << "no reading kept for " << qPrintable(name);
        // Starts out empty for each file, so the cards of one file cannot run into the list of the
        // next.
        QStringList got;
        // Each card is parsed on its own. A card that is refused adds its reason to the list and
        // the next card is read as usual, which is how a file with one unreadable card still has
        // readings for all the others.
        for (const QByteArray &card : cardsOf(bytesOf(path)))
            got += reading(card);
        // The whole lists are compared, so a card too many, a card too few and two cards in the
        // wrong order all fail, not just a card with other contents. A file that could not be
        // opened gives an empty list and fails as well.
        EXPECT_EQ(expected[name], got) << qPrintable(name);
    }
}

// Runs the unpacking program as a separate process on each archive and then compares what lies on
// the disk with the kept list, so it is the result that counts and not the program's output. Each
// archive gets its own temporary folder, with the unpacked files in "out".
TEST(Corpora, ReleaseArchives)
{
    // An entry is the path inside the archive, a slash after it for a folder, a space and the mode
    // in octal. The lists must be kept in sorted order, because the unpacked names are sorted
    // before they are compared.
    FILES_OR_SKIP("zip", files);
    // Every entry unpacked under its UTF-8 name and with its mode, as the archive lists them.
    const QMap<QString, QStringList> expected{
        {"test_I.zip", {"Γειά σου Κόσμε.txt 644"}},
        {"test_read_format_zip_filename_utf8_jp.zip", {"表だよ/ 755", "表だよ/一覧表.txt 755", "表だよ/漢字.txt 755"}},
        {"test_read_format_zip_filename_utf8_ru.zip", {"ПРИВЕТ 755", "привет 755"}},
        {"libzip__regress__data__testfile-long-comment.zip", {"testfile.txt 775"}},
        // zip64, with a comment as long as the format allows.
        {"rubyzip__test__data__zip64_max_length_file_comment.zip", {"test.rb 644", "word_file_test.rb 755"}},
    };
    for (const auto &[name, path] : files.asKeyValueRange()) {
        // Comes before the temporary folder is made and the program is started, so an archive
        // without a kept list ends the test without side effects.
        ASSERT_TRUE(expected.contains(name)) << "no reading kept for " << qPrintable(name);
        // Made anew in each round of the loop and removed with its contents at the end of the
        // round, also when an ASSERT returns early. Entries of one archive can therefore not turn
        // up in the list of another.
        QTemporaryDir work;
        // If the folder could not be made, its path is of no use and the program must not be
        // started with it.
        ASSERT_TRUE(work.isValid());
        QProcess ditto;
        // Starts from the test's own environment and changes two variables in it. An environment
        // built from nothing would take away others the program may need to start at all.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Points into the same temporary folder, so whatever is put there goes away with it. It
        // lies beside "out" and not inside it, so it cannot add entries to the list of unpacked
        // files.
        environment.insert(QStringLiteral("MACSIM_ROOT"), work.filePath(QStringLiteral("tree")));
        // LC_ALL takes precedence over the other locale variables, so the result does not depend
        // on the language settings of the machine. It also makes the test stricter: the Greek,
        // Japanese and Russian names have to come out as UTF-8 although the locale does not say
        // so.
        environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
        // Has to come before start(), since a process gets its environment when it is started and
        // later changes do not reach it.
        ditto.setProcessEnvironment(environment);
        // The options are those of the macOS tool ditto: -x extracts and -k says that the archive
        // is a ZIP file. The arguments go to the program as a list, without a shell, so spaces or
        // other special characters in a path need no quoting. MACSIM_DITTO must be a string
        // literal with the program's path.
        ditto.start(QStringLiteral(MACSIM_DITTO),
                    {QStringLiteral("-x"), QStringLiteral("-k"), path, work.filePath("out")});
        // Waits up to 60 seconds. The answer is false when the time runs out and also when the
        // program could not be started, and the test ends in both cases, as there would be nothing
        // sensible to list. A program still running is then killed by the destructor of QProcess.
        ASSERT_TRUE(ditto.waitForFinished(60000));
        // An EXPECT, so after a failure the unpacked files are still compared and the report shows
        // how far the program got. Its error output is put into the message, where it would
        // otherwise be lost.
        EXPECT_EQ(0, ditto.exitCode()) << qPrintable(name) << ": " << ditto.readAllStandardError().constData();
        QStringList unpacked;
        // Hidden entries are asked for explicitly: a stray dot file left by unpacking is an entry
        // that the archive does not have, and would go unnoticed without the flag. Folders are
        // listed as well as files, so their modes are checked too, while the "." and ".." of each
        // folder are left out.
        QDirIterator it(work.filePath("out"), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            // The iterator stands before the first entry at the start, so it has to be moved on
            // before filePath() and fileInfo() say anything about an entry.
            it.next();
            // Builds the text in the form of the kept list. The path is taken relative to "out",
            // which makes it independent of where the temporary folder lies. The mode is written
            // in base 8, so the value 420 reads "644" and 493 reads "755"; for a folder this gives
            // texts such as "表だよ/ 755".
            unpacked += QDir(work.filePath("out")).relativeFilePath(it.filePath()) + (it.fileInfo().isDir() ? "/" : "")
                        + QStringLiteral(" %1").arg(modeOf(it.filePath()), 0, 8);
        }
        // The order in which a file system lists its entries is not fixed, so the texts are
        // sorted. The sort goes by character codes, not by a language's alphabet: "ПРИВЕТ" comes
        // before "привет" because the capitals have the lower codes, and a folder comes before its
        // contents because the space after its slash is lower than a letter.
        unpacked.sort();
        // A missing file, an extra file, a garbled name and a wrong mode all end up as a
        // difference between the two lists.
        EXPECT_EQ(expected[name], unpacked) << qPrintable(name);
    }
}

// Reads each message file with readMessageFile() and puts the size, the date and two of the
// headers into one line of text. The function works with standard C++ strings, so the path goes in
// and the headers come out through conversions between those and QString.
TEST(Corpora, MailMessages)
{
    // The kind is a path of two folders here, which filesOf() and the skip message both simply
    // append to the corpus folder. Files in further subfolders are not listed, so the parts of a
    // partial message that lie elsewhere need no reading of their own.
    FILES_OR_SKIP("mail/Messages", files);
    // Each message of a Mail store as the Mail stand-in lists it to the scan: its whole size (a
    // partial message's parts kept apart counted), the date received, the sender and the subject.
    const QMap<QString, QString> expected{
        {"114892.partial.emlx",
         "157358 | 2018-01-26T21:01:18Z | Philipp Katz <philipp@philippkatz.de> | Fwd: Lorem ipsum"},
        {"465622.partial.emlx", "215024 | 2017-05-24T08:32:55Z | jigyouka06 <jigyouka06@jsps.go.jp> | "
                                "【151委員会】7/10(月)研究会での講演のご依頼"},
    };
    for (const auto &[name, path] : files.asKeyValueRange()) {
        ASSERT_TRUE(expected.contains(name)) << "no reading kept for " << qPrintable(name);
        // The path is converted to the file system's encoding first and then to a standard string,
        // so a folder name outside ASCII still leads to the file.
        const std::optional<MessageReading> read = readMessageFile(QFile::encodeName(path).toStdString());
        // The result is empty when the message could not be read. The test has to end then, since
        // the lines below look inside the result.
        ASSERT_TRUE(read) << qPrintable(name);
        // Looks up a header by its name in lower case, as the keys are asked for below. A header
        // the message lacks gives an empty text instead of an error, and so shows as a gap between
        // two bars in the reading.
        const auto header = [&](const char *field) {
            const auto found = read->headers.find(field);
            // fromStdString() takes the bytes as UTF-8. The header therefore has to arrive already
            // decoded from its transfer form; a subject still in its encoded form would show up as
            // such and fail the comparison.
            return found == read->headers.end() ? QString() : QString::fromStdString(found->second);
        };
        // The date is optional and counts seconds since the start of 1970. It is shown in UTC, so
        // the reading is the same in every time zone: 1517000478 becomes "2018-01-26T21:01:18Z".
        // The cast cuts it to whole seconds, and a message without a date reads "none".
        const QString received =
            read->received ? QDateTime::fromSecsSinceEpoch(qint64(*read->received), Qt::UTC).toString(Qt::ISODate)
                           : QStringLiteral("none");
        // The size is put in first and the three texts together in one last step. Filled in this
        // way, a subject that happens to contain something like "%4" is left as it is; with one
        // arg() call after another it could be taken for a place to fill.
        EXPECT_EQ(expected[name],
                  QStringLiteral("%1 | %2 | %3 | %4").arg(read->size).arg(received, header("from"), header("subject")))
            << qPrintable(name);
    }
}
