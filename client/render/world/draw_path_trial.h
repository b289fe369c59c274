#pragma once
// The start-up trial of the world pass's two draw paths. Some drivers do the work of an indirect
// multi-draw on the calling thread, command by command, and then it costs more than one draw per
// section; others do it in one go. So while the first frames of a world with enough sections in
// view are drawn, the pass takes the two paths by turns and times the main thread's CPU from its
// section step to its end; once each path has its samples, the one with the lower median stays.
#include <vector>

namespace drovik {

class DrawPathTrial {
public:
    static constexpr int kSamplesEach = 12;
    static constexpr int kMinSections = 64;

    // Starts a trial (multi-draw must be there to try); a trial not started never runs.
    void start() {
        running_ = true;
        multi_.clear();
        single_.clear();
    }
    void stop() { running_ = false; }
    // Whether this frame takes part: a trial is running and the view holds enough sections for
    // the draws to show their cost.
    bool takesPart(int visibleSections) const { return running_ && visibleSections >= minSections; }
    // The path of the frame that takes part: the one with fewer samples, multi-draw first.
    bool nextIsMulti() const { return multi_.size() <= single_.size(); }
    // Records a frame's CPU milliseconds on its path; true when this sample decided the trial.
    bool record(bool multi, double milliseconds);
    bool running() const { return running_; }
    // After the decision: multi-draw won (its median at most the other's), and the two medians.
    bool multiWon() const { return multiMedian_ <= singleMedian_; }
    double multiMedian() const { return multiMedian_; }
    double singleMedian() const { return singleMedian_; }

    int minSections = kMinSections;

private:
    bool running_ = false;
    std::vector<double> multi_, single_;
    double multiMedian_ = 0, singleMedian_ = 0;
};

}  // namespace drovik
