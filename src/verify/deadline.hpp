// A cooperative deadline: long phases of a check (the search, a portfolio of
// domains) ask it whether time is left, so that what they found so far can
// still be reported. The process running a file is also killed from outside
// once its time is over; the deadline lets it end first, with its partial
// results.
#pragma once

#include <chrono>
#include <optional>

namespace tally::verify {

class Deadline {
 public:
  using Clock = std::chrono::steady_clock;

  // No deadline: never expires.
  Deadline() = default;
  static Deadline after(std::chrono::duration<double> seconds) {
    Deadline d;
    d.at_ = Clock::now() + std::chrono::duration_cast<Clock::duration>(seconds);
    return d;
  }

  bool limited() const noexcept { return at_.has_value(); }
  bool expired() const { return at_ && Clock::now() >= *at_; }
  // Seconds left (0 when expired); a very large number without a deadline.
  double seconds_left() const {
    if (!at_) return 1e9;
    double left = std::chrono::duration<double>(*at_ - Clock::now()).count();
    return left > 0 ? left : 0;
  }

 private:
  std::optional<Clock::time_point> at_;
};

}  // namespace tally::verify
