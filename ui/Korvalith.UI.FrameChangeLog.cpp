// The change-log page: the change log database's sessions as groups (newest first) and its changes as rows of
// a virtual list, rebuilt whenever the page is shown; a row's key opens in a browser tab.
#include "ui/Korvalith.UI.FrameChangeLog.h"

#include <functional>
#include <map>
#include <memory>

#include "platform/win/Application.h"
#include "platform/win/Prompts.h"
#include "platform/win/WinUtil.h"
#include "store/Korvalith.ChangeLog.h"
#include "store/Korvalith.Portable.h"
#include "ui/Korvalith.UI.History.h"
#include "ui/Korvalith.UI.Pictures.h"
#include "ui/ListViewGroups.h"

using platform::win::Align;

TChangeLocation ChangeLocation(const TRegistryChange& change) {
  TChangeLocation location{change.RootKey, change.KeyPath, change.ValueName, change.Bitness};
  if (change.Event == rceKeyDeleted) location.keyPath = ParentKeyPath(change.KeyPath);  // what is left to look at
  return location;
}

std::wstring UnrecordedSessionName(int sessionId) {
  return L"Session " + std::to_wstring(sessionId) + L" (no session record)";
}

TFrameChangeLog::TFrameChangeLog(platform::win::Window* owner)
    : ImageList1(PictureList(TPictureList::ChangeKinds, 16)), aOpenChange(L"Open in browser") {
  Create(owner);
  SetFont(platform::win::MakeFont(L"Work Sans", 9));

  aOpenChange.SetEnabled(false);
  aOpenChange.onExecute = [this] { OpenSelectedChange(); };
  alChangeLog.Add(aOpenChange);
  AddActionList(&alChangeLog);
  pmChangeLog.Add(aOpenChange);
  pmChangeLog.onPopup = [this] { UpdateActions(); };

  lvChangeLog.Create({.parent = this,
                      .align = Align::Client,
                      .columns = {{L"Type", 128},
                                  {L"Time", 90},
                                  {L"Bitness", 64},
                                  {L"Root Key", 64},
                                  {L"Path", 50, 50, true},
                                  {L"Old Path", 50, 50, true},
                                  {L"Name", 50, 50, true},
                                  {L"Old Name", 50, 50, true},
                                  {L"Data", 50, 50, true},
                                  {L"Old Data", 50, 50, true}},
                      .smallImages = &ImageList1,
                      .border = false,
                      .virtualRows = true});  // a log of many sessions holds tens of thousands of changes
  lvChangeLog.SetPopupMenu(&pmChangeLog);
  lvChangeLog.onSelectItem = [this](platform::win::ListItem&, bool) { UpdateActions(); };
  lvChangeLog.onDoubleClick = [this] { aOpenChange.Execute(); };
  lvChangeLog.onKeyDown = [this](WORD key) {
    if (key == VK_RETURN) aOpenChange.Execute();
  };
  Realign();
}

TFrameChangeLog::~TFrameChangeLog() {
  // The rows go with the list before the log's changes they point at can be freed.
  Destroy();
}

void TFrameChangeLog::RefreshChangeLog() {
  if (!FChangeLog) {
    if (FUnavailable.empty() || lblUnavailable.Handle()) return;
    lblUnavailable.Create({.parent = this, .caption = FUnavailable, .align = Align::Top, .wordWrap = true});
    lblUnavailable.SetMargins(platform::win::Margins::All(platform::win::ScaleByDpi(6)));
    Realign();
    return;
  }
  SetGroupViewEnabled(&lvChangeLog, true);
  std::wstring failure;
  {
    platform::win::ListUpdateScope update(lvChangeLog);
    // The rows point into the change list that the reload replaces: they go first.
    lvChangeLog.Clear();
    RemoveListViewGroups(&lvChangeLog);
    try {
      FChangeLog->Reload();
      FillRows();
    } catch (const std::exception& error) {
      // A damaged log leaves the page empty; the program and the other tabs go on.
      platform::win::Trace(L"[!] " + platform::win::ExceptionMessage(error));
      lvChangeLog.Clear();
      failure = DataFileFailureText(error);
    }
  }
  UpdateActions();
  if (!failure.empty())
    platform::win::ShowError(L"Unable to read the change log \"" + FChangeLog->DatabaseFileName() + L"\": " +
                             failure + L".");
}

void TFrameChangeLog::FillRows() {
  // One group per session, the newest (highest id) first like the changes; a change whose session has no
  // record still shows, in a group of its own.
  std::map<int32_t, std::wstring, std::greater<>> groups(FChangeLog->Sessions.begin(), FChangeLog->Sessions.end());
  for (const auto& change : FChangeLog->Changes)
    if (!FChangeLog->Sessions.contains(change->SessionID))
      groups.try_emplace(change->SessionID, UnrecordedSessionName(change->SessionID));
  for (const auto& [id, name] : groups) AppendListViewGroup(&lvChangeLog, name, id);

  for (const auto& change : FChangeLog->Changes) {
    auto& row =
        static_cast<TRegistryChangeLogListItem&>(lvChangeLog.Add(std::make_unique<TRegistryChangeLogListItem>()));
    row.SetChange(*change);
  }
}

void TFrameChangeLog::OpenSelectedChange() {
  auto* row = dynamic_cast<TRegistryChangeListItem*>(lvChangeLog.Selected());
  if (!row || !row->FChange || !OnOpenLocation) return;
  const TChangeLocation location = ChangeLocation(*row->FChange);
  OnOpenLocation(location.root, location.keyPath, location.valueName, location.bitness);
}

void TFrameChangeLog::UpdateActions() { aOpenChange.SetEnabled(lvChangeLog.Selected() != nullptr); }
