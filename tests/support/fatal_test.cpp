/*
 * Checks that run_guarded turns an exception escaping the work into a report on standard error and
 * status 2, while a normal end passes the work's own status through.
 */
#include "support/fatal.hpp"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

#include "support/errors.hpp"

namespace tally {
namespace {

// Runs `work` through run_guarded; returns (standard error, status).
std::pair<std::string, int> guarded(const std::function<int()>& work) {
  testing::internal::CaptureStderr();
  int status = run_guarded(work);
  return {testing::internal::GetCapturedStderr(), status};
}

TEST(Fatal, EveryEscapingErrorIsReportedWithStatus2) {
  struct Case {
    std::function<int()> work;
    std::string message;
  };
  // Each lambda names its int return type, since a body that only throws would deduce void and not
  // convert to std::function<int()>.
  const std::vector<Case> cases{
      {[]() -> int { throw ParsingError("line 1 characters 0-1 : 'x'"); },
       "Types.ParsingError(\"line 1 characters 0-1 : 'x'\")"},
      {[]() -> int { throw Failure("two\nlines"); }, "Failure(\"two\nlines\")"},
      {[]() -> int { throw NotFound(); }, "Not_found"},
      {[]() -> int { throw StackOverflow(); }, "Stack_overflow"},
      {[]() -> int { throw std::bad_alloc(); }, "Out_of_memory"},
      {[]() -> int { throw std::runtime_error("odd"); }, "Failure(\"odd\")"},
      {[]() -> int { throw 42; }, "Failure(_)"},
  };
  for (const Case& c : cases) {
    auto [err, status] = guarded(c.work);
    // The message is printed raw, so the newline inside Failure splits the report over two lines.
    EXPECT_EQ(err, "Fatal error: exception " + c.message + "\n");
    EXPECT_EQ(status, 2);
  }
}

TEST(Fatal, NormalEndKeepsTheStatus) {
  auto [err, status] = guarded([] { return 3; });
  EXPECT_EQ(err, "");
  EXPECT_EQ(status, 3);
}

}  // namespace
}  // namespace tally
