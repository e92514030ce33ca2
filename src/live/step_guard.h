#pragma once
// The busy flag of a live window's step: set while the step runs and cleared when it ends,
// however it ends (a return, an exception), so that no later tick finds it stuck.
namespace live {

class StepGuard {
public:
    explicit StepGuard(bool& busy) : busy_(busy) { busy_ = true; }
    ~StepGuard() { busy_ = false; }
    StepGuard(const StepGuard&) = delete;
    StepGuard& operator=(const StepGuard&) = delete;

private:
    bool& busy_;
};

}  // namespace live
