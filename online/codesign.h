#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

// Code signatures of downloaded program files: an Ed25519 detached signature (the file
// <name>.sig beside it on the host) by the publisher's key, a setting written in hex or base64.
bool VerifySignature(const QByteArray &data, const QByteArray &signature, const QString &publisherKey);

// Fetches url and url + ".sig"; writes the file only when the signature holds, through a
// temporary file in the target's folder renamed over it, so a failure leaves the target as it was.
bool SignedDownload(const QString &url, const QString &target, const QString &publisherKey,
                    const std::function<void(qint64)> &begin = {}, const std::function<void(qint64, qint64)> &work = {},
                    const std::function<void()> &end = {});
// Fetches url into target without a signature (files that are not programs); same replace rule.
bool PlainDownload(const QString &url, const QString &target, const std::function<void(qint64)> &begin = {},
                   const std::function<void(qint64, qint64)> &work = {}, const std::function<void()> &end = {});

// For the updater's list: program files (executables and libraries) need the signature; other
// files are written as they come. Same replace rule as above.
bool IsProgramFile(const QByteArray &data);
bool CheckedDownload(const QString &url, const QString &target, const QString &publisherKey,
                     const std::function<void(qint64)> &begin = {}, const std::function<void(qint64, qint64)> &work = {},
                     qint64 *received = nullptr);
