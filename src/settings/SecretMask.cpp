/*
 * Masks secret setting values in text, and gathers those values from a settings object through the
 * key table.
 */
#include "settings/SecretMask.h"

#include "settings/SettingKeys.h"

#include <QRegularExpression>

namespace tqc {

QString maskSecrets(QString text, const QStringList& secrets) {
    constexpr qsizetype MaskedInsideWordsFrom = 4;
    const QString mask = QStringLiteral("****");
    for (const QString& secret : secrets) {
        // A secret of four or more characters is replaced wherever it occurs. A shorter one is
        // replaced only where no letter, digit or underscore touches it, so the secret "12" is
        // masked in "code 12" but not in "2012".
        if (secret.size() >= MaskedInsideWordsFrom) {
            text.replace(secret, mask);
        } else if (!secret.isEmpty()) {
            const QRegularExpression standingAlone(
                QStringLiteral("(?<![\\p{L}\\p{N}_])%1(?![\\p{L}\\p{N}_])")
                    .arg(QRegularExpression::escape(secret)));
            text.replace(standingAlone, mask);
        }
    }
    return text;
}

QStringList secretValuesOf(const Settings& settings) {
    QStringList values;
    for (const SettingKey& key : settingKeys())
        if (key.secret)
            if (const QString value = key.storedText(settings); !value.isEmpty())
                values << value;
    return values;
}

} // namespace tqc
