// What the Win32 layer adds to every message: 100,000 messages sent to a list view of the layer and to a bare
// list view of the same class in the same run, and 100,000 notifications reflected by a layer panel to its list
// against the same notifications to a bare parent. Pairs alternate which side goes first; the ratio is the
// median of the paired ratios.
//   bench_MessageRouting        prints both sides' times and `ratio message-routing R 1.3`
#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

#include "platform/win/Application.h"
#include "platform/win/Form.h"
#include "platform/win/ListView.h"
#include "platform/win/Panel.h"

namespace {

constexpr int kMessages = 100000;
constexpr int kPairs = 9;

double Microseconds(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Sends the same message kMessages times.
void Send(HWND target, UINT msg, WPARAM wp, LPARAM lp) {
  for (int i = 0; i < kMessages; ++i) ::SendMessageW(target, msg, wp, lp);
}

struct Side {
  std::vector<double> layer, bare, ratios;
};

// Times layer and bare in alternating pairs.
Side Pairs(const std::function<void()>& layer, const std::function<void()>& bare) {
  Side side;
  layer();  // warm both paths once
  bare();
  for (int pair = 0; pair < kPairs; ++pair) {
    double l = 0, b = 0;
    if (pair % 2 == 0) {
      l = Microseconds(layer);
      b = Microseconds(bare);
    } else {
      b = Microseconds(bare);
      l = Microseconds(layer);
    }
    side.layer.push_back(l);
    side.bare.push_back(b);
    side.ratios.push_back(b > 0 ? l / b : 0);
  }
  return side;
}

void Print(const char* what, const Side& side) {
  std::printf("%s: layer %.3f us, bare %.3f us per message (medians of %d pairs of %d), median ratio %.2f\n", what,
              Median(side.layer) / kMessages, Median(side.bare) / kMessages, kPairs, kMessages, Median(side.ratios));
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

  const Side messages =
      Pairs([&] { Send(layerList.Handle(), LVM_GETITEMCOUNT, 0, 0); }, [&] { Send(bareList, LVM_GETITEMCOUNT, 0, 0); });

  // A notification that no one handles: the layer's parent looks up the control and offers it the code.
  NMHDR layerHeader{layerList.Handle(), 0, static_cast<UINT>(NM_OUTOFMEMORY)};
  NMHDR bareHeader{bareList, 0, static_cast<UINT>(NM_OUTOFMEMORY)};
  const Side notifications = Pairs([&] { Send(panel.Handle(), WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&layerHeader)); },
                                   [&] { Send(bareHost, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&bareHeader)); });

  Print("messages to a list view", messages);
  Print("notifications to the list view's parent", notifications);
  std::printf("ratio message-routing %.2f 1.3\n", Median(messages.ratios));
  form.Destroy();
  return 0;
}
