// A flag (or any small value) that is set for the length of a scope and put back however the
// scope ends (a return, an exception): the program's "busy" flags that other events read
// meanwhile, and the pointers a send reads while it runs.
#pragma once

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

}  // namespace tw
