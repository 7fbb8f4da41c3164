// What the Win32 layer adds to every message: 100,000 messages sent to a list view of the layer and to a bare
// list view of the same class in the same run, and 100,000 notifications reflected by a layer panel to its list
// against the same notifications to a bare parent. Pairs alternate which side goes first; the ratio is the
// median of the paired ratios.
//   bench_MessageRouting        prints both sides' times and `ratio message-routing R 1.3`
#include <windows.h>
#include <commctrl.h>

#include <cstdio>

#include "bench/PairedRuns.h"
#include "platform/win/Application.h"
#include "platform/win/Form.h"
#include "platform/win/ListView.h"
#include "platform/win/Panel.h"

namespace {

constexpr int kMessages = 100000;
constexpr int kPairs = 9;

// Sends the same message kMessages times; the milliseconds it took.
double Send(HWND target, UINT msg, WPARAM wp, LPARAM lp) {
  return bench::TimeMs([&] {
    for (int i = 0; i < kMessages; ++i) ::SendMessageW(target, msg, wp, lp);
  });
}

void Print(const char* what, const bench::PairedTimes& times) {
  const double perMessage = 1000.0 / kMessages;  // microseconds per message in a millisecond of a run
  std::printf("%s: layer %.3f us, bare %.3f us per message (medians of %zu pairs of %d), median ratio %.2f\n", what,
              times.Program() * perMessage, times.Floor() * perMessage, times.ratios.size(), kMessages, times.Ratio());
}

}  // namespace

int wmain() {
  auto& app = platform::win::Application::Instance();
  app.Initialize();
  platform::win::Form form;
  form.Create({L"Message routing", 600, 400});

  platform::win::Panel panel;
  panel.Create({.parent = &form, .bounds = {0, 0, 300, 400}, .align = platform::win::Align::Left});
  platform::win::ListView layerList;
  layerList.Create({.parent = &panel, .align = platform::win::Align::Client, .columns = {{L"Name", 100}}});

  // The bare side: a plain window of the default procedure holding a list view that nothing subclasses.
  WNDCLASSEXW wc{sizeof wc};
  wc.lpfnWndProc = ::DefWindowProcW;
  wc.hInstance = ::GetModuleHandleW(nullptr);
  wc.lpszClassName = L"KorvalithBareHost";
  ::RegisterClassExW(&wc);
  HWND bareHost = ::CreateWindowExW(0, wc.lpszClassName, L"", WS_CHILD | WS_VISIBLE, 300, 0, 300, 400, form.Handle(),
                                    nullptr, wc.hInstance, nullptr);
  HWND bareList = ::CreateWindowExW(0, WC_LISTVIEWW, L"", WS_CHILD | WS_VISIBLE | LVS_REPORT, 0, 0, 300, 400, bareHost,
                                    nullptr, wc.hInstance, nullptr);
  form.Show();
  app.ProcessMessages();

  const bench::PairedTimes messages =
      bench::RunPairs(kPairs, [&] { return Send(layerList.Handle(), LVM_GETITEMCOUNT, 0, 0); },
                      [&] { return Send(bareList, LVM_GETITEMCOUNT, 0, 0); });

  // A notification that no one handles: the layer's parent looks up the control and offers it the code.
  NMHDR layerHeader{layerList.Handle(), 0, static_cast<UINT>(NM_OUTOFMEMORY)};
  NMHDR bareHeader{bareList, 0, static_cast<UINT>(NM_OUTOFMEMORY)};
  const bench::PairedTimes notifications = bench::RunPairs(
      kPairs, [&] { return Send(panel.Handle(), WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&layerHeader)); },
      [&] { return Send(bareHost, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&bareHeader)); });

  Print("messages to a list view", messages);
  Print("notifications to the list view's parent", notifications);
  bench::PrintRatio("message-routing", messages.Ratio(), 1.3);
  form.Destroy();
  return 0;
}
