#pragma once

#include <QCoro/QCoroTask>

#include <exception>
#include <optional>
#include <type_traits>

namespace tavrix {

// What an awaited call came to: its value, or the failure it raised. A coroutine cannot suspend inside a
// catch block, so a caller that answers a failure with more awaits, or reports it after its own
// clean-up, takes the failure this way and deals with it after the await.
template<typename T>
struct Attempt
{
    std::optional<T> value;
    std::exception_ptr failure;
    explicit operator bool() const { return !failure; }
};

template<>
struct Attempt<void>
{
    std::exception_ptr failure;
    explicit operator bool() const { return !failure; }
};

template<typename T>
QCoro::Task<Attempt<T>> attempt(QCoro::Task<T> task)
{
    Attempt<T> outcome;
    try {
        if constexpr (std::is_void_v<T>)
            co_await std::move(task);
        else
            outcome.value.emplace(co_await std::move(task));
    } catch (...) {
        outcome.failure = std::current_exception();
    }
    co_return outcome;
}

} // namespace tavrix
