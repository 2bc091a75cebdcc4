#pragma once

#include "ManualClock.h"
#include "SourceFixture.h"
#include "fileload/DataFileLoader.h"
#include "log/DiagnosticLogs.h"
#include "log/EventBox.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace tqc {

inline const QByteArray GoodSnus = "M1,P1,,01/05/2024 10:00,1,0.71,20\r\nsecond line ignored\r\n";

// An active and an archive folder with a loader on a SNUS source; the loader's clock stands an
// hour ahead of the real one, and files are written as last changed `age` seconds before it.
struct LoaderRig {
    explicit LoaderRig(const QString& layout = "SNUS")
        : source(layout)
        , loader(source.db(), events, logs, clock) {
        logs.setEnabled(true);
        QDir(root.path()).mkpath("active");
        QDir(root.path()).mkpath("archive");
        settings.LayoutCode = layout;
        settings.stationFile = root.filePath("TravenorQC.ini");
        settings.FileExtension = "csv";
        settings.ActiveFolder = root.filePath("active");
        settings.ArchiveFolder = root.filePath("archive");
        settings.PostLoadOption = 1;
        settings.StableSeconds = 5;
    }

    bool write(const QString& folder, const QString& name, const QByteArray& bytes, int age = 60,
               QIODevice::OpenMode mode = QIODevice::WriteOnly) {
        QDir(root.path()).mkpath(folder);
        QFile file(QDir(root.filePath(folder)).filePath(name));
        return file.open(mode) && file.write(bytes) == bytes.size() && file.flush() &&
               file.setFileTime(clock.now().addSecs(-age), QFileDevice::FileModificationTime);
    }
    // Adds to a file as a writer at work does: last changed now.
    bool append(const QString& folder, const QString& name, const QByteArray& bytes) {
        return write(folder, name, bytes, 0, QIODevice::Append);
    }
    QString path(const QString& folder, const QString& name) const {
        return QDir(root.filePath(folder)).filePath(name);
    }
    QStringList files(const QString& folder) const {
        return QDir(root.filePath(folder)).entryList(QDir::Files, QDir::Name);
    }
    QStringList lines() const { return events.text().split("\r\n", Qt::SkipEmptyParts); }

    QTemporaryDir root;
    SourceFixture source;
    EventBox events;
    DiagnosticLogs logs;
    ManualClock clock{QDateTime::currentDateTime().addSecs(3600)};
    DataFileLoader loader;
    FileLoadSettings settings;
};

} // namespace tqc
