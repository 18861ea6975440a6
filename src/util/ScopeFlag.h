// The program's scope guards. ScopeFlag: a flag (or any small value) that is set for the length
// of a scope and put back however the scope ends (a return, an exception): the program's "busy"
// flags that other events read meanwhile, and the pointers a send reads while it runs.
// ScopeExit: any other clean-up that must run on every way out of a scope.
#pragma once

#include <utility>

namespace tw {

template <typename T>
class ScopeFlag {
public:
    // Sets `flag` to `value` (a busy flag: true); the destructor gives it back the value it
    // had before.
    explicit ScopeFlag(T& flag, T value = true) : flag_(flag), saved_(flag) { flag_ = value; }
    ~ScopeFlag() { flag_ = saved_; }
    ScopeFlag(const ScopeFlag&) = delete;
    ScopeFlag& operator=(const ScopeFlag&) = delete;

private:
    T& flag_;
    T saved_;
};

// Runs `action` when the scope ends, however it ends. The action must not throw.
template <typename F>
class ScopeExit {
public:
    explicit ScopeExit(F action) : action_(std::move(action)) {}
    ~ScopeExit() { action_(); }
    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;

private:
    F action_;
};

}  // namespace tw
