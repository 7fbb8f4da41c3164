// Reads ".reg" files, in the UTF-16 "version 5" form and in the older 8-bit REGEDIT4 form, and
// applies their key and value lines to the registry once every line was read.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "registry/Registry.RegFile.Target.h"

class ERegistryException;

// Every error about the contents of a file derives from this one, so that a caller can tell a
// bad file from a failed registry write (ERegistryException).
class RegistryReaderException : public std::runtime_error {
 public:
  explicit RegistryReaderException(std::wstring message);
  const std::wstring& Message() const { return FMessage; }
  const char* what() const noexcept override { return FWhat.c_str(); }
  // The line of the file the error is about (the first line of continued data); 0 when it is
  // about the file as a whole.
  int LineNumber() const { return FLineNumber; }
  // Puts the line, and the file when it is known, before the message.
  void Locate(int lineNumber, const std::wstring& fileName);

 private:
  std::wstring FMessage;
  std::string FWhat;
  int FLineNumber = 0;
};

// Each is made from the offending line (for continued data: the lines joined) or the pending text.
class ERegistryReaderDataLineFormatUnknownException : public RegistryReaderException {
 public:
  explicit ERegistryReaderDataLineFormatUnknownException(std::wstring_view text);
};
class ERegistryReaderInvalidIntegerLineException : public RegistryReaderException {
 public:
  explicit ERegistryReaderInvalidIntegerLineException(std::wstring_view text);
};
class ERegisterReaderUnfinishedMultiLineDataAtFileEndException : public RegistryReaderException {
 public:
  explicit ERegisterReaderUnfinishedMultiLineDataAtFileEndException(std::wstring_view text);
};
// The file's last line, which no line break ends, holds data shorter than any tool writes it (fewer than eight
// digits of a DWORD, one digit of a last hex byte, a QWORD of fewer than eight bytes, UTF-16 text of an odd number
// of bytes): the file was cut off inside it.
class ERegistryReaderCutOffLineException : public RegistryReaderException {
 public:
  explicit ERegistryReaderCutOffLineException(std::wstring_view text);
};
class ERegistryReaderValueBeforeRegistryKeyEncounteredException : public RegistryReaderException {
 public:
  explicit ERegistryReaderValueBeforeRegistryKeyEncounteredException(std::wstring_view text);
};
class ERegistryReaderInvalidDataLineException : public RegistryReaderException {
 public:
  explicit ERegistryReaderInvalidDataLineException(std::wstring_view text);
};
// A key line that would delete everything below a root key, such as [-HKEY_CURRENT_USER].
class ERegistryReaderRootKeyDeletionException : public RegistryReaderException {
 public:
  explicit ERegistryReaderRootKeyDeletionException(std::wstring_view text);
};
// A key line whose root is none of the registry's root keys.
class ERegistryReaderUnknownRootKeyException : public RegistryReaderException {
 public:
  explicit ERegistryReaderUnknownRootKeyException(std::wstring_view text);
};
// A key or value name holding a NUL character, which the registry would cut short, so that the
// line would be applied to another key or value than the one it names.
class ERegistryReaderNulInNameException : public RegistryReaderException {
 public:
  explicit ERegistryReaderNulInNameException(std::wstring_view text);
};
// A key or value name beyond what the registry takes: a key name of more than 255 characters, a key path
// deeper than 512 levels or longer than 32,766 characters, a value name of more than 16,383 characters.
// The registry would refuse it, or cut it short and write elsewhere, once part of the file was applied.
class ERegistryReaderNameTooLongException : public RegistryReaderException {
 public:
  ERegistryReaderNameTooLongException(std::wstring_view what, std::wstring_view text);
};
// A header line with more after the header than a blank and text: a character glued to it or a control character,
// which is damage.
class ERegistryReaderInvalidHeaderLineException : public RegistryReaderException {
 public:
  explicit ERegistryReaderInvalidHeaderLineException(std::wstring_view text);
};
// A key line whose path holds an empty key name, as two backslashes in a row: the registry refuses the key only
// once the keys before it were written.
class ERegistryReaderEmptyKeyNameException : public RegistryReaderException {
 public:
  explicit ERegistryReaderEmptyKeyNameException(std::wstring_view text);
};
// A key line under a root that holds no keys that can be created or deleted (HKEY_PERFORMANCE_DATA).
class ERegistryReaderRootKeyWithoutKeysException : public RegistryReaderException {
 public:
  explicit ERegistryReaderRootKeyWithoutKeysException(std::wstring_view text);
};
// A file that is no ".reg" file of either form; the message says what the file is.
class ERegistryReaderNotARegistryFileException : public RegistryReaderException {
 public:
  explicit ERegistryReaderNotARegistryFileException(std::wstring message);
};

// Raised after a file was applied when key lines named keys that could not be opened or created,
// whose values were therefore skipped: an import that left out data does not pass for a success.
class ERegistryReaderKeysNotOpenedException : public RegistryReaderException {
 public:
  ERegistryReaderKeysNotOpenedException(std::wstring_view firstKey, size_t count);
};

class TRegistryReader {
 public:
  using TKeyEvent = std::function<void(TRootKey root, const std::wstring& keyPath, bool deletion)>;
  // data points at the parsed data: a std::wstring for strings and deletions, a std::uint32_t
  // for DWORDs, a std::vector<std::uint8_t> for hex data (after 8-bit string data was widened).
  using TValueEvent =
      std::function<void(TRootKey root, const std::wstring& keyPath, bool always, const void* data,
                         const std::wstring& dataText, std::uint32_t rawType, const std::wstring& valueName)>;
  using TProgressEvent = std::function<void(int lineIndex, int lastLineIndex)>;

  // Applies the files through a registry object of its own, with full access in the process's
  // default view.
  TRegistryReader();
  // Applies the files through the given target, which must outlive the reader.
  explicit TRegistryReader(TRegistryFileTarget& target);
  virtual ~TRegistryReader();
  TRegistryReader(const TRegistryReader&) = delete;
  TRegistryReader& operator=(const TRegistryReader&) = delete;

  // Reads the whole file first and applies it only when no line of it has an error, so that a
  // bad file changes nothing. True when the file was read and applied; false for a missing file.
  // A file that is no ".reg" file raises ERegistryReaderNotARegistryFileException, a line that
  // cannot be read another RegistryReaderException naming the line, and a failed write the
  // registry's ERegistryException, also naming the line (the lines before it stay applied). Keys
  // that could not be opened or created have their values skipped, and are reported by
  // ERegistryReaderKeysNotOpenedException once the rest of the file was applied.
  bool LoadFromFile(const std::wstring& fileName);
  // The same for a file's bytes.
  bool LoadFromBytes(std::string_view bytes);

  // On (the default), every line of a file is applied. Off, the file is parsed and reported
  // through the events only, and the registry is not touched at all.
  bool WriteToRegistry() const { return FWriteToRegistry; }
  void SetWriteToRegistry(bool on) { FWriteToRegistry = on; }
  // On (the default), DWORD data is reported as its "dword:" text, off as a signed decimal number.
  bool KeepDWordText() const { return FKeepDWordText; }
  void SetKeepDWordText(bool on) { FKeepDWordText = on; }

  // The events are fired while the file is read, before anything is applied.
  TKeyEvent OnKey;
  // Fired for every value line: strings (REG_SZ), DWORDs (REG_DWORD), hex data (its raw type)
  // and deletions (REG_NONE, data text "-").
  TValueEvent OnValue;
  // Fired before every line after the header.
  TProgressEvent OnProgress;

 protected:
  virtual void DoKey(TRootKey root, const std::wstring& keyPath, bool deletion);
  virtual void DoValue(TRootKey root, const std::wstring& keyPath, bool always, const void* data,
                       const std::wstring& dataText, std::uint32_t rawType, const std::wstring& valueName);

 private:
  struct TOperation;

  bool Load(std::string_view bytes);
  // Raises ERegistryReaderInvalidHeaderLineException for a first line that starts with the header but is damaged.
  void CheckHeaderLine(std::wstring_view text, std::wstring_view header) const;
  void ParseLines(std::wstring_view text);
  // cut: the line is the file's last and no line break ends it.
  void ParseLine(std::wstring_view line, int lineNumber, bool cut);
  void ParseKeyLine(std::wstring_view line);
  // damaged: a line of the data had a control character at one of its ends; cut: the data ends the file, with no
  // line break after it.
  void ParseDataLine(const std::wstring& line, bool damaged, bool cut);
  void ReportValue(const void* data, std::wstring dataText, std::uint32_t rawType, const std::wstring& name);
  TOperation& AddOperation(int kind);
  struct TApplied;
  void Apply();
  // Where each key begins when the file may be applied on several threads (its keys commute); empty when it is
  // applied in one run. parents gets for each the key (index into the result) whose path is its path less its last
  // name, when the file names one before it.
  std::vector<size_t> ParallelKeys(std::vector<size_t>& parents) const;
  void ApplyInParallel(const std::vector<size_t>& keys, const std::vector<size_t>& parents, TApplied& applied);
  // The key (index into keys) whose lines hold the line.
  size_t KeyOfLine(const std::vector<size_t>& keys, int line) const;
  // The failures of a file applied on several threads, the first named as one run names it, with what was and
  // was not written after it all the same; outcome tells what became of each key.
  ERegistryException FailedWritesException(const TApplied& applied, const std::vector<size_t>& keys,
                                           const std::vector<std::uint8_t>& outcome) const;
  // Opens the key of the key line at `at`; a key that does not open is counted in `applied`.
  bool OpenKeyAt(TRegistryFileTarget& target, size_t at, TApplied& applied) const;
  // Applies operations [begin, end) through the target, whose key of the key line before `begin` is open when
  // keyOpen is; a failed write ends the run, recorded in `applied` with its line, and sets *failed.
  void ApplyRange(TRegistryFileTarget& target, size_t begin, size_t end, TApplied& applied, bool keyOpen,
                  std::atomic<bool>* failed = nullptr) const;

  std::unique_ptr<TRegistryFileTarget> FOwnTarget;
  TRegistryFileTarget& FTarget;
  bool FWriteToRegistry = true;
  bool FKeepDWordText = true;
  TRootKey FCurrentRootKey = 0;
  std::wstring FCurrentKeyPath;
  // For one file: its name for messages (empty for bytes), whether a key line came yet, the
  // continued data collected so far, the line it started on and whether one of its lines had a control
  // character at an end, the line of what is being parsed, whether the file is 8-bit (whose string data in
  // hex form is 8-bit text too), and the changes it asks for, applied once every line was read.
  std::wstring FFileName;
  bool FSeenKey = false;
  std::wstring FPending;
  int FPendingLine = 0;
  bool FPendingDamaged = false;
  int FItemLine = 0;
  bool FEightBit = false;
  std::vector<TOperation> FOperations;
};
