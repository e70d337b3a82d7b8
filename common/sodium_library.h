#pragma once

#include <cstddef>

// libsodium (Argon2id password hashes of the staff accounts, Ed25519 signatures of downloads) is
// opened the first time one of them is needed: a restaurant without accounts that never updates
// over the network does not load it at start. The calls the program makes, through one table.
struct TSodium {
    int (*init)();
    void (*randombytesBuf)(void *buf, size_t size);
    int (*pwhashStr)(char *out, const char *passwd, unsigned long long passwdlen, unsigned long long opslimit, size_t memlimit);
    int (*pwhashStrVerify)(const char *str, const char *passwd, unsigned long long passwdlen);
    int (*signVerifyDetached)(const unsigned char *sig, const unsigned char *m, unsigned long long mlen, const unsigned char *pk);
};

// The library, opened and initialised once; none when it cannot be (then nothing is hashed, no
// password is right and no signature is valid).
const TSodium *sodium();
