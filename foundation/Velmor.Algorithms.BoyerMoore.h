// Boyer-Moore byte search (bad-character and strong good-suffix rules) over a text or a seekable stream.
// A stream is read in overlapping 4096-byte blocks, so it is never held in memory whole.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

class TBMSearchAlgorithm;

// Raised for every hit; setting stop ends the search after this hit.
using TBMFoundEvent = std::function<void(TBMSearchAlgorithm& sender, std::int64_t position, bool& stop)>;

class TBMSearchAlgorithm {
 public:
  static constexpr std::size_t kBlockSize = 4096;

  TBMSearchAlgorithm() = default;
  virtual ~TBMSearchAlgorithm() = default;
  TBMSearchAlgorithm(const TBMSearchAlgorithm&) = delete;
  TBMSearchAlgorithm& operator=(const TBMSearchAlgorithm&) = delete;

  // The stream is searched from its start up to MaxBytes (rounded up to whole blocks) or its end.
  virtual void SearchStream(std::istream& stream, std::string_view pattern);
  // Records the pattern in all three forms; no searcher reports hits for wide text.
  virtual void SearchWideText(std::wstring_view text, std::wstring_view pattern);
  virtual void SearchText(std::string_view text, std::string_view pattern);

  void ResetResult() { LastPosition = -1; }

  std::string Pattern;       // the last stream or wide-text pattern (UTF-8 for a wide pattern)
  std::string PatternBytes;  // UTF-16LE bytes of the last wide pattern
  std::wstring PatternWide;
  TBMFoundEvent OnFound;
  bool StopAtFirstMatch = false;
  // 64 bits so that hits in streams beyond 2 GiB are reported where they are.
  std::int64_t LastPosition = -1;
  std::int64_t MaxBytes = 0;  // 0 or less: the whole stream
  bool Found = false;

 protected:
  void DoFound(std::int64_t position, bool& stop);
  void BeginSearch() {
    ResetResult();
    Found = false;
  }
};

class TBoyerMooreVelmor : public TBMSearchAlgorithm {
 public:
  void SearchStream(std::istream& stream, std::string_view pattern) override;
  void SearchText(std::string_view text, std::string_view pattern) override;

  void PreparePattern(std::string_view pattern);

  std::array<std::int32_t, 256> BadCharacter{};  // last index of each byte value in the pattern, -1 if absent
  std::vector<std::int32_t> Border;              // widest-border starts of each suffix (m + 1 entries)
  std::vector<std::int32_t> GoodSuffix;          // shift when the mismatch is just before j (m + 1 entries)
  std::int32_t PatternLength = 0;
  std::vector<unsigned char> PatternData;

 private:
  // Scans one buffer whose first byte lies at base; returns true when the search must stop.
  bool ScanBuffer(const unsigned char* buffer, std::size_t length, std::int64_t base);
};
