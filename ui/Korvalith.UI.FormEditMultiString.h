// The multi-string editor: the lines of a multi-string value, and the name of a new one.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// A multi-string value's bytes as the multi-string editor takes them: its lines, and whether they are the whole
// value. The memo cannot hold a line break inside a string, nor tell empty strings or NUL characters at the end
// of the list from its end, and a last odd byte is half a character; such a value is not opened (its bytes would
// not survive a change of any line) and is left to the hex pane.
class TMultiStringEditData {
 public:
  explicit TMultiStringEditData(const std::vector<std::uint8_t>& bytes);

  const std::vector<std::wstring>& Lines() const { return FLines; }
  // Whether the lines, stored again unchanged, give the value's bytes (at most with terminating NULs added).
  bool Shown() const { return FWhy.empty(); }
  // Why the value is not opened; empty when it is.
  std::wstring Refusal(const std::wstring& name) const;

 private:
  std::vector<std::wstring> FLines;
  std::wstring FWhy;
};

// The editor's state and rules, driven by the dialog and by tests alike.
class TMultiStringEditModel {
 public:
  TMultiStringEditModel(const std::wstring& name, bool nameEditable, const std::vector<std::wstring>& lines);

  const std::wstring& Name() const { return FName; }
  bool NameEditable() const { return FNameEditable; }
  const std::vector<std::wstring>& Lines() const { return FLines; }
  void SetName(const std::wstring& name) { FName = name; }
  void SetLines(std::vector<std::wstring> lines) { FLines = std::move(lines); }
  // The memo's text: lines separated by CR LF.
  std::wstring Text() const;
  void SetText(const std::wstring& text);

  // Compares line lists, so a trailing line break of the memo's text does not count as a change.
  bool OkEnabled() const { return FNameEditable || FLines != FInitialLines; }

  static std::vector<std::wstring> SplitLines(const std::wstring& text);

 private:
  std::wstring FName;
  bool FNameEditable;
  std::vector<std::wstring> FInitialLines;
  std::vector<std::wstring> FLines;
};

#include "platform/win/Memo.h"
#include "ui/Korvalith.UI.ValueEditorForm.h"

// The dialog: the value's name and its lines, one string a line.
class TFormRegistryEditMultiString : public TValueEditorForm {
 public:
  TFormRegistryEditMultiString();
  void Open(const std::wstring& name, bool isNew, const std::vector<std::wstring>& lines);
  const TMultiStringEditModel& Model() const { return *FModel; }

  platform::win::Label labelData;
  platform::win::Memo memoData;

 private:
  void UpdateOK();
  std::unique_ptr<TMultiStringEditModel> FModel;
};

// Each shows the dialog modally; true on OK, and then the lines (and for a new value the name) hold the
// edited values.
bool EditMultiStringData(const std::wstring& name, std::vector<std::wstring>& lines);
// check: why a typed name cannot be taken, asked when OK is pressed (see TValueEditorForm::nameCheck).
bool NewMultiStringData(std::wstring& name, std::vector<std::wstring>& lines, const TValueNameCheck& check = {});
