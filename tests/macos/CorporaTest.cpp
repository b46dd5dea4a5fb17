// The readers over real files of other makers, where the shared corpora lie beside the checkout
// (or where CLEARNOOK_CORPORA points), with the newer corpus beside them ("corpora-next"): every
// file of a folder must read as its maker meant, with the readings kept here. Without the corpora
// each test says it skipped.
#include "ContactCard.h"
#include "PhotoDecoding.h"
#include "VCard.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>

#include <array>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Readings in the failure messages as text.
void PrintTo(const QString &text, std::ostream *out) { *out << '"' << text.toStdString() << '"'; }

namespace {

QString corpora()
{
    const QByteArray set = qgetenv("CLEARNOOK_CORPORA");
    return set.isEmpty() ? QStringLiteral(CLEARNOOK_CORPORA) : QString::fromLocal8Bit(set);
}

// The files of a corpus folder in both corpora, by name (each name is in one of them), SOURCES.md
// left out; empty where neither folder is there.
QMap<QString, QString> filesOf(const QString &kind)
{
    QMap<QString, QString> files;
    for (const QString &root : {corpora(), corpora() + QStringLiteral("-next")}) {
        const QDir folder(root + u'/' + kind);
        for (const QString &name : folder.entryList({}, QDir::Files, QDir::Name))
            if (name != QStringLiteral("SOURCES.md"))
                files.insert(name, folder.filePath(name));
    }
    return files;
}

#define FILES_OR_SKIP(kind, files)                      \
    const QMap<QString, QString> files = filesOf(kind); \
    if (files.isEmpty())                                \
        GTEST_SKIP() << "no corpus at " << qPrintable(corpora() + QStringLiteral("/" kind));

QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The permission bits of a file as unpacked, not following a link.
int modeOf(const QString &path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

QString sizeText(const QImage &image)
{
    return image.isNull() ? QStringLiteral("none") : QStringLiteral("%1x%2").arg(image.width()).arg(image.height());
}

// The cards of a file, each from BEGIN:VCARD to END:VCARD.
QList<QByteArray> cardsOf(const QByteArray &bytes)
{
    QList<QByteArray> cards;
    qsizetype at = 0;
    while ((at = bytes.indexOf("BEGIN:VCARD", at)) >= 0) {
        const qsizetype end = bytes.indexOf("END:VCARD", at);
        const qsizetype stop = end < 0 ? bytes.size() : bytes.indexOf('\n', end);
        cards += bytes.mid(at, (stop < 0 ? bytes.size() : stop + 1) - at);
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
    const ContactFields c = ContactCard::fromCard(*parsed.card);
    QStringList phones;
    for (const LabeledText &phone : c.phoneNumbers)
        phones += phone.label.isEmpty() ? phone.value : phone.label + u' ' + phone.value;
    const QString birthday = c.birthday ? QStringLiteral("%1-%2-%3")
                                              .arg(c.birthday->year.value_or(0), 4, 10, QChar(u'0'))
                                              .arg(c.birthday->month, 2, 10, QChar(u'0'))
                                              .arg(c.birthday->day, 2, 10, QChar(u'0'))
                                        : QStringLiteral("-");
    const QString company =
        c.departmentName.isEmpty() ? c.organizationName : c.organizationName + QStringLiteral(" / ") + c.departmentName;
    return QStringLiteral("%1 | %2 | %3 mail | %4 adr | %5")
               .arg(ContactCard::fullName(c).value_or(c.organizationName), phones.join(QStringLiteral(", ")))
               .arg(c.emailAddresses.size())
               .arg(c.postalAddresses.size())
               .arg(birthday)
           + (company.isEmpty() ? QString() : QStringLiteral(" | ") + company);
}

} // namespace

TEST(Corpora, Images)
{
    FILES_OR_SKIP("image", files);
    // Full size, as libheif's and libpng's own tools give it.
    const QMap<QString, QString> expected{
        {"PureFusionOS_android_external_libpng__contrib__pngsuite__ftbbn2c16.png", "32x32"},
        {"PureFusionOS_android_external_libpng__contrib__pngsuite__ftbgn2c16.png", "32x32"},
        {"PureFusionOS_android_external_libpng__contrib__pngsuite__iftbbn2c16.png", "32x32"},
        {"bigcat88_pillow_heif__tests__images__heif_other__nokia__alpha.heic", "1440x960"},
        {"strukturag_libheif__examples__example.heic", "1280x854"},
        {"SDWebImage__Tests__Tests__Images__TestHDR.heic", "600x400"},
        {"SDWebImage__Tests__Tests__Images__TestImageAnimated.heics", "256x144"},
        {"goheif__testdata__camel.heic", "1596x1064"},
        {"heif_conformance__conformance_files__C015.heic", "1280x720"},
        {"heif_conformance__conformance_files__MIAF007.heic", "360x640"},
        {"sharp__test__fixtures__Flag_of_the_Netherlands-alpha.png", "900x600"},
    };
    // Pixels as libpng (and ImageMagick) read them: x, y and RGBA; the colour only where not clear.
    struct Pixel {
        int x, y;
        QRgb rgba;
    };
    const QList<Pixel> pngSuite{{0, 0, qRgba(0, 0, 0, 0)},           {25, 25, qRgba(0, 0, 0, 0)},
                                {16, 16, qRgba(158, 158, 158, 255)}, {17, 16, qRgba(110, 110, 110, 255)},
                                {5, 5, qRgba(242, 242, 242, 255)},   {20, 8, qRgba(208, 18, 18, 255)},
                                {8, 20, qRgba(20, 165, 20, 255)}};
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
        const QImage premultiplied = image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
        std::array<double, 4> sum{};
        for (int y = 0; y < premultiplied.height(); ++y) {
            const uchar *line = premultiplied.constScanLine(y);
            for (int x = 0; x < premultiplied.width() * 4; ++x)
                sum[x % 4] += line[x];
        }
        for (double &channel : sum)
            channel /= double(premultiplied.width()) * premultiplied.height();
        return sum;
    };
    for (const auto &[name, path] : files.asKeyValueRange()) {
        ASSERT_TRUE(expected.contains(name)) << "no reading kept for " << qPrintable(name);
        const QByteArray bytes = bytesOf(path);
        const QImage image = PhotoDecoding::decodeImage(bytes, QSize(), PhotoDecoding::Fit::Fit);
        EXPECT_EQ(expected[name], sizeText(image)) << qPrintable(name);
        if (image.isNull())
            continue;
        const QImage plain = image.convertToFormat(QImage::Format_ARGB32);
        for (const Pixel &pixel : pixels.value(name)) {
            const QRgb seen = plain.pixel(pixel.x, pixel.y);
            EXPECT_EQ(qAlpha(pixel.rgba), qAlpha(seen)) << qPrintable(name) << " at " << pixel.x << "," << pixel.y;
            if (qAlpha(pixel.rgba))
                EXPECT_EQ(pixel.rgba & 0xffffff, seen & 0xffffff)
                    << qPrintable(name) << " at " << pixel.x << "," << pixel.y;
        }
        // A thumbnail keeps the picture's colours and transparency.
        const QImage small = PhotoDecoding::decodeImage(bytes, QSize(16, 16), PhotoDecoding::Fit::Fit);
        ASSERT_FALSE(small.isNull()) << qPrintable(name);
        const auto whole = mean(image), reduced = mean(small);
        for (int channel = 0; channel < 4; ++channel)
            EXPECT_NEAR(whole[channel], reduced[channel], 6.0) << qPrintable(name) << " channel " << channel;
    }
}

TEST(Corpora, Videos)
{
    FILES_OR_SKIP("video", files);
    // The first frame as shown, turned by the display matrix (ffmpeg's size of it).
    const QMap<QString, QString> expected{
        {"Jsonize_jsonize-ffmpeg-task__tests__assets__iphone_rotated.mov", "320x568"},
    };
    for (const auto &[name, path] : files.asKeyValueRange()) {
        ASSERT_TRUE(expected.contains(name)) << "no reading kept for " << qPrintable(name);
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(expected[name], sizeText(PhotoDecoding::decodeVideoFrame(fd, QSize(), PhotoDecoding::Fit::Fit)))
            << qPrintable(name);
        ::close(fd);
    }
}

TEST(Corpora, ContactCards)
{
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
        {"qtpim__tests__auto__versit__qversit__testdata_vcf__badwrap.vcf",
         {"Forrest Gump | FOOBAR +1 (11) 555 1212, home (404) 555-1212, cell +358 50 4871 460 | 1 mail | 2 adr | - | "
          "Bubba Gump Shrimp Co."}},
    };
    for (const auto &[name, path] : files.asKeyValueRange()) {
        ASSERT_TRUE(expected.contains(name)) << "no reading kept for " << qPrintable(name);
        QStringList got;
        for (const QByteArray &card : cardsOf(bytesOf(path)))
            got += reading(card);
        EXPECT_EQ(expected[name], got) << qPrintable(name);
    }
}

TEST(Corpora, ReleaseArchives)
{
    FILES_OR_SKIP("zip", files);
    // Every entry unpacked under its UTF-8 name and with its mode, as the archive lists them.
    const QMap<QString, QStringList> expected{
        {"test_I.zip", {"Γειά σου Κόσμε.txt 644"}},
        {"test_read_format_zip_filename_utf8_jp.zip", {"表だよ/ 755", "表だよ/一覧表.txt 755", "表だよ/漢字.txt 755"}},
        {"test_read_format_zip_filename_utf8_ru.zip", {"ПРИВЕТ 755", "привет 755"}},
        {"libzip__regress__data__testfile-long-comment.zip", {"testfile.txt 775"}},
    };
    for (const auto &[name, path] : files.asKeyValueRange()) {
        ASSERT_TRUE(expected.contains(name)) << "no reading kept for " << qPrintable(name);
        QTemporaryDir work;
        ASSERT_TRUE(work.isValid());
        QProcess ditto;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("MACSIM_ROOT"), work.filePath(QStringLiteral("tree")));
        environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
        ditto.setProcessEnvironment(environment);
        ditto.start(QStringLiteral(MACSIM_DITTO),
                    {QStringLiteral("-x"), QStringLiteral("-k"), path, work.filePath("out")});
        ASSERT_TRUE(ditto.waitForFinished(60000));
        EXPECT_EQ(0, ditto.exitCode()) << qPrintable(name) << ": " << ditto.readAllStandardError().constData();
        QStringList unpacked;
        QDirIterator it(work.filePath("out"), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            unpacked += QDir(work.filePath("out")).relativeFilePath(it.filePath()) + (it.fileInfo().isDir() ? "/" : "")
                        + QStringLiteral(" %1").arg(modeOf(it.filePath()), 0, 8);
        }
        unpacked.sort();
        EXPECT_EQ(expected[name], unpacked) << qPrintable(name);
    }
}
