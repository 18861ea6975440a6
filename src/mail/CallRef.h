// A borrowed callable: the caller's lambda (or any function object), called through one plain
// function per type. Nothing is copied, allocated or destroyed, so a call that hands a lambda
// down costs two pointers. It must not outlive what it refers to: a parameter, never a member
// kept past the call. A CallRef made empty calls nothing and says false.
#pragma once

#include <memory>
#include <type_traits>
#include <utility>

namespace tw::mail {

template <typename Signature>
class CallRef;

template <typename R, typename... Args>
class CallRef<R(Args...)> {
public:
    CallRef() noexcept = default;
    template <typename F, typename = std::enable_if_t<!std::is_same_v<std::decay_t<F>, CallRef> &&
                                                      std::is_invocable_r_v<R, F&, Args...>>>
    CallRef(F&& f) noexcept
        : object_(const_cast<void*>(static_cast<const void*>(std::addressof(f)))),
          call_(&Call<std::remove_reference_t<F>>) {}

    explicit operator bool() const noexcept { return call_ != nullptr; }
    R operator()(Args... args) const { return call_(object_, std::forward<Args>(args)...); }

private:
    template <typename F>
    static R Call(void* object, Args... args) {
        return (*static_cast<F*>(object))(std::forward<Args>(args)...);
    }

    void* object_ = nullptr;
    R (*call_)(void*, Args...) = nullptr;
};

}  // namespace tw::mail
