#pragma once

#include "common/paths.h"
#include "data/schema.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <vector>

// Milliseconds one call takes, and the median of several.
template <typename F>
double ms(F &&f)
{
    QElapsedTimer t;
    t.start();
    f();
    return t.nsecsElapsed() / 1e6;
}

inline double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// A fresh program folder with the program's schema, the program's own while the object lives.
struct TBenchFolder {
    QTemporaryDir dir;
    TBenchFolder()
    {
        setProgramFolder(dir.path());
        AutoCreateTable(sqlitename);
    }
};
