/*
 * Puts a wrapper in front of SQLite's default VFS so that a test can make one chosen disk
 * operation fail. Once install has registered it, files opened through the default VFS pass xOpen,
 * which places the real file behind a TFile. Writes, truncates and syncs ask fault first and reach
 * the real file only if it returns SQLITE_OK; the other calls are handed on. The counters are
 * shared by all open files, so n counts across a database and its journal together.
 */
#include "faultvfs.h"

#include <sqlite3.h>

#include <atomic>
#include <cstring>

namespace faultvfs {

namespace {
// Null until install has run, which is also how install knows that it has.
sqlite3_vfs *real = nullptr;
sqlite3_vfs vfs;
// Operations left up to and including the one that fails; 0 means none is planned. Atomic because
// connections may write from several threads.
std::atomic<int> countdown{0};
std::atomic<int> seen{0};
std::atomic<bool> hit{false};
// Not atomic, so failNth sets it before it arms countdown.
bool fullDisk = false;

// SQLite allocates this block and sees it as a sqlite3_file, so base has to stay the first member.
// inner points into the same block, just behind this struct, and is never freed on its own.
struct TFile {
    sqlite3_file base;
    sqlite3_file *inner;
};

sqlite3_file *inner(sqlite3_file *f)
{
    return reinterpret_cast<TFile *>(f)->inner;
}

// Counts the operation and decides whether it is the one to fail. After failNth(3) the calls find
// 3, 2 and 1; the one that finds 1 fails and leaves 0, so later calls pass.
int fault()
{
    ++seen;
    int left = countdown.load();
    while (left > 0) {
        // If another thread changed countdown in between, left gets the new value and the loop
        // tries again, so two threads cannot both take the last step.
        if (countdown.compare_exchange_weak(left, left - 1)) {
            if (left == 1) {
                hit = true;
                return fullDisk ? SQLITE_FULL : SQLITE_IOERR_WRITE;
            }
            break;
        }
    }
    return SQLITE_OK;
}

int xClose(sqlite3_file *f)
{
    const int rc = inner(f)->pMethods ? inner(f)->pMethods->xClose(inner(f)) : SQLITE_OK;
    return rc;
}
int xRead(sqlite3_file *f, void *b, int n, sqlite3_int64 o) { return inner(f)->pMethods->xRead(inner(f), b, n, o); }
int xWrite(sqlite3_file *f, const void *b, int n, sqlite3_int64 o)
{
    // Asked before the real write, so a failed one leaves the file as it was.
    if (const int rc = fault())
        return rc;
    return inner(f)->pMethods->xWrite(inner(f), b, n, o);
}
int xTruncate(sqlite3_file *f, sqlite3_int64 s)
{
    // fault knows only the write error, so it is turned into the code that belongs to a truncate;
    // a full disk keeps its own code.
    if (const int rc = fault())
        return rc == SQLITE_FULL ? SQLITE_FULL : SQLITE_IOERR_TRUNCATE;
    return inner(f)->pMethods->xTruncate(inner(f), s);
}
int xSync(sqlite3_file *f, int flags)
{
    if (const int rc = fault())
        return rc == SQLITE_FULL ? SQLITE_FULL : SQLITE_IOERR_FSYNC;
    return inner(f)->pMethods->xSync(inner(f), flags);
}
int xFileSize(sqlite3_file *f, sqlite3_int64 *s) { return inner(f)->pMethods->xFileSize(inner(f), s); }
int xLock(sqlite3_file *f, int l) { return inner(f)->pMethods->xLock(inner(f), l); }
int xUnlock(sqlite3_file *f, int l) { return inner(f)->pMethods->xUnlock(inner(f), l); }
int xCheckReservedLock(sqlite3_file *f, int *r) { return inner(f)->pMethods->xCheckReservedLock(inner(f), r); }
int xFileControl(sqlite3_file *f, int op, void *a) { return inner(f)->pMethods->xFileControl(inner(f), op, a); }
int xSectorSize(sqlite3_file *f) { return inner(f)->pMethods->xSectorSize(inner(f)); }
int xDeviceCharacteristics(sqlite3_file *f) { return inner(f)->pMethods->xDeviceCharacteristics(inner(f)); }
int xShmMap(sqlite3_file *f, int i, int sz, int e, void volatile **p) { return inner(f)->pMethods->xShmMap(inner(f), i, sz, e, p); }
int xShmLock(sqlite3_file *f, int o, int n, int fl) { return inner(f)->pMethods->xShmLock(inner(f), o, n, fl); }
void xShmBarrier(sqlite3_file *f) { inner(f)->pMethods->xShmBarrier(inner(f)); }
int xShmUnmap(sqlite3_file *f, int d) { return inner(f)->pMethods->xShmUnmap(inner(f), d); }
int xFetch(sqlite3_file *f, sqlite3_int64 o, int n, void **p) { return inner(f)->pMethods->xFetch(inner(f), o, n, p); }
int xUnfetch(sqlite3_file *f, sqlite3_int64 o, void *p) { return inner(f)->pMethods->xUnfetch(inner(f), o, p); }

// Version 3 announces the shared memory and fetch methods, which are handed on unchecked, so the
// real VFS has to provide them too.
const sqlite3_io_methods kMethods = {3,          xClose,     xRead,      xWrite,     xTruncate, xSync,
                                     xFileSize,  xLock,      xUnlock,    xCheckReservedLock,    xFileControl,
                                     xSectorSize, xDeviceCharacteristics, xShmMap, xShmLock,    xShmBarrier,
                                     xShmUnmap,  xFetch,     xUnfetch};

int xOpen(sqlite3_vfs *, sqlite3_filename name, sqlite3_file *f, int flags, int *outFlags)
{
    auto *file = reinterpret_cast<TFile *>(f);
    file->inner = reinterpret_cast<sqlite3_file *>(file + 1);
    // Cleared so that pMethods reads as null if the real open fails before setting it.
    std::memset(file->inner, 0, static_cast<size_t>(real->szOsFile));
    const int rc = real->xOpen(real, name, file->inner, flags, outFlags);
    // SQLite calls xClose only on a file with methods, even after a failed open, so this mirrors
    // what the real VFS left.
    file->base.pMethods = file->inner->pMethods ? &kMethods : nullptr;
    return rc;
}
int xDelete(sqlite3_vfs *, const char *n, int s) { return real->xDelete(real, n, s); }
int xAccess(sqlite3_vfs *, const char *n, int fl, int *r) { return real->xAccess(real, n, fl, r); }
int xFullPathname(sqlite3_vfs *, const char *n, int sz, char *out) { return real->xFullPathname(real, n, sz, out); }
void *xDlOpen(sqlite3_vfs *, const char *n) { return real->xDlOpen(real, n); }
void xDlError(sqlite3_vfs *, int n, char *m) { real->xDlError(real, n, m); }
void (*xDlSym(sqlite3_vfs *, void *h, const char *s))(void) { return real->xDlSym(real, h, s); }
void xDlClose(sqlite3_vfs *, void *h) { real->xDlClose(real, h); }
int xRandomness(sqlite3_vfs *, int n, char *o) { return real->xRandomness(real, n, o); }
int xSleep(sqlite3_vfs *, int us) { return real->xSleep(real, us); }
int xCurrentTime(sqlite3_vfs *, double *t) { return real->xCurrentTime(real, t); }
int xGetLastError(sqlite3_vfs *, int n, char *b) { return real->xGetLastError(real, n, b); }
int xCurrentTimeInt64(sqlite3_vfs *, sqlite3_int64 *t) { return real->xCurrentTimeInt64(real, t); }
} // namespace

void install()
{
    // A second run would find this VFS as the default and wrap it in itself, and its calls would
    // never end.
    if (real)
        return;
    real = sqlite3_vfs_find(nullptr);
    std::memset(&vfs, 0, sizeof vfs);
    vfs.iVersion = 2;
    // Room for both structs in the one block SQLite allocates per file.
    vfs.szOsFile = static_cast<int>(sizeof(TFile)) + real->szOsFile;
    vfs.mxPathname = real->mxPathname;
    vfs.zName = "qorpos-fault";
    vfs.xOpen = xOpen;
    vfs.xDelete = xDelete;
    vfs.xAccess = xAccess;
    vfs.xFullPathname = xFullPathname;
    vfs.xDlOpen = xDlOpen;
    vfs.xDlError = xDlError;
    vfs.xDlSym = xDlSym;
    vfs.xDlClose = xDlClose;
    vfs.xRandomness = xRandomness;
    vfs.xSleep = xSleep;
    vfs.xCurrentTime = xCurrentTime;
    vfs.xGetLastError = xGetLastError;
    vfs.xCurrentTimeInt64 = xCurrentTimeInt64;
    // The 1 makes it the default. SQLite keeps the pointer, which is why vfs is static.
    sqlite3_vfs_register(&vfs, 1);
}

void failNth(int n, bool full)
{
    fullDisk = full;
    seen = 0;
    hit = false;
    // Set last: from here on an operation can fail, and it must find the other values ready.
    countdown = n;
}

int operationsSeen()
{
    // Also counts while no failure is planned, and includes the failed operation, so a run after
    // failNth(0, false) shows how many values of n are worth trying.
    return seen;
}

bool failed()
{
    return hit;
}

} // namespace faultvfs
