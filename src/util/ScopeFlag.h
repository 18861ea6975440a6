// A flag that is set for the length of a scope and put back however the scope ends (a
// return, an exception): the program's "busy" flags that other events read meanwhile.
#pragma once

namespace tw {

class ScopeFlag {
public:
    // Sets `flag` to `value`; the destructor gives it back the value it had before.
    explicit ScopeFlag(bool& flag, bool value = true) : flag_(flag), saved_(flag) { flag_ = value; }
    ~ScopeFlag() { flag_ = saved_; }
    ScopeFlag(const ScopeFlag&) = delete;
    ScopeFlag& operator=(const ScopeFlag&) = delete;

private:
    bool& flag_;
    bool saved_;
};

}  // namespace tw
