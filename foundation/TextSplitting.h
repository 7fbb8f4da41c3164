// Splitting an 8-bit text at a character and finding a character in it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// Appends the parts between the separators to the list, the last part even when it is empty;
// does nothing without a list.
void SplitTextAtChar(std::string_view text, char separator, std::vector<std::string>* list);

// 1-based position of the character's first occurrence, 0 when it does not occur.
int CharPos(char character, std::string_view text);
