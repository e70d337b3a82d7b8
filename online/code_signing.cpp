/*
 * Fetches a file and puts it in place only once it matches its listed size and hash, where given,
 * and a detached signature checked with libsodium. SignedDownload() gets the signature first,
 * writes the body to a temporary file beside the target, verifies that file, sets its permissions
 * and renames it over the target. A failure on the way returns false and leaves the target as it
 * was.
 */
#include "online/code_signing.h"

#include "online/http_client.h"
#include "platform/platform.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

#include "common/sodium_library.h"

#include <sodium.h>

#include <cstdio>

namespace {
// Takes a key as 64 hex digits or as Base64. fromHex() skips characters that are not hex, so a
// result of 32 bytes shows that all 64 counted; otherwise the text is read as Base64. Callers
// check the final length.
QByteArray decodeKey(const QString &text)
{
    const QByteArray t = text.trimmed().toLatin1();
    if (t.size() == 64) {
        const QByteArray hex = QByteArray::fromHex(t);
        if (hex.size() == 32)
            return hex;
    }
    return QByteArray::fromBase64(t);
}

bool verifyMapped(QFile &file, const QByteArray &signature, const QString &publisherKey, const TExpectedFile &expected)
{
    const qint64 size = file.size();
    if (expected.size >= 0 && size != expected.size)
        return false;
    // An empty file cannot be mapped, so its signature is checked over empty data, and only when
    // no hash is listed.
    if (size == 0)
        return expected.sha256.isEmpty() && VerifySignature(QByteArray(), signature, publisherKey);
    // The listed hash first, read a block at a time: a file that is not the listed one is refused
    // before anything of it is mapped.
    if (!expected.sha256.isEmpty()) {
        QCryptographicHash hash(QCryptographicHash::Sha256);
        if (!file.seek(0))
            return false;
        QByteArray block;
        while (!(block = file.read(1 << 20)).isEmpty())
            hash.addData(block);
        if (hash.result().toHex() != expected.sha256.trimmed().toLower())
            return false;
    }
    // The signature covers the whole file at once: mapped, so its pages are the file's own and
    // never copied onto the heap.
    uchar *data = file.map(0, size);
    if (!data)
        return false;
    const bool ok = VerifySignature(QByteArray::fromRawData(reinterpret_cast<const char *>(data), size), signature, publisherKey);
    file.unmap(data);
    return ok;
}

// A slow but living line still gets a big file through: 30 s, plus a second for every 32 KiB.
int deadlineFor(qint64 size)
{
    // A size of 32 MiB gives 30 + 1024 = 1054 s; an unknown or zero size gives 630 s. The cap of
    // one day, 86,400,000 ms, keeps the result within an int.
    const qint64 seconds = 30 + (size > 0 ? size / (32 * 1024) : 600);
    return static_cast<int>(std::min<qint64>(seconds, 24 * 3600) * 1000);
}
} // namespace

bool VerifySignature(const QByteArray &data, const QByteArray &signature, const QString &publisherKey)
{
    const TSodium *lib = sodium();
    if (!lib)
        return false;
    const QByteArray key = decodeKey(publisherKey);
    // libsodium is given no length for the key or the signature and reads fixed sizes, so other
    // lengths must be stopped here.
    if (key.size() != crypto_sign_PUBLICKEYBYTES || signature.size() != crypto_sign_BYTES)
        return false;
    return lib->signVerifyDetached(reinterpret_cast<const unsigned char *>(signature.constData()),
                                       reinterpret_cast<const unsigned char *>(data.constData()), static_cast<unsigned long long>(data.size()),
                                       reinterpret_cast<const unsigned char *>(key.constData()))
        == 0;
}

bool IsProtectedFile(const QString &target)
{
    // The ".db-" part covers the files SQLite keeps beside a database, such as qorpos.db-wal.
    const QString name = QFileInfo(target).fileName().toLower();
    return name.endsWith(QStringLiteral(".db")) || name.endsWith(QStringLiteral(".ini")) || name.contains(QStringLiteral(".db-"));
}

bool IsProgramName(const QString &target)
{
    const QString name = QFileInfo(target).fileName();
    return name == platform::executableName(QStringLiteral("qorpos")) || name == platform::executableName(QStringLiteral("update"));
}

bool SignedDownload(const QString &url, const QString &target, const QString &publisherKey, const std::function<void(qint64)> &begin,
                    const std::function<void(qint64, qint64)> &work, const std::function<void()> &end, const TExpectedFile &expected)
{
    if (IsProtectedFile(target) || decodeKey(publisherKey).size() != crypto_sign_PUBLICKEYBYTES)
        return false;
    QByteArray signature;
    if (!THttpClient::Download(url + QStringLiteral(".sig"), signature, {}, 10000, 1024))
        return false;
    const QFileInfo info(target);
    // Made in the target's own folder so that the rename stays on one file system. While
    // auto-removal is on, an early return deletes it.
    QTemporaryFile temp(info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".XXXXXX"));
    if (!temp.open())
        return false;
    const qint64 cap = expected.size >= 0 ? expected.size : kMaxDownloadBytes;
    // The flush matters because verification reads and maps the file itself, not the write buffer.
    if (!THttpClient::DownloadTo(url, temp, {begin, work, end}, deadlineFor(expected.size), cap) || !temp.flush())
        return false;
    if (!verifyMapped(temp, signature, publisherKey, expected))
        return false;
    // A replaced file keeps its permissions except the execute bits, which are set only for a
    // program; a new one starts readable by all and writable by its owner.
    QFile::Permissions keep = info.exists() ? info.permissions() & ~(QFile::ExeOwner | QFile::ExeUser | QFile::ExeGroup | QFile::ExeOther)
                                            : (QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    keep |= QFile::ReadOwner | QFile::WriteOwner;
    if (expected.program)
        keep |= QFile::ExeOwner | QFile::ExeUser | QFile::ExeGroup | QFile::ExeOther;
    temp.setPermissions(keep);
    temp.close();
    // The rename replaces the target in one step; until then it is as it was.
    if (std::rename(QFile::encodeName(temp.fileName()).constData(), QFile::encodeName(target).constData()) != 0)
        return false;
    // After the rename the temporary name is gone, so there is nothing left to remove.
    temp.setAutoRemove(false);
    return true;
}
