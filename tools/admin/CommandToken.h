#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

namespace tqc {

// The token every command sent from the console must carry.

constexpr qsizetype MinimumTokenLength = 16;

// The token in file `path` (its first line, trimmed); nothing, with `reason` set, when the file
// cannot be read, is not a regular file, can be read or written by other users than its owner
// and group, or holds a token shorter than MinimumTokenLength.
std::optional<QByteArray> readCommandToken(const QString& path, QString& reason);

// A fresh token of 32 URL-safe characters from the system's random source.
QByteArray generateCommandToken();

// Whether `given` equals `expected`, taking the same time whatever `given` holds, so that the
// time of an answer tells nothing about how much of a guess was right.
bool tokensMatch(QByteArrayView given, QByteArrayView expected);

} // namespace tqc
