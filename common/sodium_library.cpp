/*
 * Opens libsodium at run time, on the first call of sodium(), and fills a table of function
 * pointers from it. The outcome, table or null, stays in a static, so a failure is not tried
 * again. The handle stays open after success because the table points into the library.
 */
#include "common/sodium_library.h"

#include <sodium.h>

#include <QDebug>

#include <dlfcn.h>

#include <type_traits>

const TSodium *sodium()
{
    static const TSodium *lib = []() -> const TSodium * {
        void *handle = dlopen("libsodium.so.23", RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            qDebug() << "libsodium.so.23 cannot be opened:" << dlerror();
            return nullptr;
        }
        static TSodium l;
        bool all = true;
        auto load = [&](auto &function, const char *name) {
            function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(handle, name));
            all = all && function;
        };
        load(l.init, "sodium_init");
        load(l.randombytesBuf, "randombytes_buf");
        load(l.pwhashStr, "crypto_pwhash_str");
        load(l.pwhashStrVerify, "crypto_pwhash_str_verify");
        load(l.signVerifyDetached, "crypto_sign_verify_detached");
        // Testing all first avoids calling a missing sodium_init; its result 1 means already
        // initialised, so only negatives fail.
        if (!all || l.init() < 0) {
            qDebug() << "libsodium.so.23 cannot be used";
            return nullptr;
        }
        return &l;
    }();
    return lib;
}
