// Splitting an 8-bit text at a character and finding a character in it.
#include "foundation/TextSplitting.h"

void SplitTextAtChar(std::string_view text, char separator, std::vector<std::string>* list) {
  if (list == nullptr) return;
  for (size_t position = text.find(separator); position != std::string_view::npos; position = text.find(separator)) {
    list->emplace_back(text.substr(0, position));
    text.remove_prefix(position + 1);
  }
  list->emplace_back(text);
}

int CharPos(char character, std::string_view text) {
  const size_t position = text.find(character);
  return position == std::string_view::npos ? 0 : static_cast<int>(position) + 1;
}
