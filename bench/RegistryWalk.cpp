// Baseline: the raw depth-first walk of a registry tree with the plain registry functions, reading every key,
// value name and value data once (bench/RawWalk.h). Later benchmarks compare their walks against this one.
//   bench_RegistryWalk [root-path]   default HKEY_LOCAL_MACHINE\Software
#include <windows.h>

#include <cstdio>
#include <string>

#include "bench/PairedRuns.h"
#include "bench/RawWalk.h"

int wmain(int argc, wchar_t** argv) {
  const std::wstring rootPath = argc > 1 ? argv[1] : L"HKEY_LOCAL_MACHINE\\Software";
  std::wstring path;
  const HKEY root = bench::SplitRootPath(rootPath, path);
  if (!root) {
    std::fwprintf(stderr, L"unknown root in %ls\n", rootPath.c_str());
    return 2;
  }
  bench::WalkTotals totals;
  const double ms = bench::TimeMs([&] { totals = bench::RawWalker().Walk(root, path); });
  std::printf("registry walk: %llu keys, %llu values, %llu bytes, %.3f s\n", totals.keys, totals.values, totals.bytes,
              ms / 1000);
  return 0;
}
