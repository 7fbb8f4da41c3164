// The process-wide table of credits: each credited component's name, authorship notice and web
// address, registered by the units that use the component while the program starts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct TLicenseEntry {
  std::string Name;
  int32_t FirstNumber = 0;
  int32_t SecondNumber = 0;
  std::string Notice;
  std::string Address;
};

// Appends an entry unless one with exactly the same name (case-sensitive) is there already.
void RegisterCredit(const std::string& name, const std::string& notice, const std::string& address,
                    int32_t secondNumber, int32_t firstNumber);

// A copy of the table, in registration order.
std::vector<TLicenseEntry> RegisteredCredits();

// Empties the table (at exit).
void ClearCredits();
