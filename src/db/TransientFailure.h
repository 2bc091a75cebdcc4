#pragma once

#include "db/Database.h"

namespace tqc {

// Whether a failure may well pass by itself: the engine gave up waiting for a lock, ended a
// statement at its time-out, chose it as a deadlock victim, or lost its connection; or the
// target's own file cannot be written (read-only, full, gone) until someone mends it. Such a
// failure says nothing about the data that was being written, so the work is tried again at
// the next cycle rather than held back as a sample that cannot be stored.
bool isTransientFailure(const DbError& error);

// Whether the server ended the transaction as a deadlock's victim (SQL Server 1205, PostgreSQL
// 40P01): everything it did is rolled back and the same work may be tried again at once.
bool isDeadlockVictim(const DbError& error);

} // namespace tqc
