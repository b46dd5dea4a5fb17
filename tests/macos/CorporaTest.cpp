// The readers over real files of other makers, where the shared corpora lie beside the checkout
// (or where CLEARNOOK_CORPORA points): every file of a folder must read as its maker meant, with
// the readings kept here. Without the corpora each test says it skipped.
#include "ContactCard.h"
#include "PhotoDecoding.h"
#include "VCard.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace {

QString corpora()
{
    const QByteArray set = qgetenv("CLEARNOOK_CORPORA");
    return set.isEmpty() ? QStringLiteral(CLEARNOOK_CORPORA) : QString::fromLocal8Bit(set);
}

// The files of a corpus folder, SOURCES.md left out; empty when the folder is not there.
QStringList filesOf(const QString &kind)
{
    QDir folder(corpora() + u'/' + kind);
    return folder.exists()
               ? folder.entryList({}, QDir::Files, QDir::Name).filter(QRegularExpression("^(?!SOURCES\\.md$)"))
               : QStringList();
}

#define FILES_OR_SKIP(kind, files)           \
    const QStringList files = filesOf(kind); \
    if (files.isEmpty())                     \
        GTEST_SKIP() << "no corpus at " << qPrintable(corpora() + QStringLiteral("/" kind));

QByteArray bytesOf(const QString &kind, const QString &name)
{
    QFile file(corpora() + u'/' + kind + u'/' + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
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
// birthday; or why it was refused.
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
    return QStringLiteral("%1 | %2 | %3 mail | %4 adr | %5")
        .arg(ContactCard::fullName(c).value_or(c.organizationName), phones.join(QStringLiteral(", ")))
        .arg(c.emailAddresses.size())
        .arg(c.postalAddresses.size())
        .arg(birthday);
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
    };
    for (const QString &name : files) {
        ASSERT_TRUE(expected.contains(name)) << "no reading kept for " << qPrintable(name);
        const QImage image = PhotoDecoding::decodeImage(bytesOf("image", name), QSize(), PhotoDecoding::Fit::Fit);
        EXPECT_EQ(expected[name], sizeText(image)) << qPrintable(name);
    }
}

TEST(Corpora, Videos)
{
    FILES_OR_SKIP("video", files);
    // The first frame as shown, turned by the display matrix (ffmpeg's size of it).
    const QMap<QString, QString> expected{
        {"Jsonize_jsonize-ffmpeg-task__tests__assets__iphone_rotated.mov", "320x568"},
    };
    for (const QString &name : files) {
        ASSERT_TRUE(expected.contains(name)) << "no reading kept for " << qPrintable(name);
        const int fd =
            ::open(QFile::encodeName(corpora() + QStringLiteral("/video/") + name).constData(), O_RDONLY | O_CLOEXEC);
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
          "Ñ Ñ Ñ  Ñ Ñ  | cell 123456, work 123456, work,fax 123456 | 2 mail | 0 adr | -",
          "refused: line 8: a value not in its charset"}},
        {"ezvcard__John_Doe_EVOLUTION.vcf",
         {"Mr. John Richter, James Doe Sr. | cell 905-666-1234, work 905-555-1234 | 1 mail | 1 adr | 1980-03-22"}},
        {"ezvcard__John_Doe_IPHONE.vcf",
         {"Mr. John Richter James Doe Sr. | cell 905-555-1234, home 905-666-1234, work 905-777-1234, home,fax "
          "905-888-1234, work,fax 905-999-1234, pager 905-111-1234, AssistantPhone 905-222-1234 | 1 mail | 2 adr | "
          "2012-06-06"}},
        {"ezvcard__John_Doe_MAC_ADDRESS_BOOK.vcf",
         {"Mr. John Richter,James Doe Sr. | work 905-777-1234, home 905-666-1234, cell 905-555-1234, home,fax "
          "905-888-1234, work,fax 905-999-1234, pager 905-111-1234, AssistantPhone 905-222-1234 | 1 mail | 2 adr | "
          "2012-06-06"}},
        {"ezvcard__John_Doe_MS_OUTLOOK.vcf",
         {"Mr. John Richter James Doe Sr. | work (905) 555-1234, home (905) 666-1234 | 1 mail | 2 adr | 1980-03-22"}},
        {"ezvcard__fullcontact.vcf",
         {"Prefix FirstName MiddleName LastName Suffix | home 555-555-1111, work 555-555-1112, cell 555-555-1113, cell "
          "555-555-1114, 555-555-1115, home,fax 555-555-1116, work,fax 555-555-1117, 555-555-1118, 555-555-1119 | 5 "
          "mail | 4 adr | 2016-08-01"}},
        {"ezvcard__gmail-single.vcf",
         {"Greg Dartmouth | cell 555 555 1111, GRAND_CENTRAL 555 555 2222 | 1 mail | 2 adr | 1960-09-10"}},
        {"ezvcard__issue114.vcf", {"Dummy Dummy | cell +49 1234 56789, work +49 9876 54321 | 1 mail | 1 adr | -"}},
        {"ezvcard__rfc6350-example.vcf",
         {"Simon Perreault ing. jr, M.Sc. | work +1-418-656-9254,102, work,cell,video,text +1-418-262-6501 | 1 mail | "
          "1 adr | 0000-02-03"}},
        {"ezvcard__thunderbird-MoreFunctionsForAddressBook-extension.vcf",
         {"John Doe | work 555-555-1111, home 555-555-2222, cell 555-555-5555, fax 555-555-3333, pager 555-555-4444 | "
          "5 mail | 2 adr | 1970-09-21"}},
        {"kcontacts__testfullvcard.vcf",
         {"Mr Sherlock Holmes | home +44-555-555-5555,5555, cell,text +44-555-555-6666, work +44-555-555-7777 | 2 mail "
          "| 1 adr | 1953-10-15"}},
        {"kcontacts__v4_0.vcard1.vcf.ref",
         {"Frank Dawson | msg,work +1-919-676-9515, fax,work +1-919-676-9564 | 2 mail | 1 adr | -"}},
        {"kcontacts__vcard10.vcf.ref",
         {"Bike Shop |  | 0 mail | 1 adr | -", "Broken |  | 0 mail | 1 adr | -", "Broken |  | 0 mail | 1 adr | -",
          "Dr. med. Surname Name |  | 0 mail | 0 adr | -", "Second Doctor |  | 0 mail | 1 adr | -"}},
        {"kcontacts__vcard15.vcf", {"Test Tester | home +1-800-123456 | 0 mail | 0 adr | -"}},
        {"kcontacts__vcard5.vcf",
         {"Heiko Mustermann | home 0351 223344, work 0351 443322, cell 0173 223344 | 2 mail | 2 adr | 1955-07-19"}},
        {"kcontacts__vcardwithitemasapplesupport.vcf", {"SOMENAME | work (111) 111-1111 | 0 mail | 1 adr | -"}},
    };
    for (const QString &name : files) {
        ASSERT_TRUE(expected.contains(name)) << "no reading kept for " << qPrintable(name);
        QStringList got;
        for (const QByteArray &card : cardsOf(bytesOf("vcard", name)))
            got += reading(card);
        EXPECT_EQ(expected[name], got) << qPrintable(name);
    }
}

TEST(Corpora, ReleaseArchives)
{
    FILES_OR_SKIP("zip", files);
    // Every entry unpacked under its UTF-8 name, as the archive lists it.
    const QMap<QString, QStringList> expected{
        {"test_I.zip", {"Γειά σου Κόσμε.txt"}},
        {"test_read_format_zip_filename_utf8_jp.zip", {"表だよ/", "表だよ/一覧表.txt", "表だよ/漢字.txt"}},
        {"test_read_format_zip_filename_utf8_ru.zip", {"ПРИВЕТ", "привет"}},
    };
    for (const QString &name : files) {
        ASSERT_TRUE(expected.contains(name)) << "no reading kept for " << qPrintable(name);
        QTemporaryDir work;
        ASSERT_TRUE(work.isValid());
        QProcess ditto;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("MACSIM_ROOT"), work.filePath(QStringLiteral("tree")));
        environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
        ditto.setProcessEnvironment(environment);
        ditto.start(QStringLiteral(MACSIM_DITTO), {QStringLiteral("-x"), QStringLiteral("-k"),
                                                   corpora() + QStringLiteral("/zip/") + name, work.filePath("out")});
        ASSERT_TRUE(ditto.waitForFinished(60000));
        EXPECT_EQ(0, ditto.exitCode()) << qPrintable(name) << ": " << ditto.readAllStandardError().constData();
        QStringList unpacked;
        QDirIterator it(work.filePath("out"), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            unpacked += QDir(work.filePath("out")).relativeFilePath(it.filePath()) + (it.fileInfo().isDir() ? "/" : "");
        }
        unpacked.sort();
        EXPECT_EQ(expected[name], unpacked) << qPrintable(name);
    }
}
