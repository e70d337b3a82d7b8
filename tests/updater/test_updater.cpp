#include "../online/httpfixture.h"
#include "updater/updater_window.h"
#include "online/code_signing.h"
#include "online/http_client.h"
#include "common/paths.h"
#include "platform/platform.h"
#include "platform/program_door.h"
#include "common/prompts.h"
#include "testsupport.h"
#include "updater/update_list.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QApplication>
#include <QProcess>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <sodium.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

namespace {

class UpdaterTest : public TProgramFolderTest {
protected:
    // Creates missing parent folders first, so a name such as docs/a.txt works. The ASSERT returns
    // only from this helper: a failed open is recorded as a failure, but the calling test goes on.
    void write(const QString &name, const QByteArray &data)
    {
        QDir().mkpath(QFileInfo(path(name)).absolutePath());
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    }
};

// The unit changes just above 1000 KB, not at 1024: 1024000 bytes is exactly 1000 KB and stays in
// KB, while 1025024 is 1001 KB and becomes 1001 / 1024 = 0.98 MB. KB are rounded to whole numbers,
// so 1536 bytes, 1.5 KB, reads as 2 KB.
TEST(SizeText, KilobytesAndMegabytes)
{
    const std::pair<qint64, const char *> cases[] = {{1048576, "1.00 MB"}, {512000, "500 KB"}, {1024000, "1000 KB"}, {1025024, "0.98 MB"}, {0, "0 KB"}, {1536, "2 KB"}};
    for (const auto &[bytes, text] : cases)
        EXPECT_EQ(SizeText(bytes), QString::fromUtf8(text)) << bytes;
}

TEST_F(UpdaterTest, WhichFilesAreNeeded)
{
    write(QStringLiteral("present.txt"), "x");
    // A stand-alone file with the marker, a version and a closing zero byte is enough to count as
    // an installed version, so no real program has to be built or run.
    write(QStringLiteral("qorpos"), QByteArray("bin ") + QORPOS_VERSION_MARKER + "25.11.11.2" + QByteArray(1, '\0'));
    QString entries;
    // Values go into the JSON unescaped, so a backslash in a file name must already be doubled in
    // the JSON text, which takes four in the C++ literal.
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
    // Six entries with the same name show that duplicates are kept as rows of their own, and they
    // carry the numbering from 05 to the two-digit 10.
    for (int i = 0; i < 6; ++i)
        entry("more.txt", 0, 0, "", "1");
    // Each entry ends in a comma, and JSON allows none after the last element of an array.
    entries.chop(1);
    QList<Tlistdata> list;
    qint64 total = 0;
    ASSERT_TRUE(BuildUpdateList(QStringLiteral("{\"updatelist\":[%1]}").arg(entries), FDir.path(), list, total));
    QStringList got;
    for (const Tlistdata &d : list)
        got << d.nob + QLatin1Char(' ') + d.tofilename + QLatin1Char(' ') + d.size1;
    EXPECT_EQ(got, (QStringList{"01 missing.txt 0 KB", "02 qorpos 1.00 MB", "03 always.txt 500 KB", "04 sub\\lib.so 0 KB", "05 more.txt 0 KB",
                                "06 more.txt 0 KB", "07 more.txt 0 KB", "08 more.txt 0 KB", "09 more.txt 0 KB", "10 more.txt 0 KB"}));
    // The total adds exact bytes, not the rounded texts: missing.txt shows as 0 KB yet adds its
    // 20. The sum is 1560602, with nothing from the skipped entries or from the size that is not a
    // number.
    EXPECT_EQ(total, 20 + 1048576 + 512000 + 6);
    // A reply without the updatelist key and an empty reply both count as no list, which the form
    // must tell apart from a list with no entries.
    EXPECT_FALSE(BuildUpdateList(QStringLiteral("{\"list\":[]}"), FDir.path(), list, total));
    EXPECT_FALSE(BuildUpdateList(QString(), FDir.path(), list, total));
}

// A publisher's key pair, the local server and the program folder's settings pointing at it.
class SignedUpdaterTest : public UpdaterTest {
protected:
    void SetUp() override
    {
        UpdaterTest::SetUp();
        // sodium_init returns 1 when the library is already initialised, as it is from the second
        // signed test in a process on, so only a negative result is a failure.
        ASSERT_GE(sodium_init(), 0);
        crypto_sign_keypair(pk, sk);
        // Both hosts get the same address because arg replaces every %1 at once. The public key is
        // written as hexadecimal text, two digits a byte.
        write(QStringLiteral("config.ini"), QStringLiteral("[Online]\napihost=%1\ndownhost=%1\npublisherkey=%2\n")
                                                .arg(http.base(), QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(pk), sizeof pk).toHex()))
                                                .toUtf8());
        clearPromptLog();
        setPromptAnswerer([](const TPromptCall &) { return true; });
    }
    // The answerer is set through a free function, not on the fixture, so it would stay in force
    // for later tests if it were not removed here.
    void TearDown() override { setPromptAnswerer({}); }
    QByteArray sign(const QByteArray &data)
    {
        unsigned char sig[crypto_sign_BYTES];
        crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char *>(data.constData()), data.size(), sk);
        return QByteArray(reinterpret_cast<const char *>(sig), sizeof sig);
    }
    // A file on the host: its bytes, its signature (unless unsigned) and its list entry.
    QString offer(const char *to, const char *name, const QByteArray &data, bool signedFile = true, qint64 listedSize = -1)
    {
        http.replies[QStringLiteral("/static/") + QString::fromUtf8(name)] = {200, data};
        if (signedFile)
            http.replies[QStringLiteral("/static/") + QString::fromUtf8(name) + QStringLiteral(".sig")] = {200, sign(data)};
        return QStringLiteral(R"({"tofilename":"%1","filename":"%2","ischeck_local":0,"ischeck_version":0,"size":"%3","uptime":"2024","sha256":"%4"})")
            .arg(QString::fromUtf8(to).replace(QLatin1Char('\\'), QStringLiteral("\\\\")), QString::fromUtf8(name))
            .arg(listedSize >= 0 ? listedSize : data.size())
            .arg(QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex()));
    }
    void serveList(const QStringList &entries, bool signedList = true)
    {
        const QByteArray list = QStringLiteral("{\"updatelist\":[%1]}").arg(entries.join(QLatin1Char(','))).toUtf8();
        http.replies[QStringLiteral("/api/index.php")] = {200, list};
        // With signedList false the signature is still well formed and made with the right key,
        // but over other bytes, so only a check against the list's own content can reject it.
        http.replies[QStringLiteral("/api/index.php?s=Update&a=index_json_sig")] = {200, signedList ? sign(list) : sign("another list")};
    }
    QByteArray bytes(const QString &name)
    {
        QFile f(path(name));
        // The marker text keeps an absent file apart from an empty one.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    unsigned char pk[crypto_sign_PUBLICKEYBYTES];
    unsigned char sk[crypto_sign_SECRETKEYBYTES];
    THttpFixture http;
};

TEST_F(SignedUpdaterTest, OnlySignedListedFilesAreWrittenAndOnlyProgramsRun)
{
    const QByteArray program = QByteArray("\x7f" "ELF") + QByteArray(300000, 'p');
    write(QStringLiteral("libx.so"), "old library");
    write(QStringLiteral("notes.txt"), "old notes");
    write(QStringLiteral("qorpos.db"), "the takings");
    serveList({offer("qorpos", "qorpos", program), offer("docs\\说明.txt", "readme", "hello"),
               offer("libx.so", "unsigned", program, false),                        // no signature
               offer("notes.txt", "script", "#!/bin/sh\nrm -rf ~\n", false),          // a script, unsigned
               offer("update", "short", QByteArray("\x7f" "ELF") + "x", true, 99),  // not the listed size
               offer("config.ini", "ini", "[Online]\npublisherkey=00\n"),             // never written, signed or not
               offer("qorpos.db", "db", "garbage")});
    TUpdaterWindow form(softpath);
    form.show();
    form.getinfo();
    ASSERT_EQ(form.tblFiles->rowCount(), 5) << (promptLog().isEmpty() ? std::string() : promptLog().last().text.toStdString()) << " "
                                             << http.requests.join(QStringLiteral(" | ")).left(600).toStdString();
    QTest::mouseClick(form.btnUpdate, Qt::LeftButton);

    EXPECT_EQ(bytes(QStringLiteral("qorpos")), program);
    EXPECT_TRUE(QFileInfo(path(QStringLiteral("qorpos"))).isExecutable());
    EXPECT_EQ(bytes(QStringLiteral("docs/说明.txt")), QByteArray("hello"));
    EXPECT_FALSE(QFileInfo(path(QStringLiteral("docs/说明.txt"))).isExecutable());
    EXPECT_EQ(bytes(QStringLiteral("libx.so")), QByteArray("old library"));
    EXPECT_EQ(bytes(QStringLiteral("notes.txt")), QByteArray("old notes"));
    EXPECT_EQ(bytes(QStringLiteral("update")), QByteArray("<missing>"));
    EXPECT_EQ(bytes(QStringLiteral("qorpos.db")), QByteArray("the takings"));
    EXPECT_FALSE(bytes(QStringLiteral("config.ini")).contains("publisherkey=00"));
    EXPECT_EQ(form.failed(), 3);
    EXPECT_EQ(form.mypan->text(), QStringLiteral("升级完成，3 个文件失败"));
    EXPECT_EQ(form.btnUpdate->text(), QStringLiteral("开始升级"));
    EXPECT_EQ(form.barTotal->value(), program.size() + 5); // only what arrived counts
    const QStringList left = QDir(FDir.path()).entryList(QDir::Files | QDir::Hidden);
    for (const QString &f : left)
        EXPECT_FALSE(f.startsWith(QLatin1Char('.'))) << f.toStdString(); // no temporary left behind
}

// A till on a folder for the updater test: holds the folder and its door; asked to close, it says
// so, takes a moment (its backup) and ends — unless QORPOS_TILL_STAYS is set.
TEST(TillChild, Runs)
{
    const QString folder = qEnvironmentVariable("QORPOS_TILL");
    if (folder.isEmpty())
        GTEST_SKIP() << "run by UpdaterTest.ARunningTillIsAskedToCloseNeverEnded";
    platform::TDataFolderLock lock(folder);
    ASSERT_TRUE(lock.held());
    platform::TProgramDoor door(folder, nullptr);
    bool asked = false;
    QObject::connect(&door, &platform::TProgramDoor::closeAsked, [&asked] {
        std::printf("asked to close\n");
        std::fflush(stdout);
        asked = true;
    });
    std::printf("running\n");
    std::fflush(stdout);
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 30000 && !(asked && !qEnvironmentVariableIsSet("QORPOS_TILL_STAYS")))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(300); // the close-time backup
}

// The updater beside a running till: the till is asked to close as its close box does and the
// updater waits for it to end; a till that stays is never ended, and the user is told to close it.
TEST_F(UpdaterTest, ARunningTillIsAskedToCloseNeverEnded)
{
    for (const bool stays : {false, true}) {
        QProcess till;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QORPOS_TILL"), FDir.path());
        if (stays)
            env.insert(QStringLiteral("QORPOS_TILL_STAYS"), QStringLiteral("1"));
        till.setProcessEnvironment(env);
        till.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=TillChild.Runs")});
        QByteArray said;
        while (!said.contains("running\n") && till.waitForReadyRead(10000))
            said += till.readAllStandardOutput();
        ASSERT_TRUE(said.contains("running\n")) << said.toStdString();
        clearPromptLog();
        setPromptAnswerer([](const TPromptCall &) { return true; });
        TUpdaterWindow form(softpath);
        EXPECT_EQ(form.closeRunningTill(stays ? 1500 : 20000), !stays);
        if (stays) {
            EXPECT_EQ(till.state(), QProcess::Running); // never ended by force
            ASSERT_EQ(promptLog().size(), 1);
            EXPECT_TRUE(promptLog().first().text.startsWith(QStringLiteral("点餐系统仍在运行，请先关闭它"))) << promptLog().first().text.toStdString();
            till.kill();
        } else {
            EXPECT_TRUE(promptLog().isEmpty());
        }
        till.waitForFinished(10000);
        EXPECT_TRUE(till.readAllStandardOutput().contains("asked to close"));
        EXPECT_EQ(till.exitStatus(), stays ? QProcess::CrashExit : QProcess::NormalExit);
    }
}

// Nothing fetched is never an upgrade: the user may try again or open the program; an empty list
// from a working server means the program is up to date.
TEST_F(SignedUpdaterTest, NoListOrAnEmptyOneIsNeverReportedAsAnUpgrade)
{
    TUpdaterWindow form(softpath);
    form.getinfo(); // nothing served: no list
    clearPromptLog();
    setPromptAnswerer([](const TPromptCall &) { return false; }); // 取消: open the program
    QTest::mouseClick(form.btnUpdate, Qt::LeftButton);
    ASSERT_EQ(promptLog().size(), 1);
    EXPECT_TRUE(promptLog().first().text.startsWith(QStringLiteral("未能获取升级文件列表")));
    EXPECT_NE(form.mypan->text(), QStringLiteral("软件升级成功,正在打开主程序"));

    serveList({});
    setPromptAnswerer([](const TPromptCall &) { return true; }); // 确定: fetch again
    clearPromptLog();
    QTest::mouseClick(form.btnUpdate, Qt::LeftButton);
    ASSERT_EQ(promptLog().size(), 1);
    EXPECT_TRUE(form.list().isEmpty());
    QTest::mouseClick(form.btnUpdate, Qt::LeftButton);
    EXPECT_EQ(form.mypan->text(), QStringLiteral("当前已是最新版本，正在打开主程序"));
}

TEST_F(SignedUpdaterTest, AnAlteredListIsNotUsed)
{
    serveList({offer("qorpos", "qorpos", "new program")}, false);
    TUpdaterWindow form(softpath);
    form.getinfo();
    EXPECT_EQ(form.tblFiles->rowCount(), 0);
    EXPECT_TRUE(form.list().isEmpty());
    ASSERT_FALSE(promptLog().isEmpty());
    EXPECT_EQ(promptLog().last().text, QStringLiteral("升级列表未通过签名校验，未做任何更改"));
}

// Hostile hosts: a redirect elsewhere, an endless reply, a reply that drips, a cut reply. Each is
// refused within its bounds and the target stays byte for byte.
TEST_F(SignedUpdaterTest, HostileRepliesAreRefusedWithinBounds)
{
    const QString target = path(QStringLiteral("qorpos"));
    write(QStringLiteral("qorpos"), "old program");
    const QByteArray good = "signed program";
    http.replies[QStringLiteral("/static/good")] = {200, good};
    http.replies[QStringLiteral("/static/good.sig")] = {200, sign(good)};
    const QString key = QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(pk), sizeof pk).toHex());

    // A redirect to another host (localhost is not 127.0.0.1) is not followed; to the same host it is.
    http.replies[QStringLiteral("/static/away")] = {302, "", -1, 0, false,
                                                    "Location: http://localhost:" + QByteArray::number(http.server.serverPort()) + "/static/good\r\n"};
    // The signature is right for the bytes behind the redirect, so the refusal can only come from
    // the redirect itself.
    http.replies[QStringLiteral("/static/away.sig")] = {200, sign(good)};
    EXPECT_FALSE(SignedDownload(http.url(QStringLiteral("/static/away")), target, key));
    http.replies[QStringLiteral("/static/here")] = {302, "", -1, 0, false, "Location: /static/good\r\n"};
    http.replies[QStringLiteral("/static/here.sig")] = {200, sign(good)};
    EXPECT_TRUE(SignedDownload(http.url(QStringLiteral("/static/here")), target, key));
    EXPECT_EQ(bytes(QStringLiteral("qorpos")), good);
    // The allowed redirect has replaced the target, so the old content is put back for the final
    // comparison, which covers the endless and the cut reply.
    write(QStringLiteral("qorpos"), "old program");

    // An endless reply stops at the listed size.
    http.replies[QStringLiteral("/static/endless")] = {200, "", -1, 0, true};
    http.replies[QStringLiteral("/static/endless.sig")] = {200, sign(good)};
    QElapsedTimer clock;
    clock.start();
    // The expected size of 1 MiB is the bound under test: the reply has no end of its own, so the
    // call returns in time only if it stops by count.
    EXPECT_FALSE(SignedDownload(http.url(QStringLiteral("/static/endless")), target, key, {}, {}, {}, TExpectedFile{1024 * 1024, {}, true}));
    EXPECT_LT(clock.elapsed(), 20000);

    // A JSON reply that drips a byte every 3 s ends at its deadline.
    http.replies[QStringLiteral("/drip")] = {200, QByteArray(100, 'x'), -1, 3000};
    THttpGetOptions o;
    o.timeoutMs = 1500;
    clock.restart();
    // At 3 s a byte the 100 bytes would take about five minutes. The result must be empty, not the
    // part that had arrived.
    EXPECT_TRUE(THttpClient::GetHTML(http.url(QStringLiteral("/drip")), o).isEmpty());
    EXPECT_LT(clock.elapsed(), 5000);
    // A reply longer than the cap is refused.
    http.replies[QStringLiteral("/big")] = {200, QByteArray(2 * 1024 * 1024, '{')};
    EXPECT_TRUE(THttpClient::GetHTML(http.url(QStringLiteral("/big"))).isEmpty());

    // A cut transfer.
    http.replies[QStringLiteral("/static/cut")] = {200, good, 5};
    http.replies[QStringLiteral("/static/cut.sig")] = {200, sign(good)};
    // The signature covers all 14 bytes of the good file, so the part that arrives before the cut
    // cannot match it.
    EXPECT_FALSE(SignedDownload(http.url(QStringLiteral("/static/cut")), target, key));
    EXPECT_EQ(bytes(QStringLiteral("qorpos")), QByteArray("old program"));
}

// The most this process has held at once (VmHWM), in MiB.
double peakMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

// A file listed at 200 MB from a host that sends without end, as fast as the line carries: the
// download stops at the listed size, the target stays as it was, and the updater's memory does
// not follow the file (the reply is held in a bounded buffer and written to disk as it arrives).
TEST_F(SignedUpdaterTest, AnEndlessFileKeepsTheMemoryBounded)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's own memory hides the figure";
#endif
    const QString target = path(QStringLiteral("qorpos"));
    write(QStringLiteral("qorpos"), "old program");
    // The host: its own thread and socket, so nothing of this process's event loop slows it.
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr *>(&a), &len), 0);
    const QByteArray signature = sign("a program");
    std::atomic<bool> stop{false};
    std::thread host([&] {
        while (!stop) {
            pollfd p{listener, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0)
                continue;
            const int c = ::accept(listener, nullptr, nullptr);
            char request[4096];
            const ssize_t n = ::recv(c, request, sizeof request, 0);
            const bool sig = n > 0 && QByteArray(request, static_cast<int>(n)).contains(".sig ");
            const QByteArray head = sig ? "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(signature.size()) + "\r\nConnection: close\r\n\r\n"
                                        : QByteArray("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n");
            ::send(c, head.constData(), static_cast<size_t>(head.size()), MSG_NOSIGNAL);
            if (sig) {
                ::send(c, signature.constData(), static_cast<size_t>(signature.size()), MSG_NOSIGNAL);
            } else {
                const QByteArray block(1 << 20, 'x');
                while (!stop && ::send(c, block.constData(), static_cast<size_t>(block.size()), MSG_NOSIGNAL) > 0) {
                }
            }
            ::close(c);
        }
    });
    const double before = peakMiB();
    const qint64 listed = 200LL * 1024 * 1024;
    qint64 received = 0;
    const bool written = SignedDownload(QStringLiteral("http://127.0.0.1:%1/static/endless").arg(ntohs(a.sin_port)), target,
                                        QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(pk), sizeof pk).toHex()), {},
                                        [&received](qint64 bytes, qint64) { received = bytes; }, {}, TExpectedFile{listed, {}, true});
    const double grew = peakMiB() - before;
    stop = true;
    host.join();
    ::close(listener);
    EXPECT_FALSE(written);
    EXPECT_GE(received, listed); // the whole listed size came, and no more was taken
    EXPECT_EQ(bytes(QStringLiteral("qorpos")), QByteArray("old program"));
    EXPECT_LT(grew, 64.0) << "the download's peak grew by " << grew << " MiB";
    for (const QString &f : QDir(FDir.path()).entryList(QDir::Files | QDir::Hidden))
        EXPECT_FALSE(f.startsWith(QLatin1Char('.'))) << f.toStdString(); // no part left behind
}

TEST_F(UpdaterTest, NoListSaysSo)
{
    write(QStringLiteral("config.ini"), "[Online]\napihost=http://127.0.0.1:1\n");
    TUpdaterWindow form(softpath);
    clearPromptLog();
    setPromptAnswerer([](const TPromptCall &) { return true; });
    form.getinfo();
    setPromptAnswerer({});
    ASSERT_EQ(promptLog().size(), 1);
    EXPECT_EQ(promptLog().first().text, QStringLiteral("可能是网络错误,请检查网络"));
    EXPECT_EQ(form.tblFiles->rowCount(), 0);
    EXPECT_EQ(form.st_allsize->text(), QStringLiteral("文件共：00.00MB"));
}

} // namespace
