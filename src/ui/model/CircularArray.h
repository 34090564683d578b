// The undo/redo ring of whole-text snapshots: a fixed number of slots, the slot the
// editor shows (Current) and the newest slot (Head). Adding overwrites the oldest slot
// once the ring has wrapped round.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace lockleaf::ui {

// A snapshot held as plain text; the editor keeps its own shared form (EditorSnapshot).
struct TElement {
  std::string Text;
  bool IsEmptyText() const { return Text.empty(); }
};

// Element must be copyable, default-constructible as the empty text and answer IsEmptyText().
template <class Element = TElement>
class TCircularArray {
 public:
  explicit TCircularArray(int size) : size_(size > 0 ? size : 1), elements_(size_) {
    // Slot 0 receives the empty base snapshot: Current = Head = 0.
    Add(Element{});
  }
  virtual ~TCircularArray() = default;

  TCircularArray(const TCircularArray&) = delete;
  TCircularArray& operator=(const TCircularArray&) = delete;

  void Add(Element element) {
    current_ = current_ + 1;
    if (current_ >= size_) {
      current_ = 0;
      wrapped_ = true;
    }
    head_ = current_;
    elements_[current_] = std::move(element);
  }

  bool IsEmpty() const {
    for (const Element& e : elements_) {
      if (!e.IsEmptyText()) return false;
    }
    return true;
  }

  // The first slot takes the text a history starts from (a loaded document) instead of
  // the empty one. Only before anything else was added.
  void ReplaceFirst(Element element) {
    if (head_ == 0 && !wrapped_) elements_[0] = std::move(element);
  }

  // Back to any slot written since the start, down to the oldest kept one: the first
  // slot until the ring wraps round. An empty text written by an edit (everything cut)
  // is a step like any other.
  bool CanUndo() const { return current_ != (wrapped_ ? (head_ + 1) % size_ : 0); }

  // Unchecked: callers ask CanUndo first.
  Element Undo() {
    current_ = current_ - 1;
    if (current_ < 0) current_ = size_ - 1;
    return elements_[current_];
  }

  bool CanRedo() const {
    if (IsEmpty()) return false;
    return current_ != head_;
  }

  // Unchecked: callers ask CanRedo first.
  Element Redo() {
    current_ = current_ + 1;
    if (current_ > size_ - 1) current_ = 0;
    return elements_[current_];
  }

  int Size() const { return size_; }
  int Current() const { return current_; }
  int Head() const { return head_; }
  const Element& At(int slot) const { return elements_[slot]; }

 private:
  int size_;
  std::vector<Element> elements_;
  int current_ = -1;
  int head_ = -1;
  bool wrapped_ = false;
};

}  // namespace lockleaf::ui
