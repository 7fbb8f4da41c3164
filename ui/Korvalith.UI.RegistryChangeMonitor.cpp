// The browser page's key change monitor: one registration, one wait in short slices, at most one report.
#include "ui/Korvalith.UI.RegistryChangeMonitor.h"

#include <exception>
#include <memory>
#include <random>

#include "platform/FileIO.h"
#include "platform/Utf8.h"
#include "registry/Registry.h"

namespace {

// The debugger output takes 8-bit lines; paths and names go there as UTF-8.
void Trace(const std::string& line) { OutputDebugStringA(line.c_str()); }

std::string LocationText(TRootKey root, const std::wstring& keyPath) {
  return TRegistryRootKeyHelper::ToLongNameUTF8(root) + TRegistryPathHelper::ToUTF8(keyPath);
}

unsigned DrawNumber() {
  thread_local std::mt19937 generator{std::random_device{}()};
  return std::uniform_int_distribution<unsigned>(0, 99999)(generator);
}

// A clash of names is rare; a handful of draws is plenty, and bounded so that a name space someone
// fills on purpose cannot keep the monitor busy.
constexpr int kEventNameDraws = 64;
constexpr DWORD kWaitSliceMs = 100;
// The change filter: a direct subkey added, deleted or renamed, or a value written or deleted.
constexpr DWORD kNotifyFilter = REG_NOTIFY_CHANGE_NAME | REG_NOTIFY_CHANGE_LAST_SET;

struct HandleCloser {
  void operator()(HANDLE handle) const {
    if (handle) CloseHandle(handle);
  }
};
using UniqueEvent = std::unique_ptr<std::remove_pointer_t<HANDLE>, HandleCloser>;

}  // namespace

TRegistryChangeMonitorThread::TRegistryChangeMonitorThread()
    : FEnded(CreateEventW(nullptr, TRUE, FALSE, nullptr), HandleCloser()) {}

TRegistryChangeMonitorThread::~TRegistryChangeMonitorThread() {
  if (FThread.joinable()) {
    Terminate();
    FThread.join();
  }
}

void TRegistryChangeMonitorThread::Start() {
  // A self-freeing thread deletes its object at the end of Run, so nobody may join it, and its handle must
  // not live in the object, which may be gone before the starting call returns.
  if (FreeOnTerminate) {
    std::thread([this] { Run(); }).detach();
    return;
  }
  FThread = std::thread([this] { Run(); });
}

void TRegistryChangeMonitorThread::WaitFor() {
  if (FThread.joinable()) FThread.join();
}

bool TRegistryChangeMonitorThread::CallSynchronized(const std::function<void()>& call) {
  if (Synchronize) return Synchronize(call);
  call();
  return true;
}

void TRegistryChangeMonitorThread::Run() {
  Execute();
  bool delivered = false;
  try {
    delivered = CallSynchronized([this] {
      if (OnTerminate) OnTerminate(*this);
    });
  } catch (const std::exception& error) {
    Trace(std::string("TRegistryChangeMonitorThread termination exception: ") + error.what());
  }
  // The owner forgets a monitor when the notice reaches it or when it asks the monitor to stop. A notice
  // that could not be delivered to an owner that never asked means the owner may still hold this object:
  // keeping it is then the safe choice.
  const std::shared_ptr<void> ended = FEnded;
  if (FreeOnTerminate && (delivered || Terminated())) delete this;
  if (ended) SetEvent(ended.get());
}

std::wstring TRegistryChangeMonitorThread::EventName(TRootKey root, unsigned number) {
  return L"KorvalithNotify_" + TRegistryRootKeyHelper::ToLongName(root) + L"_" + std::to_wstring(number);
}

HANDLE TRegistryChangeMonitorThread::CreateUniqueEvent(TRootKey root, std::wstring& lastName) {
  return CreateUniqueEvent(root, lastName, DrawNumber);
}

HANDLE TRegistryChangeMonitorThread::CreateUniqueEvent(TRootKey root, std::wstring& lastName,
                                                      const std::function<unsigned()>& drawNumber) {
  for (int draw = 0; draw < kEventNameDraws; ++draw) {
    lastName = EventName(root, drawNumber());
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, lastName.c_str());
    if (event && GetLastError() != ERROR_ALREADY_EXISTS) return event;
    // Someone else holds this name (as an event, or as another kind of object): draw again.
    if (event) CloseHandle(event);
  }
  return nullptr;
}

void TRegistryChangeMonitorThread::Execute() {
  try {
    TRegistry registry(KEY_READ | TRegistryBitnessHelper::AccessFlag(FBitness));
    registry.SetRootKey(FRootKey);
    if (!registry.OpenKey(FKeyPath, false)) return;

    std::wstring eventName;
    UniqueEvent event(CreateUniqueEvent(FRootKey, eventName));
    if (!event) {
      Trace("Unable to create event named " + platform::WideToUtf8(eventName));
      return;
    }
    Trace("Executing registry key monitor for " + LocationText(FRootKey, FKeyPath));

    ResetEvent(event.get());
    const LONG code = RegNotifyChangeKeyValue(registry.CurrentKey(), FALSE, kNotifyFilter, event.get(), TRUE);
    if (code != ERROR_SUCCESS) {
      Trace("RegNotifyChangeKeyValue failed: " + platform::WideToUtf8(platform::SystemErrorText(static_cast<DWORD>(code))));
      return;
    }

    DWORD wait = WAIT_TIMEOUT;
    do {
      wait = WaitForSingleObject(event.get(), kWaitSliceMs);
    } while (wait == WAIT_TIMEOUT && !Terminated());

    if (wait == WAIT_OBJECT_0 && !Terminated()) {
      Trace("Received signal for registry key monitor for " + LocationText(FRootKey, FKeyPath));
      CallSynchronized([this] {
        // A page may stop its monitor while this report waits for the UI thread: then it is stale.
        if (FOnNotify && !Terminated()) FOnNotify(*this);
      });
    }
    // The event closes before the key and the registry object go, the reverse of their making.
  } catch (const std::exception& error) {
    Trace(std::string("TRegistryChangeMonitorThread.Execute exception: ") + error.what());
  }
}
