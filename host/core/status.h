#pragma once

#include <QString>

#include <concepts>
#include <utility>
#include <variant>

namespace brisvane {

// How an operation went. Its declaration says who reports a failure.
enum class [[nodiscard]] Status : bool{Ok = false, Failed = true};

[[nodiscard]] constexpr bool failed(Status status) { return status == Status::Failed; }
constexpr Status okIf(bool succeeded) { return succeeded ? Status::Ok : Status::Failed; }

// Why something failed, as a clause that fits behind a colon: "the header is cut short".
struct Failure {
    QString reason;
};

// A value, or the reason why there is none. Nothing has been logged: the receiver reports it.
template <class T = std::monostate>
class [[nodiscard]] Result {
public:
    Result() = default;
    Result(Failure failure) : content_(std::move(failure)) {}
    template <std::convertible_to<T> Value>
    Result(Value&& value) : content_(std::in_place_index<0>, std::forward<Value>(value)) {}

    explicit operator bool() const { return content_.index() == 0; }

    T& operator*() { return std::get<0>(content_); }
    const T& operator*() const { return std::get<0>(content_); }
    T* operator->() { return &**this; }
    const T* operator->() const { return &**this; }

    const Failure& failure() const { return std::get<1>(content_); }
    const QString& reason() const { return failure().reason; }

private:
    std::variant<T, Failure> content_;
};

}  // namespace brisvane
