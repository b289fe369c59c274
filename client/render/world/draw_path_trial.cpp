/*
 * Gathers CPU timings for both draw paths and, once each has twelve, stores their medians and ends
 * the trial.
 */
#include "client/render/world/draw_path_trial.h"

#include <algorithm>

namespace drovik {

namespace {

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    // With 12 samples this averages sorted entries 5 and 6; v must not be empty.
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

}  // namespace

bool DrawPathTrial::record(bool multi, double milliseconds) {
    if (!running_) return false;
    (multi ? multi_ : single_).push_back(milliseconds);
    if (int(multi_.size()) < kSamplesEach || int(single_.size()) < kSamplesEach) return false;
    multiMedian_ = median(multi_);
    singleMedian_ = median(single_);
    running_ = false;
    return true;
}

}  // namespace drovik
