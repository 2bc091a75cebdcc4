#pragma once

#include <QString>

namespace tqc {

// One sample on its way from the source to the target: what sample reading hands to the save.
struct BatchRecord {
    qint32 SourceID = 0; // whole-number sample key; 0 for text keys
    QString AltSourceID; // text sample key (braces removed); "" for whole-number keys
    QString dtBatchDate; // the sample's time stamp as 'yyyy-MM-dd HH:mm:ss'
    QString kcMachine;
    QString kcProduct;
    QString kcUDF1;
    QString kcUDF2;
};

// What became of a save. Only Saved and DeletedByValidation count the sample as handled; a
// Failed save committed nothing and the sample is offered again at the next scan.
// FailedForNow is a Failed save whose failure may pass by itself (a lock, a time-out, a lost
// link): it says nothing about the sample.
enum class SaveOutcome { Saved, Excluded, DeletedByValidation, Failed, FailedForNow };

} // namespace tqc
