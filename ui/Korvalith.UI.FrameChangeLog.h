// The change-log page: every change recorded in the change log database, over all sessions, one group per
// session, newest first; a change's key opens in a browser tab.
#pragma once
#include <functional>
#include <string>

#include "platform/win/Action.h"
#include "platform/win/ImageList.h"
#include "platform/win/Label.h"
#include "platform/win/ListView.h"
#include "platform/win/Menu.h"
#include "platform/win/Panel.h"
#include "registry/RegistryHelpers.h"

class TRegistryChangeLog;
struct TRegistryChange;

// The location a change row opens: its key (a deleted key's parent, which still exists) and the value it names.
struct TChangeLocation {
  TRootKey root = 0;
  std::wstring keyPath;
  std::wstring valueName;
  TRegistryBitness bitness = rbSystem;
};
TChangeLocation ChangeLocation(const TRegistryChange& change);

// The header of the group of a session id that has no row in the sessions table.
std::wstring UnrecordedSessionName(int sessionId);

class TFrameChangeLog : public platform::win::Frame {
 public:
  // Root key, key path, value name, view.
  using TOpenLocationEvent = std::function<void(TRootKey root, const std::wstring& keyPath,
                                                const std::wstring& valueName, TRegistryBitness bitness)>;

  // Builds the page as a child of its owner (a tab sheet), which it fills.
  explicit TFrameChangeLog(platform::win::Window* owner);
  ~TFrameChangeLog() override;

  // Rereads sessions and changes from the database and shows them all again.
  void RefreshChangeLog();
  // Opens the selected change's location (OnOpenLocation); nothing without a selected change.
  void OpenSelectedChange();
  void UpdateActions();

  TRegistryChangeLog* FChangeLog = nullptr;  // the session's change log; set and owned by the tab sheet
  // Why there is no change log, shown above the empty list; set by the tab sheet when the log cannot be opened.
  std::wstring FUnavailable;
  TOpenLocationEvent OnOpenLocation;

  platform::win::ImageList& ImageList1;  // the change kinds' pictures, shared by every page
  platform::win::ActionList alChangeLog;
  platform::win::Action aOpenChange;
  platform::win::PopupMenu pmChangeLog;
  platform::win::ListView lvChangeLog;
  platform::win::Label lblUnavailable;  // made only when there is no change log

 private:
  // Groups and rows from what the last reload read.
  void FillRows();
};
