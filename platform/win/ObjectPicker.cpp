// The computer picker through the directory object picker's COM interface.
#include "platform/win/ObjectPicker.h"

#include <ole2.h>
#include <oaidl.h>
// After the OLE headers: it needs VARIANT, which the lean Windows header leaves out.
#include <objsel.h>

namespace platform::win {

namespace {

template <typename T>
struct Released {
  T* p = nullptr;
  ~Released() {
    if (p) p->Release();
  }
};

}  // namespace

bool PickComputer(HWND owner, std::wstring& computer) {
  computer.clear();
  ::OleInitialize(nullptr);  // the thread may already have it; the result does not matter
  Released<IDsObjectPicker> picker;
  if (FAILED(::CoCreateInstance(CLSID_DsObjectPicker, nullptr, CLSCTX_INPROC_SERVER, IID_IDsObjectPicker,
                                reinterpret_cast<void**>(&picker.p))))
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
  if (FAILED(picker.p->Initialize(&init))) return false;

  Released<IDataObject> selection;
  if (picker.p->InvokeDialog(owner, &selection.p) != S_OK || !selection.p) return false;  // S_FALSE: cancelled

  FORMATETC format{static_cast<CLIPFORMAT>(::RegisterClipboardFormatW(CFSTR_DSOP_DS_SELECTION_LIST)), nullptr,
                   DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  STGMEDIUM medium{};
  if (FAILED(selection.p->GetData(&format, &medium))) return false;
  if (const auto* list = static_cast<const DS_SELECTION_LIST*>(::GlobalLock(medium.hGlobal))) {
    if (list->cItems > 0 && list->aDsSelection[0].pwzName) computer = list->aDsSelection[0].pwzName;
    ::GlobalUnlock(medium.hGlobal);
  }
  ::ReleaseStgMedium(&medium);
  return !computer.empty();
}

}  // namespace platform::win
