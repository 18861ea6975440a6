// A callable holder for the program's event handlers: a function with a pointer or two bound to
// it (a lambda of [this], a FormCall), kept in place and called through one small function per
// type. It copies as bytes and needs no destruction, so a control's events cost nothing to make,
// assign or destroy. A handler that needs more (a string, a lambda of many references) keeps it
// where the handler's owner lives and captures a pointer to it.
#pragma once

#include <cstddef>
#include <functional>
#include <new>
#include <type_traits>
#include <utility>

namespace tw {

template <typename Signature>
class SmallFunction;

template <typename R, typename... Args>
class SmallFunction<R(Args...)> {
    static constexpr std::size_t kInlineSize = 3 * sizeof(void*);

public:
    SmallFunction() noexcept = default;
    SmallFunction(std::nullptr_t) noexcept {}

    template <typename F, typename D = std::decay_t<F>,
              typename = std::enable_if_t<!std::is_same_v<D, SmallFunction> &&
                                          std::is_invocable_r_v<R, D&, Args...>>>
    SmallFunction(F&& f) noexcept {
        static_assert(sizeof(D) <= kInlineSize && alignof(D) <= alignof(void*) &&
                          std::is_trivially_copyable_v<D> && std::is_trivially_destructible_v<D>,
                      "an event handler holds at most three pointers and copies as bytes");
        if constexpr (std::is_pointer_v<D> || std::is_member_pointer_v<D>) {
            if (f == nullptr) return;
        }
        ::new (static_cast<void*>(inline_)) D(std::forward<F>(f));
        call_ = &callInline<D>;
    }

    explicit operator bool() const noexcept { return call_ != nullptr; }
    friend bool operator==(const SmallFunction& f, std::nullptr_t) noexcept { return !f; }

    R operator()(Args... args) const {
        if (!call_) std::__throw_bad_function_call();
        return call_(*this, std::forward<Args>(args)...);
    }

private:
    using Call = R (*)(const SmallFunction&, Args&&...);

    template <typename D>
    static R callInline(const SmallFunction& self, Args&&... args) {
        D& f = *std::launder(reinterpret_cast<D*>(const_cast<unsigned char*>(self.inline_)));
        return std::invoke(f, std::forward<Args>(args)...);
    }

    Call call_ = nullptr;
    alignas(void*) unsigned char inline_[kInlineSize] = {};
};

}  // namespace tw
