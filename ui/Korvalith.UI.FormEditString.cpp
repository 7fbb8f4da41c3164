// The string editor's rules.
#include "ui/Korvalith.UI.FormEditString.h"

TStringEditModel::TStringEditModel(const std::wstring& name, bool nameEditable, const std::wstring& data,
                                   const std::vector<std::wstring>& meanings)
    : FName(name), FNameEditable(nameEditable), FInitialData(data), FData(data) {
  const std::wstring* remembered = nullptr;
  for (const std::wstring& line : meanings) {
    const size_t equals = line.find(L'=');
    FConstants.push_back(equals == std::wstring::npos ? std::wstring() : line.substr(equals + 1));
    if (equals != std::wstring::npos && line.compare(0, equals, data) == 0 && equals == data.size())
      remembered = &FConstants.back();  // a later line with the same data wins
  }
  if (!remembered) return;
  const std::wstring meaning = *remembered;
  for (size_t i = 0; i < FConstants.size(); ++i)
    if (FConstants[i] == meaning) {
      FSelected = static_cast<int>(i);
      break;
    }
}
