// What the value editors' dialogs share: the "Registry Value" group of labelled fields stacked from the top,
// the OK/Cancel button panel below it, the dialog font, and a size that follows the fields shown.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/win/Button.h"
#include "platform/win/ComboBox.h"
#include "platform/win/Edit.h"
#include "platform/win/Form.h"
#include "platform/win/GroupBox.h"
#include "platform/win/Label.h"
#include "platform/win/Panel.h"

// A one-line edit that drops typed characters its filter refuses (pasting is not filtered).
class TFilteredEdit : public platform::win::Edit {
 public:
  std::function<bool(wchar_t)> acceptChar;

 protected:
  LRESULT WndProc(UINT msg, WPARAM wp, LPARAM lp) override;
};

// Why a value cannot be added under a typed name (empty: it can).
using TValueNameCheck = std::function<std::wstring(const std::wstring& name)>;

class TValueEditorForm : public platform::win::Form {
 public:
  // Asked when OK is pressed while the name is editable: a refused name keeps the dialog open, with what was
  // typed, and the reason shown.
  TValueNameCheck nameCheck;

  platform::win::GroupBox groupValue;
  platform::win::Label labelValue;
  platform::win::Edit editValue;
  // Below the fields, wrapped: what the editor does not show of the value, or how saving changes it. Hidden while
  // there is nothing to tell.
  platform::win::Label labelNotice;
  platform::win::Panel ButtonPanel1;
  platform::win::Button buttonOK;
  platform::win::Button buttonCancel;

 protected:
  // Creates the form, the group with labelValue and editValue, and the button panel. Derived forms add
  // their fields with AddLabel/AddEdit/AddField and then call FitToContents.
  void CreateShell(const std::wstring& caption, const std::wstring& groupCaption);
  void AddLabel(platform::win::Label& label, const std::wstring& caption);
  void AddEdit(platform::win::Edit& edit);
  // The "Constant:" label and list of documented meanings.
  void AddConstants(platform::win::Label& label, platform::win::ComboBox& combo);
  // Fills the constants, or hides them when there are none; selected -1: no selection.
  static void ShowConstants(platform::win::Label& label, platform::win::ComboBox& combo,
                            const std::vector<std::wstring>& constants, int selected);
  // labelNotice, below the fields added so far; hidden until ShowNotice gives it a text.
  void AddNotice();
  // Shows the text in labelNotice, or hides it for an empty text; FitToContents follows.
  void ShowNotice(const std::wstring& text);
  // Any other top-aligned field of the group, created by the caller with the group as parent.
  void AddField(platform::win::Window& field);
  // The name field: read-only in the face colour while a value is edited, editable for a new value.
  void SetNameEditable(bool editable);
  // Sizes the group to the visible fields and the form to the group and the buttons.
  void FitToContents();
  // Makes the dialog wide enough that each field shows the longest of its texts whole, then fits it again.
  void WidenForTexts(const std::vector<std::pair<platform::win::Edit*, std::wstring>>& fieldsAndTexts);
  // Focus on show: the data field when the name is read-only, else the name.
  void FocusOnShow(platform::win::Window& dataField);

 private:
  // OK: closes the dialog unless the name check refuses the name.
  void AcceptOK();

  platform::win::FontPtr font_;
  bool nameEditable_ = false;
};

