// Tool bars.
#include "platform/win/ToolBar.h"

#include <cwchar>

#include "platform/win/ImageList.h"
#include "platform/win/WinUtil.h"

namespace platform::win {

// Binds one button to one action as its client. Changes to the action update the button. When the
// action is destroyed, the button is hidden and the pointer is cleared, so later updates and
// clicks skip it.
struct ToolBar::Binding : ActionClient {
  ToolBar* bar;
  Action* action;
  int id;
  std::wstring caption;  // the button's own; empty: the action's
  Binding(ToolBar* b, Action* a, int i, std::wstring c) : bar(b), action(a), id(i), caption(std::move(c)) {
    if (action) action->AddClient(this);
  }
  ~Binding() {
    if (action) action->RemoveClient(this);
  }
  void ActionChanged(Action&) override { bar->Update(*this); }
  // The action is gone: the pointer is cleared before anything else, so Update and OnCommand treat
  // the button as unbound from here on.
  void ActionDestroyed(Action&) override {
    action = nullptr;
    if (bar->Handle()) ::SendMessageW(bar->Handle(), TB_HIDEBUTTON, static_cast<WPARAM>(id), TRUE);
  }
};

ToolBar::ToolBar() = default;

ToolBar::~ToolBar() {
  // The buttons' bindings go before the window; no update may reach a half-destroyed bar.
  buttons_.clear();
}

HWND ToolBar::Create(const CreateArgs& args) {
  showCaptions_ = args.showCaptions;
  // CCS_NORESIZE and CCS_NOPARENTALIGN leave placement to the layer's alignment; TBSTYLE_LIST puts
  // the captions beside the images.
  DWORD style = WS_VISIBLE | TBSTYLE_FLAT | TBSTYLE_TOOLTIPS | CCS_NODIVIDER | CCS_NORESIZE | CCS_NOPARENTALIGN |
                (args.showCaptions ? TBSTYLE_LIST : 0);
  HWND h = CreateControl(args.parent, TOOLBARCLASSNAMEW, style, 0, L"", {0, 0, 100, ScaleByDpi(30)});
  ::SendMessageW(h, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
  ::SendMessageW(h, TB_SETEXTENDEDSTYLE, 0, TBSTYLE_EX_DOUBLEBUFFER | (args.showCaptions ? TBSTYLE_EX_MIXEDBUTTONS : 0));
  // Without an image list, buttons show captions only.
  if (args.images) ::SendMessageW(h, TB_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(args.images->Handle()));
  SetAlign(args.align);
  return h;
}

void ToolBar::AddButton(Action& action, std::wstring caption) {
  // Buttons and separators draw ids from the same counter starting at 1, so every entry gets a
  // distinct command id.
  auto binding = std::make_unique<Binding>(this, &action, nextId_++, std::move(caption));
  TBBUTTON b{};
  b.iBitmap = action.ImageIndex() >= 0 ? action.ImageIndex() : I_IMAGENONE;
  b.idCommand = binding->id;
  b.fsStyle = BTNS_BUTTON | BTNS_AUTOSIZE | (showCaptions_ ? BTNS_SHOWTEXT : 0);
  b.fsState = TBSTATE_ENABLED;
  std::wstring text = binding->caption.empty() ? action.Caption() : binding->caption;
  // iString points into text, which lives until after TB_ADDBUTTONSW below.
  b.iString = reinterpret_cast<INT_PTR>(text.c_str());
  ::SendMessageW(Handle(), TB_ADDBUTTONSW, 1, reinterpret_cast<LPARAM>(&b));
  // Update is applied before the binding is stored, so the new button shows the action's enabled,
  // checked and visible state immediately.
  Update(*binding);
  buttons_.push_back(std::move(binding));
  // Realign lets the parent's layout take in the bar with its new button.
  if (Parent()) Parent()->Realign();
}

void ToolBar::AddSeparator() {
  TBBUTTON b{};
  b.fsStyle = BTNS_SEP;
  // A separator takes an id so that later ids stay unique; it gets no binding and never executes
  // anything.
  b.idCommand = nextId_++;
  ::SendMessageW(Handle(), TB_ADDBUTTONSW, 1, reinterpret_cast<LPARAM>(&b));
}

int ToolBar::ButtonCount() const { return static_cast<int>(::SendMessageW(Handle(), TB_BUTTONCOUNT, 0, 0)); }

// Linear search in the order buttons were added: for an action bound twice, the first button
// answers.
ToolBar::Binding* ToolBar::Find(const Action& action) const {
  for (auto& b : buttons_)
    if (b->action == &action) return b.get();
  return nullptr;
}

void ToolBar::Update(Binding& b) {
  // Nothing is done for a bar without a window or for a binding whose action was destroyed.
  if (!Handle() || !b.action) return;
  std::wstring caption = b.caption.empty() ? b.action->Caption() : b.caption;
  TBBUTTONINFOW info{sizeof info};
  info.dwMask = TBIF_STATE | TBIF_TEXT | TBIF_IMAGE;
  // An action that is not visible hides its button rather than removing it, so the button keeps
  // its id and position.
  info.fsState = static_cast<BYTE>((b.action->Enabled() ? TBSTATE_ENABLED : 0) |
                                   (b.action->Checked() ? TBSTATE_CHECKED : 0) |
                                   (b.action->Visible() ? 0 : TBSTATE_HIDDEN));
  info.pszText = caption.data();
  info.iImage = b.action->ImageIndex() >= 0 ? b.action->ImageIndex() : I_IMAGENONE;
  ::SendMessageW(Handle(), TB_SETBUTTONINFOW, static_cast<WPARAM>(b.id), reinterpret_cast<LPARAM>(&info));
}

bool ToolBar::ButtonEnabled(const Action& action) const {
  Binding* b = Find(action);
  return b && ::SendMessageW(Handle(), TB_ISBUTTONENABLED, static_cast<WPARAM>(b->id), 0) != 0;
}

std::wstring ToolBar::ButtonCaption(const Action& action) const {
  Binding* b = Find(action);
  if (!b) return {};
  wchar_t text[256]{};
  TBBUTTONINFOW info{sizeof info};
  info.dwMask = TBIF_TEXT;
  info.pszText = text;
  // The 256-character buffer holds at most 255 characters plus the terminator.
  info.cchText = 255;
  // A negative answer means the control found no such button; an empty caption is returned.
  if (::SendMessageW(Handle(), TB_GETBUTTONINFOW, static_cast<WPARAM>(b->id), reinterpret_cast<LPARAM>(&info)) < 0)
    return {};
  return text;
}

bool ToolBar::ButtonVisible(const Action& action) const {
  Binding* b = Find(action);
  return b && ::SendMessageW(Handle(), TB_ISBUTTONHIDDEN, static_cast<WPARAM>(b->id), 0) == 0;
}

void ToolBar::ClickButton(const Action& action) {
  // A button the control shows as disabled does nothing, as with the mouse; the enabled state is
  // read from the control, not the action.
  if (Binding* b = Find(action); b && ButtonEnabled(action)) b->action->Execute();
}

// Command ids are matched against the bindings. A button whose action was destroyed still claims
// its command but executes nothing.
bool ToolBar::OnCommand(WORD, WORD id) {
  for (auto& b : buttons_) {
    if (b->id == id) {
      if (b->action) b->action->Execute();
      return true;
    }
  }
  return false;
}

bool ToolBar::OnNotify(NMHDR* header, LRESULT& result) {
  if (header->code == NM_CUSTOMDRAW) {
    const NMCUSTOMDRAW& draw = reinterpret_cast<NMTBCUSTOMDRAW*>(header)->nmcd;
    // The states in which the theme paints a background for the button.
    constexpr UINT kLitUp = CDIS_HOT | CDIS_SELECTED | CDIS_CHECKED | CDIS_INDETERMINATE | CDIS_MARKED;
    // Answering the pre-paint stage with CDRF_NOTIFYITEMDRAW makes the control ask again for each
    // button, where the resting state is recognised.
    if (draw.dwDrawStage == CDDS_PREPAINT)
      result = CDRF_NOTIFYITEMDRAW;
    else if (draw.dwDrawStage == CDDS_ITEMPREPAINT && !(draw.uItemState & kLitUp))
      // A button at rest has no background of its own in the theme: the theme's empty picture is not drawn
      // (under Wine, loading it and copying it through a transparency mask took a few milliseconds of the first
      // paint). Under the pointer, pressed or checked, the button is drawn as the theme has it.
      result = TBCDRF_NOBACKGROUND;
    else
      result = CDRF_DODEFAULT;
    return true;
  }
  if (header->code != TBN_GETINFOTIPW) return false;
  auto* tip = reinterpret_cast<NMTBGETINFOTIPW*>(header);
  for (auto& b : buttons_) {
    if (b->id == tip->iItem && b->action) {
      // The tooltip shows the hint, or the caption when the action has no hint.
      const std::wstring& hint = b->action->Hint().empty() ? b->action->Caption() : b->action->Hint();
      // The copy is limited to cchTextMax - 1 and terminated explicitly, because wcsncpy leaves no
      // terminator when the source fills the limit.
      std::wcsncpy(tip->pszText, hint.c_str(), static_cast<size_t>(tip->cchTextMax) - 1);
      tip->pszText[tip->cchTextMax - 1] = L'\0';
    }
  }
  result = 0;
  return true;
}

int ToolBar::PreferredHeight(int) {
  if (!Handle()) return -1;
  DWORD size = static_cast<DWORD>(::SendMessageW(Handle(), TB_GETBUTTONSIZE, 0, 0));
  // The high word of TB_GETBUTTONSIZE is the button height; 2 pixels at 96 dpi are added. -1 is
  // returned while there is no window.
  return HIWORD(size) + ScaleByDpi(2);
}

}  // namespace platform::win
