// The hex view/editor control: offset, hex and text columns painted from a HexEditorModel, with keyboard and
// mouse navigation, overwrite editing, selection, copy and smooth scrolling over large values.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/hex/HexEditorModel.h"
#include "platform/win/Handles.h"
#include "platform/win/Window.h"

namespace platform::hex {

class HexEditor : public win::Window {
 public:
  struct CreateArgs {
    win::Window* parent = nullptr;
    win::Bounds bounds{0, 0, 400, 200};
    win::Align align = win::Align::None;
    bool readOnly = false;
    bool boldFont = false;  // the fixed-pitch font in bold
    size_t minimumOffsetDigits = 8;
  };
  HWND Create(const CreateArgs& args);

  // Loading replaces the bytes and raises no change.
  void LoadFromBytes(std::vector<uint8_t> bytes);
  const std::vector<uint8_t>& Bytes() const { return model_.Data(); }
  bool Modified() const { return model_.Changed(); }
  void SetReadOnly(bool readOnly) { readOnly_ = readOnly; }
  bool ReadOnly() const { return readOnly_; }

  HexEditorModel& Model() { return model_; }
  const HexEditorModel& Model() const { return model_; }

  // Raised after every edit by the user.
  std::function<void()> onChange;

  // Copies the selection (as the caret's column shows it) to the clipboard.
  void CopySelection();
  int TopLine() const { return topLine_; }
  int ScrollX() const { return scrollX_; }

 protected:
  LRESULT WndProc(UINT msg, WPARAM wp, LPARAM lp) override;
  void OnCreated() override;

 private:
  void Paint(HDC dc, const RECT& client);
  void UpdateMetrics();
  // As many bytes a line (16, 8 or 4) as let the whole line, its text column included, fit the window.
  void FitLineToWidth();
  void UpdateScrollBars();
  void ScrollTo(int line);
  void ScrollHorizontally(int x);
  // The width of a whole line: offset, hex digits and text.
  int ContentWidth() const;
  void EnsureCaretVisible();
  int VisibleLines() const;
  bool OnKeyDown(UINT vk);
  bool HitFromPoint(POINT pt, HexEditorModel::Hit& hit) const;
  void AfterCaretMove();

  HexEditorModel model_;
  win::FontHandle font_;
  int charWidth_ = 8;
  int lineHeight_ = 16;
  int topLine_ = 0;
  int scrollX_ = 0;  // pixels scrolled to the right
  bool updatingScrollBars_ = false;
  int wheelRemainder_ = 0;
  bool readOnly_ = false;
  bool boldFont_ = false;
  bool selecting_ = false;
};

}  // namespace platform::hex
