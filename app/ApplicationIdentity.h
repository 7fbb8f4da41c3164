// The vendor and application names from which the per-user configuration folder is derived.
#pragma once
#include <string>

std::wstring KorvalithVendorName();
std::wstring KorvalithApplicationName();

void InitializeApplicationIdentity();
