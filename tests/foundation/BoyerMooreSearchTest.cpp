// Boyer-Moore search over texts and block-read streams, checked against a plain scan.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/Velmor.Algorithms.BoyerMoore.h"

namespace {

// Restarting one past each hit reports overlapping matches, e.g. "aa" in "aaaa" at 0, 1 and 2.
std::vector<std::int64_t> PlainHits(const std::string& text, const std::string& pattern) {
  std::vector<std::int64_t> hits;
  for (auto at = text.find(pattern); at != std::string::npos; at = text.find(pattern, at + 1))
    hits.push_back(static_cast<std::int64_t>(at));
  return hits;
}

// Collects every hit the searcher reports, in order.
struct Recorder {
  TBoyerMooreVelmor searcher;
  std::vector<std::int64_t> hits;
  Recorder() {
    // The handler never sets the stop flag, so only StopAtFirstMatch shortens a search.
    searcher.OnFound = [this](TBMSearchAlgorithm&, std::int64_t position, bool&) { hits.push_back(position); };
  }
  std::vector<std::int64_t> Text(const std::string& text, const std::string& pattern) {
    // Recorder is reused across calls, so earlier hits are dropped first.
    hits.clear();
    searcher.SearchText(text, pattern);
    return hits;
  }
  std::vector<std::int64_t> Stream(const std::string& bytes, const std::string& pattern) {
    hits.clear();
    std::istringstream stream(bytes);
    searcher.SearchStream(stream, pattern);
    return hits;
  }
};

std::string PatternAt(std::size_t size, std::size_t at, const std::string& pattern) {
  std::string bytes(size, '.');
  bytes.replace(at, pattern.size(), pattern);
  return bytes;
}

using Hits = std::vector<std::int64_t>;

// Found and LastPosition describe the last reported hit. A pattern longer than the text leaves -1
// and false.
TEST(BoyerMooreSearch, ReportsEveryHitInOrderOrStopsAtTheFirst) {
  Recorder r;
  EXPECT_EQ(r.Text("abcabc", "abc"), (Hits{0, 3}));
  EXPECT_TRUE(r.searcher.Found);
  EXPECT_EQ(r.searcher.LastPosition, 3);

  r.searcher.StopAtFirstMatch = true;
  EXPECT_EQ(r.Text("abcabc", "abc"), (Hits{0}));
  EXPECT_EQ(r.searcher.LastPosition, 0);
  EXPECT_TRUE(r.searcher.Found);

  EXPECT_EQ(r.Text("ab", "abc"), Hits{});
  EXPECT_EQ(r.searcher.LastPosition, -1);
  EXPECT_FALSE(r.searcher.Found);

  EXPECT_EQ(r.Text("xyz", "x"), (Hits{0}));
  EXPECT_EQ(r.Text("xyz", "z"), (Hits{2}));
}

TEST(BoyerMooreSearch, FoundEventCanEndTheSearch) {
  TBoyerMooreVelmor searcher;
  int calls = 0;
  searcher.OnFound = [&](TBMSearchAlgorithm& sender, std::int64_t, bool& stop) {
    EXPECT_EQ(&sender, &searcher);
    // Stopping on the second call leaves LastPosition at that hit, 1.
    stop = ++calls == 2;
  };
  searcher.SearchText("aaaaaa", "a");
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(searcher.LastPosition, 1);
}

TEST(BoyerMooreSearch, HandlesHighBytesAndPeriodicPatterns) {
  Recorder r;
  // Bytes above 0x7F are matched as raw byte values.
  EXPECT_EQ(r.Text(std::string("\x01\xFF\x80\xFF\x80", 5), "\xFF\x80"), (Hits{1, 3}));
  EXPECT_EQ(r.Text("aaaa", "aa"), (Hits{0, 1, 2}));
  // Periodic patterns must still report overlapping hits, e.g. "abab" at 0, 2 and 4.
  EXPECT_EQ(r.Text("abababab", "abab"), (Hits{0, 2, 4}));
}

TEST(BoyerMooreSearch, TextSearchAgreesWithAPlainScanOnRandomInput) {
  std::mt19937 random(12345);
  Recorder r;
  for (int round = 0; round < 2000; ++round) {
    // Odd rounds use only a and b, even rounds a to d.
    const char alphabetEnd = round % 2 ? 'b' : 'd';  // small alphabets exercise the good-suffix rule
    std::uniform_int_distribution<int> letter('a', alphabetEnd);
    std::uniform_int_distribution<int> textSize(0, 60);
    std::uniform_int_distribution<int> patternSize(1, 6);
    std::string text(static_cast<std::size_t>(textSize(random)), ' ');
    std::string pattern(static_cast<std::size_t>(patternSize(random)), ' ');
    for (auto& c : text) c = static_cast<char>(letter(random));
    for (auto& c : pattern) c = static_cast<char>(letter(random));
    // ASSERT ends the test at the first disagreement, and the message shows the failing pattern
    // and text.
    ASSERT_EQ(r.Text(text, pattern), PlainHits(text, pattern)) << "'" << pattern << "' in '" << text << "'";
  }
}

TEST(BoyerMooreSearch, StreamFindsHitsAcrossBlockBoundaries) {
  Recorder r;
  // The second block starts at 4096 - 4 = 4092, so a hit straddling 4096 lies wholly inside it.
  EXPECT_EQ(r.Stream(PatternAt(10000, 4094, "WXYZ"), "WXYZ"), (Hits{4094}));
  // The last window of a block is examined again by the next block.
  EXPECT_EQ(r.Stream(PatternAt(10000, 4092, "WXYZ"), "WXYZ"), (Hits{4092, 4092}));
  // The repeat from the overlapping block is not reported once the first hit stops the search.
  r.searcher.StopAtFirstMatch = true;
  EXPECT_EQ(r.Stream(PatternAt(10000, 4092, "WXYZ"), "WXYZ"), (Hits{4092}));
  // Hits at the very start and the very end of the stream.
  EXPECT_EQ(r.Stream(PatternAt(10000, 0, "WXYZ"), "WXYZ"), (Hits{0}));
  EXPECT_EQ(r.Stream(PatternAt(10000, 9996, "WXYZ"), "WXYZ"), (Hits{9996}));
}

TEST(BoyerMooreSearch, MaxBytesLimitsTheStreamToWholeBlocks) {
  Recorder r;
  // MaxBytes 10 still reads one whole block of 4096. So the hit at 4000 is found, while one at
  // 5000, in the next block, is not.
  r.searcher.MaxBytes = 10;
  EXPECT_EQ(r.Stream(PatternAt(20000, 4000, "hit"), "hit"), (Hits{4000}));
  EXPECT_EQ(r.Stream(PatternAt(20000, 5000, "hit"), "hit"), Hits{});
  // A limit larger than the 20000-byte stream lets the hit ending on the last byte be found.
  r.searcher.MaxBytes = 100000;
  EXPECT_EQ(r.Stream(PatternAt(20000, 19997, "hit"), "hit"), (Hits{19997}));
}

TEST(BoyerMooreSearch, LongStreamAgreesWithAPlainScan) {
  std::mt19937 random(777);
  std::uniform_int_distribution<int> letter('a', 'c');
  std::string bytes(1 << 20, ' ');
  for (auto& c : bytes) c = static_cast<char>(letter(random));
  Recorder r;
  // The 301-byte pattern is long enough to test matches spanning the 4-byte block overlap seen
  // above only partly.
  for (const std::string& pattern : std::vector<std::string>{"abcabcab", "cccccc", "a", std::string(300, 'b') + "a"}) {
    auto hits = r.Stream(bytes, pattern);
    // unique removes only neighbouring repeats, which suffices because hits arrive in order.
    hits.erase(std::unique(hits.begin(), hits.end()), hits.end());  // block overlaps repeat a hit
    EXPECT_EQ(hits, PlainHits(bytes, pattern)) << pattern.substr(0, 20);
  }
}

TEST(BoyerMooreSearch, EmptyAndOversizedPatternsEndWithoutHit) {
  Recorder r;
  EXPECT_EQ(r.Text("abc", ""), Hits{});
  EXPECT_EQ(r.Stream("abc", ""), Hits{});
  EXPECT_FALSE(r.searcher.Found);
  // A pattern as long as a block cannot advance the overlapping reads; the search must still end.
  const std::string big(TBMSearchAlgorithm::kBlockSize, 'q');
  EXPECT_EQ(r.Stream(std::string(3 * TBMSearchAlgorithm::kBlockSize, 'q'), big), Hits{});
  // A pattern longer than a block must also end without a hit.
  EXPECT_EQ(r.Stream(std::string(3 * TBMSearchAlgorithm::kBlockSize, 'q'), big + "q"), Hits{});
}

// The wide search finds nothing but records the pattern three ways: wide, UTF-8, and its UTF-16LE
// bytes.
TEST(BoyerMooreSearch, BaseSearcherRecordsPatternsButFindsNothing) {
  TBoyerMooreVelmor searcher;
  searcher.SearchWideText(L"\u00E4x\u00E4", L"\u00E4");
  EXPECT_FALSE(searcher.Found);
  EXPECT_EQ(searcher.LastPosition, -1);
  EXPECT_EQ(searcher.PatternWide, L"\u00E4");
  EXPECT_EQ(searcher.Pattern, "\xC3\xA4");
  EXPECT_EQ(searcher.PatternBytes, std::string("\xE4\x00", 2));
}

}  // namespace
