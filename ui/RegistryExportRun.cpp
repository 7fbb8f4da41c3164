// The browser's exports, run off the window's thread.
#include "ui/RegistryExportRun.h"

#include <cwchar>

bool RunRegistryExport(TRegistryEnhancedVersion5File& file, const std::wstring& fileName, const std::wstring& caption,
                       const std::function<void()>& write) {
  // Becomes true only when the work reaches its last step, so it stays false when the work returns
  // at the cancel check.
  bool saved = false;
  platform::win::RunWithProgress({.caption = caption,
                                  .work =
                                      [&] {
                                        file.BeginFile(fileName);
                                        file.WriteHeader();
                                        write();
                                        // A cancel noticed after write returns before SaveToFile,
                                        // so the file named fileName is not saved.
                                        if (file.Progress().Cancelled()) return;
                                        file.SaveToFile(fileName);
                                        saved = true;
                                      },
                                  .state = [&] { return RegistryExportState(file.Progress()); },
                                  .cancel = [&] { file.Progress().Cancel(); }});
  return saved;
}

platform::win::ProgressState RegistryExportState(const TRegistryExportProgress& progress) {
  wchar_t size[32];
  // Bytes as megabytes with one decimal: 3,670,016 / 1,048,576 = 3.5, giving "3.5 MB"; swprintf
  // writes at most 32 wide characters, the terminator included.
  std::swprintf(size, 32, L"%.1f MB", static_cast<double>(progress.Bytes()) / (1024.0 * 1024.0));
  // For example "Exporting key 42 (3.5 MB written)", with the current key's name as the second
  // field.
  return {L"Exporting key " + std::to_wstring(progress.Keys()) + L" (" + size + L" written)", progress.Key()};
}
