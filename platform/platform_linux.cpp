/*
 * Answers the program's questions to a Linux system: where it may live, which version a file
 * carries, which machine this is, how to start and end programs. Most functions stand alone and
 * report failure as an empty string, false or null. Three pieces keep state for the life of the
 * process: the candidate override, which relocationCandidates() and through it dataFolderFor()
 * obey, the umask, and the socket pair that carries a signal from its handler to the event loop.
 */
#include "platform/platform.h"
#include "platform/net_link.h"

#include <sys/stat.h>
#include <unistd.h>
#include <sys/socket.h>
#include <QSocketNotifier>

#include <QDesktopServices>
#include <QGuiApplication>
#include <qguiapplication_platform.h>
#include <QDir>
#include <QDebug>
#include <QLibrary>
#include <QDirIterator>
#include <QUrl>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QStorageInfo>

#include <algorithm>
#include <cctype>

#include <clocale>
#include <dlfcn.h>
#include <signal.h>

namespace platform {

namespace {
// An empty function means no override. The reference lets the setter replace what
// relocationCandidates() reads.
std::function<QStringList()> &candidateOverride()
{
    static std::function<QStringList()> f;
    return f;
}

QString inFolder(const QString &root)
{
    QString r = QDir::cleanPath(root);
    // cleanPath drops a trailing slash except for the root itself: "/mnt/usb/" gives
    // "/mnt/usb/brelvaware/", and "/" gives "/brelvaware/" without a doubled slash.
    if (!r.endsWith(QLatin1Char('/')))
        r += QLatin1Char('/');
    return r + QStringLiteral("brelvaware/");
}

// Mounted drives of the kinds a user can keep programs on: removable media, other fixed disks
// and network shares, each at its mount point under /media, /run/media or /mnt.
QStringList mountedDrives()
{
    QStringList roots;
    for (const QStorageInfo &s : QStorageInfo::mountedVolumes()) {
        const QString root = s.rootPath();
        if (!s.isValid() || !s.isReady() || s.isReadOnly())
            continue;
        if (root.startsWith(QStringLiteral("/media/")) || root.startsWith(QStringLiteral("/run/media/"))
            || root.startsWith(QStringLiteral("/mnt/")))
            roots << root;
    }
    // Sorted, so the order of the candidates does not depend on the order of mounting.
    std::sort(roots.begin(), roots.end());
    return roots;
}
} // namespace

QString executableName(const QString &base)
{
    return base;
}

QStringList relocationCandidates()
{
    // An override replaces the whole list. It must return at least one folder, because
    // dataFolderFor() takes the first without looking.
    if (candidateOverride())
        return candidateOverride()();
    QStringList out;
    // The per-user program data folder stands first, the home folder second, then the drives.
    out << inFolder(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
    out << inFolder(QDir::homePath());
    for (const QString &root : mountedDrives())
        out << inFolder(root);
    return out;
}

void setRelocationCandidatesForTest(std::function<QStringList()> provider)
{
    candidateOverride() = std::move(provider);
}

bool startDetached(const QString &program, const QString &workingFolder)
{
    if (!QFile::exists(program))
        return false;
    // True says that the program was started, not that it went on running.
    return QProcess::startDetached(program, {}, workingFolder);
}

QString GetVersion(const QString &fileName)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    const QByteArray data = f.readAll();
    const QByteArray marker(QORPOS_VERSION_MARKER);
    // The marker text also stands bare in the code that reads it: take the one with a version.
    for (qsizetype at = data.indexOf(marker); at >= 0; at = data.indexOf(marker, at + 1)) {
        QByteArray v;
        for (qsizetype i = at + marker.size(); i < data.size() && (std::isdigit(static_cast<unsigned char>(data[i])) || data[i] == '.'); ++i)
            v += data[i];
        if (v.count('.') == 3)
            return QString::fromLatin1(v);
    }
    return QString();
}

bool isInstalledLayout(const QString &programFolder)
{
    const QDir bin(programFolder);
    // Both signs are needed: /usr/bin counts when /usr/share/applications/qorpos.desktop exists,
    // while a folder that merely happens to be called bin does not.
    return bin.dirName() == QStringLiteral("bin") && QFile::exists(bin.absoluteFilePath(QStringLiteral("../share/applications/qorpos.desktop")));
}

QString dataFolderFor(const QString &programFolder)
{
    // An installed program keeps its data in the per-user data folder, any other beside itself.
    return isInstalledLayout(programFolder) ? relocationCandidates().first() : programFolder;
}

int EndProcess(const QString &fileName, const QString &folder)
{
    // Whole paths are compared, so a program of the same name in another folder is left running.
    const QString wanted = QDir::cleanPath(QDir(folder).absoluteFilePath(fileName));
    int ended = 0;
    const QDir proc(QStringLiteral("/proc"));
    for (const QString &pid : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool isPid = false;
        const int n = pid.toInt(&isPid);
        // /proc also holds entries such as "self" and "sys", which are no numbers. This process
        // itself is passed over, or it would end itself.
        if (!isPid || n == QCoreApplication::applicationPid())
            continue;
        // Only this user's own programs, even when run by root.
        struct stat owner {};
        if (::stat(QStringLiteral("/proc/%1").arg(pid).toLocal8Bit().constData(), &owner) != 0 || owner.st_uid != ::getuid())
            continue;
        // The running file, as the kernel knows it ("(deleted)" when it was replaced meanwhile).
        QString exe = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
        exe.remove(QStringLiteral(" (deleted)"));
        // Empty when the link cannot be read, for instance because the process has ended since the
        // listing.
        if (exe.isEmpty())
            continue;
        if (QDir::cleanPath(exe).compare(wanted, Qt::CaseInsensitive) != 0)
            continue;
        // SIGTERM only asks: the count is of signals delivered, and a counted program may still be
        // running when this returns.
        if (::kill(n, SIGTERM) == 0)
            ++ended;
    }
    return ended;
}

QString machineGuid()
{
    for (const char *path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
        QFile f(QString::fromUtf8(path));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QString id = QString::fromLatin1(f.readAll()).trimmed();
        // 32 characters are cut 8-4-4-4-12: "0123456789abcdef0123456789abcdef" becomes
        // "01234567-89AB-CDEF-0123-456789ABCDEF". Any other length sends the loop to the second
        // file.
        if (id.size() == 32)
            return QStringLiteral("%1-%2-%3-%4-%5").arg(id.mid(0, 8), id.mid(8, 4), id.mid(12, 4), id.mid(16, 4), id.mid(20)).toUpper();
    }
    return QString();
}

QString adapterAddress()
{
    const TNetLink *net = netLink();
    return net ? net->adapterAddress() : QString();
}

QString sysfsAddress()
{
    QDirIterator it(QStringLiteral("/sys/class/net"), QDir::Dirs | QDir::NoDotAndDotDot);
    QStringList names;
    while (it.hasNext())
        names << it.next();
    // A directory listing has no fixed order. Sorting makes the same adapter win at each call as
    // long as the interfaces stay the same.
    std::sort(names.begin(), names.end());
    for (const QString &dir : names) {
        QFile f(dir + QStringLiteral("/address"));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QString mac = QString::fromLatin1(f.readAll()).trimmed();
        // Six pairs and five colons make 17 characters. The loopback interface has the all-zero
        // address and is passed over.
        if (mac.size() == 17 && mac != QStringLiteral("00:00:00:00:00:00"))
            return mac.toUpper().replace(QLatin1Char(':'), QLatin1Char('-'));
    }
    return QString();
}

bool openUrl(const QString &url)
{
    // fromUserInput also accepts an address typed without its scheme.
    return !url.isEmpty() && QDesktopServices::openUrl(QUrl::fromUserInput(url));
}

TFontConfigurationAhead::TFontConfigurationAhead()
{
    // As the application will (the same categories from the same environment).
    std::setlocale(LC_ALL, "");
    // The toolkit's own font configuration library, when it uses one: already loaded with it.
    using TInit = int (*)();
    // The locale is set before the thread starts, since setlocale must not run beside code that
    // reads it. Without the symbol no thread is made, and wait() returns at once.
    if (const auto init = reinterpret_cast<TInit>(::dlsym(RTLD_DEFAULT, "FcInit")))
        FThread = std::thread([init] { init(); });
}

void TFontConfigurationAhead::wait()
{
    // After a join the thread is no longer joinable, so a second call does nothing.
    if (FThread.joinable())
        FThread.join();
}

QString executableFolder()
{
    // Asks the kernel, not Qt, so it works before an application object exists.
    const QString file = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    return file.isEmpty() ? QString() : QFileInfo(file).absolutePath();
}

QString desktopFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
}

QFunctionPointer moduleEntry(const QString &fileName, const char *entry)
{
    const QDir here(QCoreApplication::applicationDirPath());
    for (const QString &file : {here.filePath(fileName), here.filePath(QStringLiteral("../" QORPOS_MODULE_DIR "/") + fileName)}) {
        // Destroying a QLibrary does not unload what it loaded, so the returned pointer stays
        // valid after this object is gone.
        QLibrary module(file);
        if (!module.load())
            continue;
        if (const QFunctionPointer f = module.resolve(entry))
            return f;
    }
    qDebug() << fileName << "not found beside" << here.path();
    return nullptr;
}

// Holds for the whole process and the programs it starts: a file asked for with 0666 is made 0600,
// a folder with 0777 becomes 0700. Existing files keep their modes.
void restrictNewFilesToOwner()
{
    ::umask(077);
}

namespace {
// The notifier reads end 0 and the handler writes end 1. Both are -1 until onTerminationRequest()
// has made the pair.
int terminationPipe[2] = {-1, -1};

// All a signal handler may do: one byte into the pipe, read by the event loop.
void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(terminationPipe[1], &byte, 1);
}
} // namespace

void flushToDisplay()
{
    auto *x11 = qApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11)
        return; // another platform (offscreen, Wayland) draws at its own pace
    // The X connection's library is the display plugin's, loaded by it: looked up, never linked.
    using TFlush = int (*)(xcb_connection_t *);
    static const auto flush = reinterpret_cast<TFlush>(::dlsym(RTLD_DEFAULT, "xcb_flush"));
    if (flush)
        flush(x11->connection());
}

void onTerminationRequest(QObject *context, std::function<void()> then)
{
    // Only the first successful call counts; later ones return without registering their callback.
    if (terminationPipe[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, terminationPipe) != 0)
        return;
    auto *notifier = new QSocketNotifier(terminationPipe[0], QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, context, [then = std::move(then)] {
        char byte = 0;
        // One byte is taken for each activation. Left unread, it would make the notifier fire
        // again and again.
        [[maybe_unused]] const ssize_t n = ::read(terminationPipe[0], &byte, 1);
        then();
    });
    // The handlers come last, when the pair and its notifier are ready to take a byte.
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGHUP, SIGINT})
        ::sigaction(sig, &action, nullptr);
}

} // namespace platform
