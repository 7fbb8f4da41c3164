// Asks the user for the computer whose registry a remote browser tab shows.
#pragma once
#include <string>

// The system's computer picker, through the prompt services; true with the chosen computer's name as the
// picker reports it.
bool SelectComputer(std::wstring& computerName);
