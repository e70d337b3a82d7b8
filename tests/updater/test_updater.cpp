#include "../online/httpfixture.h"
#include "Unit1.h"
#include "paths.h"
#include "platform.h"
#include "prompts.h"
#include "testsupport.h"
#include "updatelist.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QApplication>
#include <QTest>
#include <QTimer>

#include <sodium.h>

namespace {

class UpdaterTest : public TProgramFolderTest {
protected:
    void write(const QString &name, const QByteArray &data)
    {
        QDir().mkpath(QFileInfo(path(name)).absolutePath());
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    }
};

TEST(SizeText, KilobytesAndMegabytes)
{
    const std::pair<qint64, const char *> cases[] = {{1048576, "1.00 MB"}, {512000, "500 KB"}, {1024000, "1000 KB"}, {1025024, "0.98 MB"}, {0, "0 KB"}, {1536, "2 KB"}};
    for (const auto &[bytes, text] : cases)
        EXPECT_EQ(SizeText(bytes), QString::fromUtf8(text)) << bytes;
}

TEST_F(UpdaterTest, WhichFilesAreNeeded)
{
    write(QStringLiteral("present.txt"), "x");
    write(QStringLiteral("qorpos"), QByteArray("bin ") + QORPOS_VERSION_MARKER + "25.11.11.2" + QByteArray(1, '\0'));
    QString entries;
    auto entry = [&](const char *to, int local, int version, const char *v, const char *size) {
        entries += QStringLiteral("{\"tofilename\":\"%1\",\"filename\":\"f\",\"ischeck_local\":%2,\"ischeck_version\":%3,\"version\":\"%4\","
                                  "\"size\":\"%5\",\"uptime\":\"2024-05-01\"},")
                       .arg(QString::fromUtf8(to)).arg(local).arg(version).arg(QString::fromUtf8(v), QString::fromUtf8(size));
    };
    entry("present.txt", 1, 1, "9.9.9.9", "10");   // present, local check wins: not needed
    entry("missing.txt", 1, 1, "1.0.0.0", "20");   // missing: an absent file has no version
    entry("qorpos", 0, 1, "25.11.11.2", "30");     // same version: not needed
    entry("qorpos", 0, 1, "25.11.12.0", "1048576"); // another version
    entry("always.txt", 0, 0, "", "512000");
    entry("/etc/passwd", 0, 0, "", "1");            // outside the folder
    entry("..\\\\..\\\\evil", 0, 0, "", "1");
    entry("sub\\\\lib.so", 0, 0, "", "x");          // size not a number counts as 0
    for (int i = 0; i < 6; ++i)
        entry("more.txt", 0, 0, "", "1");
    entries.chop(1);
    QList<Tlistdata> list;
    qint64 total = 0;
    ASSERT_TRUE(BuildUpdateList(QStringLiteral("{\"updatelist\":[%1]}").arg(entries), FDir.path(), list, total));
    QStringList got;
    for (const Tlistdata &d : list)
        got << d.nob + QLatin1Char(' ') + d.tofilename + QLatin1Char(' ') + d.size1;
    EXPECT_EQ(got, (QStringList{"01 missing.txt 0 KB", "02 qorpos 1.00 MB", "03 always.txt 500 KB", "04 sub\\lib.so 0 KB", "05 more.txt 0 KB",
                                "06 more.txt 0 KB", "07 more.txt 0 KB", "08 more.txt 0 KB", "09 more.txt 0 KB", "10 more.txt 0 KB"}));
    EXPECT_EQ(total, 20 + 1048576 + 512000 + 6);
    EXPECT_FALSE(BuildUpdateList(QStringLiteral("{\"list\":[]}"), FDir.path(), list, total));
    EXPECT_FALSE(BuildUpdateList(QString(), FDir.path(), list, total));
}

TEST_F(UpdaterTest, UpgradeDownloadsSignedProgramsAndCountsFailures)
{
    ASSERT_GE(sodium_init(), 0);
    unsigned char pk[crypto_sign_PUBLICKEYBYTES], sk[crypto_sign_SECRETKEYBYTES];
    crypto_sign_keypair(pk, sk);
    const QByteArray program = QByteArray("\x7f" "ELF") + QByteArray(300000, 'p');
    unsigned char sig[crypto_sign_BYTES];
    crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char *>(program.constData()), program.size(), sk);

    THttpFixture http;
    http.replies[QStringLiteral("/api/index.php")] = {200, R"({"updatelist":[
        {"tofilename":"qorpos","filename":"qorpos","ischeck_local":0,"ischeck_version":0,"size":"300004","uptime":"2024"},
        {"tofilename":"docs\\说明.txt","filename":"readme","ischeck_local":0,"ischeck_version":0,"size":"5","uptime":"2024"},
        {"tofilename":"libx.so","filename":"unsigned","ischeck_local":0,"ischeck_version":0,"size":"300004","uptime":"2024"}]})"};
    http.replies[QStringLiteral("/static/qorpos")] = {200, program};
    http.replies[QStringLiteral("/static/qorpos.sig")] = {200, QByteArray(reinterpret_cast<const char *>(sig), sizeof sig)};
    http.replies[QStringLiteral("/static/readme")] = {200, "hello"};
    http.replies[QStringLiteral("/static/unsigned")] = {200, program}; // a program without its signature
    write(QStringLiteral("config.ini"), QStringLiteral("[Online]\napihost=%1\ndownhost=%1\npublisherkey=%2\n")
                                            .arg(http.base(), QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(pk), sizeof pk).toHex()))
                                            .toUtf8());
    write(QStringLiteral("libx.so"), "old library");

    TForm1 form(softpath);
    form.show();
    form.getinfo();
    ASSERT_EQ(form.ListView1->rowCount(), 3);
    EXPECT_EQ(form.st_allsize->text(), QStringLiteral("文件共：586 KB"));
    QTest::mouseClick(form.CnButton1, Qt::LeftButton);

    QFile got(path(QStringLiteral("qorpos")));
    ASSERT_TRUE(got.open(QIODevice::ReadOnly));
    EXPECT_EQ(got.readAll(), program);
    EXPECT_TRUE(QFileInfo(got).isExecutable());
    QFile readme(path(QStringLiteral("docs/说明.txt")));
    ASSERT_TRUE(readme.open(QIODevice::ReadOnly));
    EXPECT_EQ(readme.readAll(), QByteArray("hello"));
    QFile lib(path(QStringLiteral("libx.so")));
    ASSERT_TRUE(lib.open(QIODevice::ReadOnly));
    EXPECT_EQ(lib.readAll(), QByteArray("old library")); // refused: left as it was
    EXPECT_EQ(form.failed(), 1);
    EXPECT_EQ(form.mypan->text(), QStringLiteral("升级完成，1 个文件失败"));
    EXPECT_EQ(form.CnButton1->text(), QStringLiteral("开始升级"));
    EXPECT_EQ(form.ProgressBar2->value(), 300004 + 5); // only what arrived counts
    EXPECT_EQ(form.findChild<QLabel *>(QStringLiteral("Label1"))->text(), QStringLiteral("100.00%"));
}

TEST_F(UpdaterTest, NoListSaysSo)
{
    write(QStringLiteral("config.ini"), "[Online]\napihost=http://127.0.0.1:1\n");
    TForm1 form(softpath);
    clearPromptLog();
    setPromptAnswerer([](const TPromptCall &) { return true; });
    form.getinfo();
    setPromptAnswerer({});
    ASSERT_EQ(promptLog().size(), 1);
    EXPECT_EQ(promptLog().first().text, QStringLiteral("可能是网络错误,请检查网络"));
    EXPECT_EQ(form.ListView1->rowCount(), 0);
    EXPECT_EQ(form.st_allsize->text(), QStringLiteral("文件共：00.00MB"));
}

} // namespace
