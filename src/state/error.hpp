#pragma once

#include <expected>
#include <string>
#include <utility>

namespace vantreo {

// An expected failure. The message is the exact text the page shows after its own words.
struct Error {
  std::string message;
};

template <typename T>
using Result = std::expected<T, Error>;

inline std::unexpected<Error> fail(std::string message) {
  return std::unexpected<Error>(Error{std::move(message)});
}

// "what: cause", the wrapping that the operations use for an underlying failure.
inline std::unexpected<Error> wrap(const std::string& what, const Error& cause) {
  return fail(what + ": " + cause.message);
}

}  // namespace vantreo
