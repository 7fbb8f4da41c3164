// The worker that watches the browser page's current key: it waits for one change of the key's values or
// direct subkeys, reports it once on the UI thread and ends.
#pragma once
#include <windows.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "registry/RegistryHelpers.h"

class TRegistryChangeMonitorThread {
 public:
  using TNotifyEvent = std::function<void(TRegistryChangeMonitorThread& sender)>;
  // Runs a call on the UI thread and waits for it; false when the call was dropped (the page is gone).
  using TSynchronizer = std::function<bool(const std::function<void()>& call)>;

  // Created suspended: set the fields, then Start.
  TRegistryChangeMonitorThread();
  TRegistryChangeMonitorThread(const TRegistryChangeMonitorThread&) = delete;
  TRegistryChangeMonitorThread& operator=(const TRegistryChangeMonitorThread&) = delete;
  // Only for a monitor without free-on-terminate: asks it to stop and waits for it.
  ~TRegistryChangeMonitorThread();

  void Start();
  // Asks the thread to stop; it notices within one wait slice.
  void Terminate() { FTerminated.store(true); }
  bool Terminated() const { return FTerminated.load(); }
  // Waits for a monitor without free-on-terminate to end.
  void WaitFor();
  // A manual-reset event signalled once the thread has ended (a self-freeing monitor has then freed itself).
  // Shared, so that an owner can wait for the end of a monitor it no longer holds.
  std::shared_ptr<void> EndedEvent() const { return FEnded; }

  TRegistryBitness FBitness = rb32Bit;
  std::wstring FKeyPath;
  TNotifyEvent FOnNotify;
  TRootKey FRootKey = 0;

  // Set before Start. With FreeOnTerminate the thread deletes itself after its termination notice, which
  // runs through Synchronize on the UI thread like the report does (or once it was asked to stop).
  bool FreeOnTerminate = false;
  TNotifyEvent OnTerminate;
  TSynchronizer Synchronize;

  // The event's name for a root key and a drawn number: "KorvalithNotify_HKEY_CURRENT_USER_4711".
  static std::wstring EventName(TRootKey root, unsigned number);
  // A new manual-reset event, not signalled, under a name nobody else holds: when a drawn name is
  // already in use, another process could signal or hold it, so a new number is drawn. nullptr when
  // no event could be made; lastName is the last name tried.
  static HANDLE CreateUniqueEvent(TRootKey root, std::wstring& lastName);
  // The same with the numbers drawn by drawNumber (0 to 99999).
  static HANDLE CreateUniqueEvent(TRootKey root, std::wstring& lastName, const std::function<unsigned()>& drawNumber);

  // The thread's work; public so that a test can run it on its own thread.
  void Execute();

 private:
  void Run();
  bool CallSynchronized(const std::function<void()>& call);

  std::atomic<bool> FTerminated{false};
  std::shared_ptr<void> FEnded;
  std::thread FThread;
};
