#pragma once

#include "settings/Settings.h"

#include <QStringList>

namespace tqc {

// Replaces every secret in text with "****". A short secret is masked only where it stands as a
// word of its own, since masking every "a" inside other words would garble the text and the
// pattern of stars would spell the secret out anyway.
QString maskSecrets(QString text, const QStringList& secrets);

// The values of the settings marked secret (passwords and codes), empty ones left out.
QStringList secretValuesOf(const Settings& settings);

} // namespace tqc
