// The value editors' shared dialog frame.
#include "ui/Korvalith.UI.ValueEditorForm.h"

#include <algorithm>
#include <tuple>

#include "platform/win/Prompts.h"
#include "platform/win/WinUtil.h"

using namespace platform::win;

namespace {

// Sizes at 96 dpi.
constexpr int kClientWidth = 340;  // the form's minimum is 300
constexpr int kOuterMargin = 6;
constexpr int kFieldGap = 2;     // below a label
constexpr int kSectionGap = 6;   // below a field, before the next label
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 25;
constexpr int kEditHeight = 21;

// The program's own typeface, carried inside the program, so the editors look alike on every system.
FontPtr DialogFont() { return MakeFont(L"Work Sans", 9); }

}  // namespace

LRESULT TFilteredEdit::WndProc(UINT msg, WPARAM wp, LPARAM lp) {
  // Returning 0 without calling the base procedure swallows the character; with no acceptChar set,
  // every character goes through.
  if (msg == WM_CHAR && acceptChar && !acceptChar(static_cast<wchar_t>(wp))) return 0;
  return Edit::WndProc(msg, wp, lp);
}

// The form starts at a provisional height of 200 until FitToContents sizes it to the fields a
// derived form adds. The group is top-aligned and the button panel bottom-aligned, so the fields
// stack down from the name.
void TValueEditorForm::CreateShell(const std::wstring& caption, const std::wstring& groupCaption) {
  Form::CreateArgs form;
  form.caption = caption;
  form.clientWidth = kClientWidth;
  form.clientHeight = 200;
  form.position = FormPosition::MainFormCenter;
  form.sizeable = false;
  form.dialog = true;
  Create(form);
  position = FormPosition::MainFormCenter;
  // The minimum width is scaled: 300 at 96 dpi is 450 pixels at 144 dpi.
  SetMinSize(ScaleByDpi(300), 0);
  font_ = DialogFont();
  SetFont(font_);

  groupValue.Create(
      {.parent = this, .caption = groupCaption, .bounds = {0, 0, kClientWidth, 100}, .align = Align::Top});
  groupValue.SetMargins(Margins::All(ScaleByDpi(kOuterMargin)));
  AddLabel(labelValue, L"Name of value:");
  AddEdit(editValue);

  Panel::CreateArgs panel;
  panel.parent = this;
  // The panel is one button high plus a margin above and below: 25 + 2 × 6 = 37.
  panel.bounds = {0, 0, kClientWidth, kButtonHeight + 2 * kOuterMargin};
  panel.align = Align::Bottom;
  ButtonPanel1.Create(panel);
  // OK first in the tab order, Cancel at the right edge.
  for (auto [button, text, result] : {std::tuple{&buttonOK, L"OK", IDOK}, std::tuple{&buttonCancel, L"Cancel", IDCANCEL}}) {
    Button::CreateArgs args;
    args.parent = &ButtonPanel1;
    args.caption = text;
    args.bounds = {0, 0, kButtonWidth, kButtonHeight};
    args.align = Align::Right;
    args.isDefault = button == &buttonOK;
    // OK closes only once the name was checked.
    args.modalResult = button == &buttonOK ? 0 : result;
    button->Create(args);
    button->SetMargins({0, ScaleByDpi(kOuterMargin), ScaleByDpi(kOuterMargin), ScaleByDpi(kOuterMargin)});
  }
  buttonCancel.PlaceBefore(&buttonOK);
  // Because OK's modal result is 0, a click closes nothing by itself; AcceptOK decides.
  buttonOK.onClick = [this] { AcceptOK(); };
  defaultButton = &buttonOK;
  cancelButton = &buttonCancel;
}

void TValueEditorForm::AcceptOK() {
  // Outside a modal run there is no result to set, so a click does nothing.
  if (!Modal()) return;
  // The name is checked only when it is editable and a check was given; otherwise OK closes at
  // once.
  if (nameEditable_ && nameCheck) {
    const std::wstring refusal = nameCheck(editValue.Text());
    if (!refusal.empty()) {
      ShowError(refusal);
      editValue.SetFocus();
      editValue.SelectAll();
      return;
    }
  }
  SetModalResult(IDOK);
}

void TValueEditorForm::AddLabel(Label& label, const std::wstring& caption) {
  Label::CreateArgs args;
  args.parent = &groupValue;
  args.caption = caption;
  args.align = Align::Top;
  label.Create(args);
  // A label after a field starts a new section.
  label.SetMargins({0, groupValue.Children().size() > 1 ? ScaleByDpi(kSectionGap) : 0, 0, ScaleByDpi(kFieldGap)});
}

void TValueEditorForm::AddEdit(Edit& edit) {
  Edit::CreateArgs args;
  args.parent = &groupValue;
  args.bounds = {0, 0, 100, kEditHeight};
  args.align = Align::Top;
  edit.Create(args);
}

void TValueEditorForm::AddConstants(Label& label, ComboBox& combo) {
  AddLabel(label, L"Constant:");
  ComboBox::CreateArgs args;
  args.parent = &groupValue;
  args.bounds = {0, 0, 100, kEditHeight};
  args.align = Align::Top;
  combo.Create(args);
}

void TValueEditorForm::ShowConstants(Label& label, ComboBox& combo, const std::vector<std::wstring>& constants,
                                     int selected) {
  // The label and combo are hidden together when the list is empty, so FitToContents leaves both
  // out.
  combo.Clear();
  for (const std::wstring& constant : constants) combo.AddItem(constant);
  combo.SetItemIndex(selected);
  label.SetVisible(!constants.empty());
  combo.SetVisible(!constants.empty());
}

void TValueEditorForm::AddNotice() {
  Label::CreateArgs args;
  args.parent = &groupValue;
  args.align = Align::Top;
  args.wordWrap = true;
  labelNotice.Create(args);
  labelNotice.SetMargins({0, ScaleByDpi(kSectionGap) * 2, 0, 0});
  labelNotice.SetVisible(false);
}

void TValueEditorForm::ShowNotice(const std::wstring& text) {
  labelNotice.SetCaption(text);
  labelNotice.SetVisible(!text.empty());
}

void TValueEditorForm::AddField(Window& field) { field.SetAlign(Align::Top); }

void TValueEditorForm::SetNameEditable(bool editable) {
  nameEditable_ = editable;
  // nameEditable_ also decides whether AcceptOK checks the name and which field FocusOnShow
  // focuses.
  editValue.SetReadOnly(!editable);
}

void TValueEditorForm::FitToContents() {
  const int width = std::max(ScaleByDpi(kClientWidth), MinWidth());
  // Lay the fields out at the dialog's width first; the group then takes the height of its last visible field.
  SetClientSize(width, ScaleByDpi(1100));
  Realign();
  groupValue.Realign();
  groupValue.SetHeight(groupValue.ContentHeight());
  const Margins& m = groupValue.GetMargins();
  // The client height is the group with its margins plus the button panel: a group of 120 with
  // margins of 6 gives 6 + 120 + 6 + 37 = 169.
  SetClientSize(width, m.top + groupValue.Height() + m.bottom + ButtonPanel1.Height());
  Realign();
}

// Each text is measured in its field's font, plus the edit's margins and 2 pixels for the caret,
// and the largest shortfall is kept. A text 250 wide with margins 2 and 2 in a 230-pixel field
// needs 256 and lacks 26, so the minimum width grows by 26.
void TValueEditorForm::WidenForTexts(const std::vector<std::pair<Edit*, std::wstring>>& fieldsAndTexts) {
  int missing = 0;
  for (const auto& [field, text] : fieldsAndTexts) {
    HDC dc = ::GetDC(field->Handle());
    HGDIOBJ old = ::SelectObject(dc, FontHandleOf(field->Font()));
    SIZE size{};
    ::GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    ::SelectObject(dc, old);
    ::ReleaseDC(field->Handle(), dc);
    // EM_GETMARGINS returns the left margin in the low word and the right margin in the high word.
    const auto margins = static_cast<DWORD>(::SendMessageW(field->Handle(), EM_GETMARGINS, 0, 0));
    // Room for the caret after the last character as well.
    const int needed = size.cx + LOWORD(margins) + HIWORD(margins) + ScaleByDpi(2);
    RECT client{};
    ::GetClientRect(field->Handle(), &client);
    missing = std::max(missing, needed - static_cast<int>(client.right));
  }
  if (missing <= 0) return;
  RECT form{};
  ::GetClientRect(Handle(), &form);
  // Raising the minimum width is enough: FitToContents uses the larger of the default width and
  // MinWidth.
  SetMinSize(form.right + missing, MinHeight());
  FitToContents();
}

void TValueEditorForm::FocusOnShow(Window& dataField) {
  // dataField is captured by reference and must still exist when the form is shown.
  onShow = [this, &dataField] {
    if (nameEditable_)
      editValue.SetFocus();
    else
      dataField.SetFocus();
  };
}
