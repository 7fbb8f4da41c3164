// Boyer-Moore byte search over texts and block-read streams.
#include "foundation/Velmor.Algorithms.BoyerMoore.h"

#include <algorithm>

#include "platform/Utf8.h"

// Found and LastPosition are set before OnFound runs, so the handler already sees them.
// StopAtFirstMatch sets stop first, but the handler may still change it.
void TBMSearchAlgorithm::DoFound(std::int64_t position, bool& stop) {
  Found = true;
  LastPosition = position;
  if (StopAtFirstMatch) stop = true;
  if (OnFound) OnFound(*this, position, stop);
}

// Only records the pattern and resets the result. TBoyerMooreVelmor::SearchStream calls this first
// and then reads the stream itself.
void TBMSearchAlgorithm::SearchStream(std::istream& /*stream*/, std::string_view pattern) {
  Pattern.assign(pattern);
  BeginSearch();
}

// PatternBytes gets each UTF-16 unit low byte first, so L"Ab" gives the four bytes 'A', 0, 'b', 0.
void TBMSearchAlgorithm::SearchWideText(std::wstring_view /*text*/, std::wstring_view pattern) {
  BeginSearch();
  Pattern = platform::WideToUtf8(pattern);
  PatternWide.assign(pattern);
  PatternBytes.clear();
  PatternBytes.reserve(pattern.size() * 2);
  for (wchar_t c : pattern) {
    PatternBytes.push_back(static_cast<char>(c & 0xFF));
    PatternBytes.push_back(static_cast<char>((c >> 8) & 0xFF));
  }
}

void TBMSearchAlgorithm::SearchText(std::string_view /*text*/, std::string_view /*pattern*/) {
  BeginSearch();
}

// Border[i] is where the widest border of the suffix starting at i begins. The first loop sets the
// shifts for borders that cannot be extended, and the second fills the rest from the whole
// pattern's widest border. For "ab", Border is {2,2,3} and GoodSuffix is {2,2,1}.
void TBoyerMooreVelmor::PreparePattern(std::string_view pattern) {
  const auto m = static_cast<std::int32_t>(pattern.size());
  PatternLength = m;
  PatternData.assign(pattern.begin(), pattern.end());
  const unsigned char* p = PatternData.data();

  BadCharacter.fill(-1);
  for (std::int32_t j = 0; j < m; ++j) BadCharacter[p[j]] = j;

  Border.assign(m + 1, 0);
  GoodSuffix.assign(m + 1, 0);
  auto& f = Border;
  auto& s = GoodSuffix;
  std::int32_t i = m;
  std::int32_t j = m + 1;
  f[i] = j;
  while (i > 0) {
    while (j <= m && p[i - 1] != p[j - 1]) {
      if (s[j] == 0) s[j] = j - i;
      j = f[j];
    }
    --i;
    --j;
    f[i] = j;
  }
  j = f[0];
  for (i = 0; i <= m; ++i) {
    if (s[i] == 0) s[i] = j;
    if (i == j) j = f[j];
  }
}

// Compares right to left at each alignment i. After a full match it shifts by GoodSuffix[0]; after
// a mismatch at j it shifts by the larger of GoodSuffix[j+1] and j minus the byte's last place in
// the pattern. For "ab" over "xab", i=0 fails at 'a' (shift 1), and i=1 matches.
bool TBoyerMooreVelmor::ScanBuffer(const unsigned char* buffer, std::size_t length, std::int64_t base) {
  const auto m = static_cast<std::size_t>(PatternLength);
  // An empty pattern, or one longer than the buffer, finds nothing; this check also keeps length -
  // m from wrapping.
  if (m == 0 || m > length) return false;
  const unsigned char* p = PatternData.data();
  std::size_t i = 0;
  while (i <= length - m) {
    auto j = static_cast<std::int64_t>(m) - 1;
    while (j >= 0 && p[j] == buffer[i + j]) --j;
    if (j < 0) {
      bool stop = false;
      DoFound(base + static_cast<std::int64_t>(i), stop);
      if (stop) return true;
      i += GoodSuffix[0];
    } else {
      const std::int64_t badShift = j - BadCharacter[buffer[i + j]];
      i += static_cast<std::size_t>(std::max<std::int64_t>(GoodSuffix[j + 1], badShift));
    }
  }
  return false;
}

// The base call comes first, so Found and LastPosition are reset before any hit is reported.
void TBoyerMooreVelmor::SearchText(std::string_view text, std::string_view pattern) {
  TBMSearchAlgorithm::SearchText(text, pattern);
  PreparePattern(pattern);
  ScanBuffer(reinterpret_cast<const unsigned char*>(text.data()), text.size(), 0);
}

void TBoyerMooreVelmor::SearchStream(std::istream& stream, std::string_view pattern) {
  TBMSearchAlgorithm::SearchStream(stream, pattern);
  PreparePattern(pattern);
  // A pattern that fills a whole block could never advance the overlapping reads.
  if (pattern.empty() || pattern.size() >= kBlockSize) return;
  const auto m = static_cast<std::streamoff>(pattern.size());

  stream.clear();
  stream.seekg(0, std::ios::end);
  const std::streamoff size = stream.tellg();
  if (size < 0) return;
  // Whole blocks are read, so bytes up to the end of the block that crosses MaxBytes are scanned
  // too.
  std::streamoff limit = MaxBytes > 0 ? std::min<std::streamoff>(MaxBytes, size) : size;

  stream.seekg(0, std::ios::beg);
  std::vector<unsigned char> block(kBlockSize);
  std::streamoff position = 0;
  while (position < limit) {
    const std::streamoff base = position;
    stream.read(reinterpret_cast<char*>(block.data()), static_cast<std::streamsize>(block.size()));
    const std::streamsize read = stream.gcount();
    stream.clear();  // a short last block sets eof; the position stays usable
    if (read <= 0) return;
    if (ScanBuffer(block.data(), static_cast<std::size_t>(read), base)) return;
    position = base + read;
    if (position < limit) {
      // A short read before the limit would otherwise step back over the same bytes again and again.
      if (read <= m) return;
      // The next block starts m bytes before this one's end, so a hit that crosses the boundary
      // lies wholly inside it.
      position -= m;
      stream.seekg(position, std::ios::beg);
      if (!stream) return;
    }
  }
}
