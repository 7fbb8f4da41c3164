// Actions and action lists.
#include "platform/win/Action.h"

#include <algorithm>

namespace platform::win {

namespace {

// F-keys are counted from VK_F1, so VK_F5 gives 5 - 1 + 1 = "F5". Virtual-key codes for digits and
// letters equal their characters, so the code itself is the text.
std::wstring KeyName(WORD key) {
  if (key >= VK_F1 && key <= VK_F24) return L"F" + std::to_wstring(key - VK_F1 + 1);
  if ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z')) return std::wstring(1, static_cast<wchar_t>(key));
  switch (key) {
    case VK_DELETE: return L"Del";
    case VK_INSERT: return L"Ins";
    case VK_RETURN: return L"Enter";
    case VK_ESCAPE: return L"Esc";
    case VK_BACK: return L"Backspace";
    case VK_TAB: return L"Tab";
    case VK_SPACE: return L"Space";
    case VK_HOME: return L"Home";
    case VK_END: return L"End";
    case VK_PRIOR: return L"PgUp";
    case VK_NEXT: return L"PgDn";
    case VK_LEFT: return L"Left";
    case VK_RIGHT: return L"Right";
    case VK_UP: return L"Up";
    case VK_DOWN: return L"Down";
  }
  // Anything else by the keyboard's own name for it.
  wchar_t name[64]{};
  // GetKeyNameTextW takes the scan code in bits 16 to 23, hence the shift. A key with no name
  // falls back to its number, so code 200 reads "#200".
  LONG scan = static_cast<LONG>(::MapVirtualKeyW(key, MAPVK_VK_TO_VSC)) << 16;
  if (::GetKeyNameTextW(scan, name, 64) > 0) return name;
  return L"#" + std::to_wstring(key);
}

}  // namespace

// Modifiers always come in the order Ctrl, Shift, Alt, so ctrl and shift with 'G' give
// "Ctrl+Shift+G". An empty shortcut gives empty text rather than a key name.
std::wstring ShortCut::Text() const {
  if (Empty()) return {};
  std::wstring s;
  if (ctrl) s += L"Ctrl+";
  if (shift) s += L"Shift+";
  if (alt) s += L"Alt+";
  return s + KeyName(key);
}

// The high bit (0x8000) of GetKeyState marks a modifier as down.
ShortCut ShortCutFromKey(WORD key) {
  return {key, (::GetKeyState(VK_CONTROL) & 0x8000) != 0, (::GetKeyState(VK_SHIFT) & 0x8000) != 0,
          (::GetKeyState(VK_MENU) & 0x8000) != 0};
}

Action::Action(std::wstring caption, int imageIndex, ShortCut shortCut)
    : caption_(std::move(caption)), shortCut_(shortCut), imageIndex_(imageIndex) {}

// clients_ is emptied before anyone is told, so a client that calls RemoveClient from
// ActionDestroyed finds nothing to erase. The loop runs over the copy.
Action::~Action() {
  // Clients drop their reference; a copy, since a client may unregister while being told.
  auto clients = clients_;
  clients_.clear();
  for (ActionClient* c : clients) c->ActionDestroyed(*this);
}

// Looping over a copy keeps the loop valid if a client adds or removes itself while being told.
void Action::Changed() {
  auto clients = clients_;
  for (ActionClient* c : clients) c->ActionChanged(*this);
}

// An unchanged value returns early, so clients hear only real changes: SetEnabled(true) on an
// enabled action raises no ActionChanged.
#define KV_ACTION_SETTER(Name, field, Type) \
  void Action::Name(Type value) {           \
    if (field == value) return;             \
    field = value;                          \
    Changed();                              \
  }
KV_ACTION_SETTER(SetCaption, caption_, const std::wstring&)
KV_ACTION_SETTER(SetHint, hint_, const std::wstring&)
KV_ACTION_SETTER(SetShortCut, shortCut_, const ShortCut&)
KV_ACTION_SETTER(SetImageIndex, imageIndex_, int)
KV_ACTION_SETTER(SetEnabled, enabled_, bool)
KV_ACTION_SETTER(SetChecked, checked_, bool)
KV_ACTION_SETTER(SetVisible, visible_, bool)
KV_ACTION_SETTER(SetImages, images_, ImageList*)
#undef KV_ACTION_SETTER

std::function<void()> Action::beforeAnyCommand;

void Action::BeforeCommand() {
  if (beforeAnyCommand) beforeAnyCommand();
}

// A disabled action returns false before beforeAnyCommand runs. An auto-check toggle goes through
// SetChecked, so clients see the new check before onExecute. The result is true even with no
// onExecute.
bool Action::Execute() {
  if (!enabled_) return false;
  BeforeCommand();
  if (autoCheck_) SetChecked(!checked_);
  if (onExecute) onExecute();
  return true;
}

// Adding a client twice keeps one entry, so it is told once per change.
void Action::AddClient(ActionClient* client) {
  if (std::find(clients_.begin(), clients_.end(), client) == clients_.end()) clients_.push_back(client);
}

void Action::RemoveClient(ActionClient* client) {
  clients_.erase(std::remove(clients_.begin(), clients_.end(), client), clients_.end());
}

// Category is stored without telling clients. The other setters notify only when their value
// changes.
void InitAction(Action& action, const wchar_t* caption, const wchar_t* category, int image, bool enabled,
                ShortCut shortCut) {
  action.SetCaption(caption);
  action.SetCategory(category);
  action.SetImageIndex(image);
  action.SetEnabled(enabled);
  action.SetShortCut(shortCut);
}

// Only the open dialog insists on an existing file.
FileAction::FileAction(Kind kind, std::wstring caption, int imageIndex, ShortCut shortCut)
    : Action(std::move(caption), imageIndex, shortCut), kind_(kind) {
  dialog.fileMustExist = kind == Kind::Open;
}

// The dialog works on a copy, so the chosen name never lands in dialog. True is returned even
// after cancel: the action was enabled and ran its dialog. Auto-check is not applied here.
bool FileAction::Execute() {
  if (!Enabled()) return false;
  BeforeCommand();
  if (onBeforeExecute) onBeforeExecute();
  FileDialogArgs args = dialog;
  bool chosen = kind_ == Kind::Open ? CurrentPrompts().OpenFile(args) : CurrentPrompts().SaveFile(args);
  if (chosen) {
    if (onExecute) onExecute();
    if (onAccept) onAccept(args.fileName);
  }
  return true;
}

// Only a pointer is kept, so the action must outlive the list's use. Duplicates are not checked.
void ActionList::Add(Action& action) {
  actions_.push_back(&action);
  if (images_) action.SetImages(images_);
}

void ActionList::Add(std::initializer_list<Action*> actions) {
  for (Action* a : actions) Add(*a);
}

// Every action added so far takes the new images, including nullptr.
void ActionList::SetImages(ImageList* images) {
  images_ = images;
  for (Action* a : actions_) a->SetImages(images);
}

// Actions are searched in the order they were added. The first visible one with the shortcut takes
// it, and later actions with the same key never run.
bool ActionList::IsShortCut(const ShortCut& shortCut) {
  if (shortCut.Empty()) return false;
  for (Action* a : actions_) {
    if (a->GetShortCut() == shortCut && a->Visible()) {
      // A disabled action keeps its key: the key does nothing, as the command would.
      a->Execute();
      return true;
    }
  }
  return false;
}

}  // namespace platform::win
