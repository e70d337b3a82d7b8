/*
 * Drives the update check, signed downloads, version markers, process ending and device
 * identifiers against a local HTTP fixture, temporary folders and real child processes. The HTTP
 * tests put their replies into http.replies, keyed by path, before the request is made, and then
 * look at the parsed result or at the recorded requests. The signed-download tests share a fresh
 * key pair, a large program and an existing target file, and judge a download by both its return
 * value and the bytes left in the target. The expected version texts rest on the program being
 * version 251111 with subversion 02.
 */
#include "online/code_signing.h"
#include "online/http_client.h"
#include "httpfixture.h"
#include "common/paths.h"
#include "platform/platform.h"
#include "testsupport.h"
#include "online/update_check.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <sodium.h>

namespace {

// --- the update check ----------------------------------------------------------------------------

struct ReplyCase {
    const char *name;
    int status;
    const char *body;
    // True once the reply could be read as version information, whether or not there is anything
    // to upgrade to.
    bool answered;
    // In the rows this needs both another version than 251111 and isupdate set: 260101 with
    // isupdate 0 is answered but not offered.
    bool offered;
};

class UpdateReplyTest : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(UpdateReplyTest, AnsweredAndOffered)
{
    THttpFixture http;
    // The NoReply row carries well-formed JSON under status 500, so it is the status alone that
    // makes it count as unanswered.
    http.replies[QStringLiteral("/api/index.php")] = {GetParam().status, QByteArray(GetParam().body)};
    const QString reply = THttpClient::GetHTML(UpdateRequestUrl(http.base(), QStringLiteral("ABC-1")));
    const TUpdateInfo info = ParseUpdateReply(reply);
    EXPECT_EQ(info.answered, GetParam().answered);
    EXPECT_EQ(UpdateOffered(info), GetParam().offered);
}

// The offered row sends isupdate as the string "1", so a parser that took only numbers would fail
// it. The HTML row contains the quoted word version, so finding that text is not enough either;
// the reply must be an object.
INSTANTIATE_TEST_SUITE_P(
    Replies, UpdateReplyTest,
    ::testing::Values(ReplyCase{"NoReply", 500, "{\"version\":\"260101\",\"isupdate\":1}", false, false},
                      ReplyCase{"NoVersionField", 200, "{\"ver\":\"260101\"}", false, false},
                      ReplyCase{"NamesVersionButIsNoObject", 200, "<html>\"version\"</html>", false, false},
                      ReplyCase{"SameVersion", 200, "{\"version\":\"251111\",\"isupdate\":1}", true, false},
                      ReplyCase{"OtherVersionNotToOffer", 200, "{\"version\":\"260101\",\"isupdate\":0}", true, false},
                      ReplyCase{"OtherVersionOffered", 200, "{\"version\":\"260101\",\"isupdate\":\"1\",\"upstr\":\"修复\"}", true, true}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(UpdateCheck, RequestPathHeadersAndFields)
{
    THttpFixture http;
    http.replies[QStringLiteral("/api/index.php")] = {200, R"({"version":"260101","subversion":"03","isupdate":1,"upstr":"新功能",)"
                                                           R"("downupdateurl":"http://x/update","updateversion":"1.2.3.4","isupupdate":1,"helpurl":"http://help"})"};
    // isbd is optional and passed by pointer. Given here, it is added as the last field of the
    // query; the reply cases above leave it out.
    const QString isbd = QStringLiteral("7");
    const TUpdateInfo info = ParseUpdateReply(THttpClient::GetHTML(UpdateRequestUrl(http.base(), QStringLiteral("ABCD-12"), &isbd)));
    // Stops the test when no request came in, because first() needs a non-empty list.
    ASSERT_EQ(http.requests.size(), 1);
    const QString req = http.requests.first();
    // Comparing from GET up to HTTP/1.1 fixes the order of the fields and also that nothing
    // follows isbd.
    EXPECT_TRUE(req.startsWith(QStringLiteral("GET /api/index.php?s=Update&a=index_json&deviceid=ABCD-12&version=251111&subversion=02&isbd=7 HTTP/1.1")))
        << req.toStdString();
    EXPECT_TRUE(req.contains(QStringLiteral("User-Agent: Mozilla/5.0 (Windows NT 10.0; WOW64)"))) << req.toStdString();
    EXPECT_TRUE(req.contains(QStringLiteral("Accept: */*")));
    EXPECT_FALSE(req.contains(QStringLiteral("Referer")));
    EXPECT_EQ(info.updateversion, QStringLiteral("1.2.3.4"));
    EXPECT_EQ(info.isupupdate, 1);
    EXPECT_EQ(info.helpurl, QStringLiteral("http://help"));
    EXPECT_EQ(info.upstr, QStringLiteral("新功能"));
}

struct VerdictCase {
    const char *version, *subversion, *verdict;
};

class VerdictTest : public ::testing::TestWithParam<VerdictCase> {};

// A differing main version gives the "too low" text, but a differing subversion replaces it:
// 260101 with 03 reads the same as 251111 with 03.
TEST_P(VerdictTest, LaterRuleWins)
{
    EXPECT_EQ(VersionVerdict(QString::fromUtf8(GetParam().version), QString::fromUtf8(GetParam().subversion)),
              QString::fromUtf8(GetParam().verdict));
}

INSTANTIATE_TEST_SUITE_P(Versions, VerdictTest,
                         ::testing::Values(VerdictCase{"251111", "02", "当前软件为最新版本无须升级"},
                                           VerdictCase{"260101", "02", "当前版本太低，须要升级"},
                                           VerdictCase{"251111", "03", "当前版本子版本不一致，可升级"},
                                           VerdictCase{"260101", "03", "当前版本子版本不一致，可升级"}));

TEST(UpdateCheck, VersionReport)
{
    // The blanks around 251111 in the reply must not reach the report, which shows the number
    // trimmed.
    const QString report = VersionReport(QStringLiteral("{\"version\":\" 251111 \",\"subversion\":\"03\"}"));
    EXPECT_EQ(report, QStringLiteral("线上主版本：251111\r\n--------------------------------------------\r\n软件主版本：251111\r\n"
                                     "--------------------------------------------\r\n线上子版本：03\r\n"
                                     "--------------------------------------------\r\n当前子版本：02\r\n"
                                     "--------------------------------------------\r\n当前版本子版本不一致，可升级\r\n"));
    // An empty reply and one that mentions version but is no JSON give the same single sentence
    // instead of a half-filled report.
    EXPECT_EQ(VersionReport(QString()), QStringLiteral("无法获取线上版本信息"));
    EXPECT_EQ(VersionReport(QStringLiteral("\"version\" broken")), QStringLiteral("无法获取线上版本信息"));
}

TEST(UpdateCheck, ProgressTexts)
{
    EXPECT_EQ(ProgressText(QStringLiteral("升级程序"), 1000000, 2000000), QStringLiteral("升级程序加载中(50.00%)"));
    // An empty name is replaced by a general word for the component; 1 of 3 is rounded to two
    // decimals.
    EXPECT_EQ(ProgressText(QString(), 1, 3), QStringLiteral("组件加载中(33.33%)"));
    // A total of 0, as when the size is not known, gives 0.00 rather than a division by zero.
    EXPECT_EQ(ProgressText(QStringLiteral("x"), 5, 0), QStringLiteral("x加载中(0.00%)"));
}

// --- downloads and code signatures -------------------------------------------------------------

class SignedDownloadTest : public TProgramFolderTest {
protected:
    void SetUp() override
    {
        TProgramFolderTest::SetUp();
        // sodium_init returns 1 when the library is already initialised, as it is from the second
        // test of this fixture on, so only a negative value is a failure.
        ASSERT_GE(sodium_init(), 0);
        crypto_sign_keypair(pk, sk);
        key = QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(pk), sizeof pk).toHex());
        program = QByteArray(2000000, 'x');
        // Changes a byte every 997 positions, so that stretches of the file differ: index 997 gets
        // 997 % 251 = 244. Lost or swapped pieces would then show in the comparison.
        for (int i = 0; i < program.size(); i += 997)
            program[i] = static_cast<char>(i % 251);
        http.replies[QStringLiteral("/static/update")] = {200, program};
        // The signature is served at the program's own path with .sig added; SignedDownload is
        // given only the program's address.
        http.replies[QStringLiteral("/static/update.sig")] = {200, sign(program)};
        target = path(QStringLiteral("update"));
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The old contents let a test tell an untouched target from a replaced one. The file is
        // closed when f leaves SetUp, before a test reads it.
        f.write("old updater");
    }
    QByteArray sign(const QByteArray &data)
    {
        unsigned char sig[crypto_sign_BYTES];
        // The signature is made over the raw bytes and has a fixed length, so no length is asked
        // for.
        crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char *>(data.constData()), data.size(), sk);
        return QByteArray(reinterpret_cast<const char *>(sig), sizeof sig);
    }
    QByteArray targetBytes()
    {
        QFile f(target);
        // A target that cannot be opened reads as empty, which fails a comparison with either
        // expected content.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    unsigned char pk[crypto_sign_PUBLICKEYBYTES];
    unsigned char sk[crypto_sign_SECRETKEYBYTES];
    QString key;
    QByteArray program;
    THttpFixture http;
    QString target;
};

TEST_F(SignedDownloadTest, ValidSignatureReplacesTheFileWithProgress)
{
    // Starts at -1 so that a callback which was not called cannot pass for a total of 0.
    qint64 announced = -1, last = 0;
    bool ended = false, sawHalf = false;
    ASSERT_TRUE(SignedDownload(
        http.url(QStringLiteral("/static/update")), target, key, [&](qint64 total) { announced = total; },
        [&](qint64 received, qint64 total) {
            last = received;
            if (received >= 1000000 && !sawHalf) {
                sawHalf = true;
                // The text before the number has 8 characters (four of the name, three of the
                // loading word, one bracket), and 50.00 takes 5. At the end 100.00 is cut to
                // 100.0, which still passes.
                EXPECT_GE(ProgressText(QStringLiteral("升级程序"), received, total).mid(8, 5).toDouble(), 50.0);
            }
        },
        [&] { ended = true; }));
    EXPECT_EQ(announced, 2000000);
    EXPECT_EQ(last, 2000000);
    EXPECT_TRUE(sawHalf);
    EXPECT_TRUE(ended);
    EXPECT_EQ(targetBytes(), program);
    // The old target was written as a plain file, so the download itself has to make the new one
    // executable.
    EXPECT_TRUE(QFileInfo(target).isExecutable());
}

TEST_F(SignedDownloadTest, RejectedFilesLeaveTheTargetAsItWas)
{
    // tampered
    QByteArray tampered = program;
    // 12345 is no multiple of 997, so this byte was x and really changes.
    tampered[12345] = 'y';
    http.replies[QStringLiteral("/static/tampered")] = {200, tampered};
    http.replies[QStringLiteral("/static/tampered.sig")] = {200, sign(program)};
    EXPECT_FALSE(SignedDownload(http.url(QStringLiteral("/static/tampered")), target, key));
    // no signature
    http.replies[QStringLiteral("/static/nosig")] = {200, program};
    EXPECT_FALSE(SignedDownload(http.url(QStringLiteral("/static/nosig")), target, key));
    // another publisher's key
    unsigned char otherPk[crypto_sign_PUBLICKEYBYTES], otherSk[crypto_sign_SECRETKEYBYTES];
    crypto_sign_keypair(otherPk, otherSk);
    EXPECT_FALSE(SignedDownload(http.url(QStringLiteral("/static/update")), target,
                                QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(otherPk), sizeof otherPk).toBase64())));
    EXPECT_FALSE(SignedDownload(http.url(QStringLiteral("/static/update")), target, QString())); // no key set
    // an interrupted transfer
    http.replies[QStringLiteral("/static/cut")] = {200, program, 500000};
    http.replies[QStringLiteral("/static/cut.sig")] = {200, sign(program)};
    EXPECT_FALSE(SignedDownload(http.url(QStringLiteral("/static/cut")), target, key));
    // One check after the five refusals is enough, since they share the target.
    EXPECT_EQ(targetBytes(), QByteArray("old updater"));
    EXPECT_EQ(QDir(FDir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1); // no temporary left behind
    // the key may be given as base64 as well
    EXPECT_TRUE(SignedDownload(http.url(QStringLiteral("/static/update")), target,
                               QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(pk), sizeof pk).toBase64())));
}

// --- file versions, processes, the device identifier ------------------------------------------------

class PlatformTest : public TProgramFolderTest {};

TEST_F(PlatformTest, GetVersionReadsTheMarker)
{
    QFile f(path(QStringLiteral("update")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The literal is split after \x7f because E is a hex digit and would be read into the escape.
    // The zero byte ends the version, so "rest" must not appear in it.
    f.write(QByteArray("\x7f" "ELF....") + QORPOS_VERSION_MARKER + "25.11.11.2" + QByteArray(1, '\0') + "rest");
    f.close();
    EXPECT_EQ(platform::GetVersion(f.fileName()), QStringLiteral("25.11.11.2"));
    EXPECT_EQ(platform::GetVersion(path(QStringLiteral("missing"))), QString());
    // An existing file without the marker gives an empty version, just as a missing file does.
    EXPECT_EQ(platform::GetVersion(QStringLiteral("/bin/sh")), QString());
}

TEST_F(PlatformTest, EndProcessOnlyInTheProgramFolder)
{
    QTemporaryDir elsewhere;
    for (const QString &folder : {FDir.path(), elsewhere.path()})
        ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), folder + QStringLiteral("/update")));
    QProcess mine, theirs;
    mine.start(path(QStringLiteral("update")), {QStringLiteral("30")});
    theirs.start(elsewhere.filePath(QStringLiteral("update")), {QStringLiteral("30")});
    // Both copies must be running first, or the count returned by EndProcess would say nothing
    // about the folder.
    ASSERT_TRUE(mine.waitForStarted());
    ASSERT_TRUE(theirs.waitForStarted());
    EXPECT_EQ(platform::EndProcess(QStringLiteral("update"), FDir.path()), 1);
    // Five seconds is far below the 30 the process sleeps, so finishing in time means that it was
    // ended.
    EXPECT_TRUE(mine.waitForFinished(5000));
    EXPECT_EQ(theirs.state(), QProcess::Running);
    theirs.kill();
    theirs.waitForFinished();
}

TEST(DeviceId, GuidOrHardwareAddress)
{
    const QString id = getdiskid();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^([0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}|([0-9A-F]{2}-){5}[0-9A-F]{2})$"))
                    .match(id)
                    .hasMatch())
        << id.toStdString();
    EXPECT_EQ(id, getdiskid()); // the same machine, the same identifier
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^([0-9A-F]{2}-){5}[0-9A-F]{2}$")).match(getmac()).hasMatch()) << getmac().toStdString();
}

} // namespace
