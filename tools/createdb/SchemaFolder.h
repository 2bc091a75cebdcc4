#pragma once

#include <QString>

namespace tqc {

// The folder of the schema files for a tool that names none: the installed one beside the tool
// (<prefix>/share/travenor-qc/schema) when the tool runs installed, else the source tree's
// schema/ it was built from. Needs the application object.
QString defaultSchemaFolder();

} // namespace tqc
