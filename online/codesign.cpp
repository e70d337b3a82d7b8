#include "codesign.h"

#include "httpclient.h"

#include <QFileInfo>
#include <QSaveFile>

#include <sodium.h>

namespace {
QByteArray decodeKey(const QString &text)
{
    const QByteArray t = text.trimmed().toLatin1();
    if (t.size() == 64) {
        // fromHex skips characters that are not hex digits, so 64 characters can give fewer than
        // 32 bytes; such text is then tried as base64. A 32-byte key in base64 has 44 characters,
        // so the two forms do not collide.
        const QByteArray hex = QByteArray::fromHex(t);
        if (hex.size() == 32)
            return hex;
    }
    return QByteArray::fromBase64(t);
}

bool writeReplacing(const QString &target, const QByteArray &data, bool program)
{
    QSaveFile f(target); // a temporary file in the same folder, renamed over the target on commit
    if (!f.open(QIODevice::WriteOnly))
        return false;
    if (f.write(data) != data.size()) {
        f.cancelWriting();
        return false;
    }
    QFile::Permissions keep = QFileInfo::exists(target) ? QFileInfo(target).permissions()
                                                        : (QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    if (program) // a program file must run
        keep |= QFile::ExeOwner | QFile::ExeUser | QFile::ExeGroup | QFile::ExeOther;
    if (!f.commit())
        return false;
    QFile::setPermissions(target, keep);
    return true;
}
} // namespace

bool VerifySignature(const QByteArray &data, const QByteArray &signature, const QString &publisherKey)
{
    if (sodium_init() < 0)
        return false;
    const QByteArray key = decodeKey(publisherKey);
    if (key.size() != crypto_sign_PUBLICKEYBYTES || signature.size() != crypto_sign_BYTES)
        return false;
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char *>(signature.constData()),
                                       reinterpret_cast<const unsigned char *>(data.constData()), static_cast<unsigned long long>(data.size()),
                                       reinterpret_cast<const unsigned char *>(key.constData()))
        == 0;
}

bool SignedDownload(const QString &url, const QString &target, const QString &publisherKey, const std::function<void(qint64)> &begin,
                    const std::function<void(qint64, qint64)> &work, const std::function<void()> &end)
{
    QByteArray data;
    if (!THttpClient::Download(url, data, {begin, work, end}))
        return false;
    QByteArray signature;
    if (!THttpClient::Download(url + QStringLiteral(".sig"), signature))
        return false;
    if (!VerifySignature(data, signature, publisherKey))
        return false;
    return writeReplacing(target, data, true);
}

bool PlainDownload(const QString &url, const QString &target, const std::function<void(qint64)> &begin,
                   const std::function<void(qint64, qint64)> &work, const std::function<void()> &end)
{
    QByteArray data;
    if (!THttpClient::Download(url, data, {begin, work, end}))
        return false;
    return writeReplacing(target, data, false);
}

bool IsProgramFile(const QByteArray &data)
{
    return data.startsWith("\x7f" "ELF") || data.startsWith("#!") || data.startsWith("MZ");
}

bool CheckedDownload(const QString &url, const QString &target, const QString &publisherKey, const std::function<void(qint64)> &begin,
                     const std::function<void(qint64, qint64)> &work, qint64 *received)
{
    QByteArray data;
    qint64 got = 0;
    const bool ok = THttpClient::Download(url, data, {begin, [&](qint64 r, qint64 t) {
                                                          got = r;
                                                          if (work)
                                                              work(r, t);
                                                      },
                                                      {}},
                                          10000);
    if (received)
        *received = ok ? got : 0;
    if (!ok)
        return false;
    if (IsProgramFile(data)) {
        QByteArray signature;
        if (!THttpClient::Download(url + QStringLiteral(".sig"), signature) || !VerifySignature(data, signature, publisherKey)) {
            if (received)
                *received = 0;
            return false;
        }
    }
    if (!writeReplacing(target, data, IsProgramFile(data))) {
        if (received)
            *received = 0;
        return false;
    }
    return true;
}
