#pragma once

// A SQLite VFS for the tests that passes everything to the real one, except that the n-th write,
// sync or truncate from now on fails (an I/O error or a full disk), once.
namespace faultvfs {

void install();                  // registers it as the default VFS (once)
void failNth(int n, bool full);  // 0: no failure; full: SQLITE_FULL instead of SQLITE_IOERR
int operationsSeen();            // writes, syncs and truncates since the last failNth
bool failed();                   // the planned failure happened

} // namespace faultvfs
