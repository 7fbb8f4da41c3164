// The computer picker through the directory object picker's COM interface.
#include "platform/win/ObjectPicker.h"

#include <ole2.h>
#include <oaidl.h>
// After the OLE headers: it needs VARIANT, which the lean Windows header leaves out.
#include <objsel.h>

#include "platform/win/Handles.h"

namespace platform::win {

bool PickComputer(HWND owner, std::wstring& computer) {
  computer.clear();
  ::OleInitialize(nullptr);  // the thread may already have it; the result does not matter
  ComPtr<IDsObjectPicker> picker;
  if (FAILED(::CoCreateInstance(CLSID_DsObjectPicker, nullptr, CLSCTX_INPROC_SERVER, IID_IDsObjectPicker,
                                picker.PutVoid())))
    return false;

  DSOP_SCOPE_INIT_INFO scope{};
  scope.cbSize = sizeof(scope);
  scope.flType = DSOP_SCOPE_TYPE_UPLEVEL_JOINED_DOMAIN | DSOP_SCOPE_TYPE_DOWNLEVEL_JOINED_DOMAIN |
                 DSOP_SCOPE_TYPE_GLOBAL_CATALOG | DSOP_SCOPE_TYPE_WORKGROUP;
  scope.FilterFlags.Uplevel.flBothModes = DSOP_FILTER_COMPUTERS;
  scope.FilterFlags.flDownlevel = DSOP_DOWNLEVEL_FILTER_COMPUTERS;
  DSOP_INIT_INFO init{};
  init.cbSize = sizeof(init);
  init.cDsScopeInfos = 1;
  init.aDsScopeInfos = &scope;
  if (FAILED(picker->Initialize(&init))) return false;

  ComPtr<IDataObject> selection;
  if (picker->InvokeDialog(owner, selection.Put()) != S_OK || !selection) return false;  // S_FALSE: cancelled

  FORMATETC format{static_cast<CLIPFORMAT>(::RegisterClipboardFormatW(CFSTR_DSOP_DS_SELECTION_LIST)), nullptr,
                   DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  STGMEDIUM medium{};
  if (FAILED(selection->GetData(&format, &medium))) return false;
  if (const auto* list = static_cast<const DS_SELECTION_LIST*>(::GlobalLock(medium.hGlobal))) {
    if (list->cItems > 0 && list->aDsSelection[0].pwzName) computer = list->aDsSelection[0].pwzName;
    ::GlobalUnlock(medium.hGlobal);
  }
  ::ReleaseStgMedium(&medium);
  return !computer.empty();
}

}  // namespace platform::win
