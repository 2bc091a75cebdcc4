/*
 * Reads, makes and compares the console's command token. Reading opens the path once, runs the
 * type, permission and length checks on that one descriptor, and only then keeps the first line.
 */
#include "CommandToken.h"

#include <QFile>
#include <QRandomGenerator>

#include <array>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tqc {

std::optional<QByteArray> readCommandToken(const QString& path, QString& reason) {
    // Opened without blocking (a FIFO would wait for a writer) and checked on the descriptor
    // that is read, so the file cannot be swapped between the check and the read.
    const int descriptor =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (descriptor < 0) {
        reason = QStringLiteral("cannot read the token file %1: %2")
                     .arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return std::nullopt;
    }
    QFile file;
    file.open(descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle);
    struct stat status {};
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        reason = QStringLiteral("the token file %1 is not a regular file").arg(path);
        return std::nullopt;
    }
    // Only the bits for other users are refused, so group access passes: mode 0640 is accepted,
    // while 0644 is refused and shown as 0644 (octal, four digits).
    if ((status.st_mode & (S_IROTH | S_IWOTH)) != 0) {
        reason = QStringLiteral("the token file %1 can be read or written by every user of this "
                                "computer (mode %2); make it private: chmod o-rw %1")
                     .arg(path)
                     .arg(status.st_mode & 07777, 4, 8, QLatin1Char('0'));
        return std::nullopt;
    }
    // trimmed drops the line break and surrounding blanks before the length check, so a
    // 15-character token followed by a newline still fails.
    const QByteArray token = file.readLine(4096).trimmed();
    if (token.size() < MinimumTokenLength) {
        reason = QStringLiteral("the token file %1 holds fewer than %2 characters")
                     .arg(path)
                     .arg(MinimumTokenLength);
        return std::nullopt;
    }
    return token;
}

QByteArray generateCommandToken() {
    // Six 4-byte words give 24 bytes, which Base64 encodes to exactly 32 characters with no
    // padding.
    std::array<quint32, 6> words{};
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    return QByteArray(reinterpret_cast<const char*>(words.data()), sizeof(words))
        .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

bool tokensMatch(QByteArrayView given, QByteArrayView expected) {
    // A length mismatch is recorded at the start, yet the loop still runs over all of `expected`,
    // reading NUL past the end of a shorter `given`: "abc" against "abcd" starts at 1 and returns
    // false.
    unsigned difference = given.size() == expected.size() ? 0U : 1U;
    for (qsizetype i = 0; i < expected.size(); ++i) {
        const char other = i < given.size() ? given[i] : '\0';
        difference |= static_cast<unsigned char>(expected[i] ^ other);
    }
    // An empty `expected` never matches, not even an empty `given`.
    return difference == 0 && !expected.isEmpty();
}

} // namespace tqc
