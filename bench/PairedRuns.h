// Times the program's path and its floor (or a peer) in alternating pairs, so that what else runs on a shared
// machine weighs on both sides alike, and reports medians: of each side's times and of the paired ratios. Every
// benchmark prints its goals through PrintRatio as `ratio KEY MEASURED GOAL`.
#pragma once
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

namespace bench {

inline double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Milliseconds that work takes.
inline double TimeMs(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

struct PairedTimes {
  std::vector<double> program, floor, ratios;  // milliseconds; program / floor per pair
  double Program() const { return Median(program); }
  double Floor() const { return Median(floor); }
  double Ratio() const { return Median(ratios); }
};

// Runs `pairs` pairs (at least five), the program first in even pairs and the floor first in odd ones. Each
// side returns the milliseconds it measured, so that it can leave its own preparation out of the time.
inline PairedTimes RunPairs(int pairs, const std::function<double()>& program, const std::function<double()>& floor) {
  PairedTimes times;
  for (int pair = 0; pair < std::max(pairs, 5); ++pair) {
    double p = 0, f = 0;
    if (pair % 2 == 0) {
      p = program();
      f = floor();
    } else {
      f = floor();
      p = program();
    }
    times.program.push_back(p);
    times.floor.push_back(f);
    times.ratios.push_back(f > 0 ? p / f : 0);
  }
  return times;
}

// One line per pair and the medians, for a reader who wants to see the spread.
inline void PrintPairs(const char* program, const char* floor, const PairedTimes& times) {
  for (size_t i = 0; i < times.ratios.size(); ++i)
    std::printf("  pair %zu: %s %.1f ms, %s %.1f ms, ratio %.2f\n", i + 1, program, times.program[i], floor,
                times.floor[i], times.ratios[i]);
  std::printf("  medians of %zu pairs: %s %.1f ms, %s %.1f ms, ratio %.2f\n", times.ratios.size(), program,
              times.Program(), floor, times.Floor(), times.Ratio());
}

inline void PrintRatio(const char* key, double measured, double goal) {
  std::printf("ratio %s %.2f %g\n", key, measured, goal);
}

}  // namespace bench
