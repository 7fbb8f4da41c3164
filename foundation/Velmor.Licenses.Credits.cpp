// The process-wide table of credits.
#include "foundation/Velmor.Licenses.Credits.h"

#include <algorithm>
#include <mutex>

namespace {

struct TCreditTable {
  std::mutex Lock;
  std::vector<TLicenseEntry> Entries;
};

// Built on the first call, so every unit that reaches it, even during start-up, shares this one
// table.
TCreditTable& Table() {
  static TCreditTable table;
  return table;
}

}  // namespace

void RegisterCredit(const std::string& name, const std::string& notice, const std::string& address,
                    int32_t secondNumber, int32_t firstNumber) {
  TCreditTable& table = Table();
  std::lock_guard lock(table.Lock);
  // Linear scan by exact name: the first registration of a name wins, and later ones are dropped
  // whatever their notice.
  if (std::any_of(table.Entries.begin(), table.Entries.end(),
                  [&](const TLicenseEntry& entry) { return entry.Name == name; }))
    return;
  // The parameters take secondNumber before firstNumber, while the braces follow the struct's
  // field order.
  table.Entries.push_back({name, firstNumber, secondNumber, notice, address});
}

std::vector<TLicenseEntry> RegisteredCredits() {
  TCreditTable& table = Table();
  std::lock_guard lock(table.Lock);
  return table.Entries;
}

void ClearCredits() {
  TCreditTable& table = Table();
  std::lock_guard lock(table.Lock);
  table.Entries.clear();
}
