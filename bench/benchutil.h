#pragma once

#include <QElapsedTimer>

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
