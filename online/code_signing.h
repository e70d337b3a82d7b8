#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

// Code signatures of downloaded files: an Ed25519 detached signature (the file <name>.sig beside
// it on the host) by the publisher's key, a setting written in hex or base64. Nothing downloaded
// is written without one.
bool VerifySignature(const QByteArray &data, const QByteArray &signature, const QString &publisherKey);

// What the update list says of a file, checked before it replaces its target.
struct TExpectedFile {
    qint64 size = -1;   // -1: not known
    QByteArray sha256;  // hex; empty: not known
    bool program = false; // gets the run bit (only the two programs do)
};

// The largest file accepted when the list gives no size.
inline constexpr qint64 kMaxDownloadBytes = 512LL * 1024 * 1024;

// Fetches url (streamed into a temporary file in the target's folder, never held whole in memory)
// and url + ".sig"; the temporary file replaces target only when the signature holds and the size
// and hash are as expected, so any failure leaves the target as it was.
bool SignedDownload(const QString &url, const QString &target, const QString &publisherKey,
                    const std::function<void(qint64)> &begin = {}, const std::function<void(qint64, qint64)> &work = {},
                    const std::function<void()> &end = {}, const TExpectedFile &expected = TExpectedFile{-1, {}, true});

// The files an update may never write, whatever the list says: the settings and the database.
bool IsProtectedFile(const QString &target);
// The two programs, by file name: the only files that get the run bit.
bool IsProgramName(const QString &target);
