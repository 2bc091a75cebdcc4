#include "CommandToken.h"

#include <QFile>
#include <QRandomGenerator>

#include <array>

namespace tqc {

std::optional<QByteArray> readCommandToken(const QString& path, QString& reason) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        reason = QStringLiteral("cannot read the token file %1: %2").arg(path, file.errorString());
        return std::nullopt;
    }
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
    std::array<quint32, 6> words{};
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    return QByteArray(reinterpret_cast<const char*>(words.data()), sizeof(words))
        .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

bool tokensMatch(QByteArrayView given, QByteArrayView expected) {
    unsigned difference = given.size() == expected.size() ? 0U : 1U;
    for (qsizetype i = 0; i < expected.size(); ++i) {
        const char other = i < given.size() ? given[i] : '\0';
        difference |= static_cast<unsigned char>(expected[i] ^ other);
    }
    return difference == 0 && !expected.isEmpty();
}

} // namespace tqc
