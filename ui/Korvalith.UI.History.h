// List rows bound to one recorded registry change: the base row and the change-log page's row, which shows the
// change's kind, time of day, view, root, paths, names and data texts in the page's columns.
#pragma once
#include <string>

#include "platform/win/ListView.h"
#include "store/Korvalith.History.h"

// The caption and picture of a change's kind ("key added", image 0); any other kind is "unknown" with
// image -1 (the row keeps the picture it had).
const wchar_t* RegistryChangeCaption(TRegistryChangeEvent event);
int RegistryChangeImage(TRegistryChangeEvent event);

class TRegistryChangeListItem : public platform::win::ListItem {
 public:
  // Binds the row to a change (not owned: it lives in the change log's list until its next reload) and shows it.
  void SetChange(const TRegistryChange& change);
  const TRegistryChange* FChange = nullptr;

 protected:
  virtual void UpdateDisplay() = 0;
};

class TRegistryChangeLogListItem : public TRegistryChangeListItem {
 public:
  // Type, time, bitness, root key, path, old path, name, old name, data, old data; computed when the list
  // asks, so a log of many thousand changes copies no texts into its rows.
  std::wstring ColumnText(int column) const override;
  // Paths, names and data texts are shown as the change keeps them.
  const std::wstring* KeptColumnText(int column) const override;

 protected:
  void UpdateDisplay() override;
};
