// See SecretField.h. The text is UTF-8 in a crypto::SecureString and the cursor a byte
// offset on a code point boundary; every QString this file makes holds one glyph or
// placeholders only.
#include "ui/security/SecretField.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>

#include <algorithm>
#include <utility>

#include "crypto/Wipe.h"
#include "ui/security/SecretFieldAccessible.h"
#include "ui/security/SecretText.h"

namespace lockleaf::ui {

namespace {

// The margins QLineEdit keeps around its text, so the field lines up with line edits.
constexpr int kHorizontalMargin = 2;
constexpr int kVerticalMargin = 1;

// Overwrites a QString's own buffer; s must not share it (made here, never copied).
void WipeUnshared(QString& s) noexcept {
  // A non-empty string that is shared is left as it is, because data() would detach it and the
  // wipe would hit the fresh copy. An empty one goes on with zero bytes to overwrite.
  if (!s.isEmpty() && !s.isDetached()) return;
  crypto::SecureWipe(s.data(), static_cast<std::size_t>(s.size()) * sizeof(QChar));
  s.clear();
}

bool IsCommand(const QKeyEvent* e, QKeySequence::StandardKey key) { return e->matches(key); }

// Keys the field handles itself, so no shortcut of a window acts on them (and copy,
// cut, undo and select-all reach the field, which does nothing with them).
bool OwnsKey(const QKeyEvent* e) {
  for (auto key : {QKeySequence::Copy, QKeySequence::Cut, QKeySequence::Paste, QKeySequence::Undo,
                   QKeySequence::Redo, QKeySequence::SelectAll}) {
    if (IsCommand(e, key)) return true;
  }
  switch (e->key()) {
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Home:
    case Qt::Key_End:
      return true;
    default:
      break;
  }
  const bool control = e->modifiers().testFlag(Qt::ControlModifier) && !e->modifiers().testFlag(Qt::AltModifier);
  // Alt alone with a letter is a button's or label's mnemonic (Ctrl+Alt is AltGr, which types).
  const bool mnemonic = e->modifiers().testFlag(Qt::AltModifier) && !e->modifiers().testFlag(Qt::ControlModifier);
  const QString text = e->text();
  // all_of is true for an empty range, so the isEmpty test is what keeps a bare Shift press, which
  // has no text, from being owned. Control characters fail isPrint.
  return !control && !mnemonic && !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c.isPrint(); });
}

}  // namespace

SecretField::SecretField(QWidget* parent) : QWidget(parent) {
  // Each field asks for this before an interface for it can be requested; calls after the first do
  // nothing.
  InstallSecretFieldAccessibility();
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_InputMethodEnabled);
  // With compression on, Qt may merge several key presses into one event.
  setAttribute(Qt::WA_KeyCompression, false);
  setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText);
  setContextMenuPolicy(Qt::NoContextMenu);
  setAcceptDrops(false);
  setCursor(Qt::IBeamCursor);
  // The LineEdit control type lets the style space the field in a layout as it would a line edit.
  setSizePolicy(QSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed, QSizePolicy::LineEdit));
  setBackgroundRole(QPalette::Base);
}

SecretField::~SecretField() { text_.clear(); }

// Moves the text out and gives text_ a fresh empty string, so nothing depends on what a move
// leaves behind. Cursor and scroll are reset before Changed(), because that call reads the cursor
// and its receivers may query the field. edited() is emitted even if the field was already empty.
crypto::SecureString SecretField::Take() {
  crypto::SecureString taken = std::move(text_);
  text_ = crypto::SecureString();
  cursor_ = 0;
  scroll_ = 0;
  Changed();
  return taken;
}

std::string_view SecretField::View() const noexcept { return text_.View(); }

bool SecretField::IsEmpty() const noexcept { return text_.empty(); }

int SecretField::Length() const noexcept { return secret_text::CodePoints(text_.View()); }

// Replaces the whole text and puts the cursor at its end. The old text is cleared before utf8 is
// read, so utf8 must not point into this field's own View(). scroll_ is left for the next paint to
// correct.
void SecretField::SetSecret(std::string_view utf8) {
  text_.clear();
  text_.assign(utf8);
  cursor_ = text_.size();
  Changed();
}

void SecretField::Clear() noexcept {
  // Read before the clear, so that emptying an empty field sends no edited(). Changed() can throw
  // through a connected receiver, and this method is noexcept, hence the catch below.
  const bool had = !text_.empty();
  text_.clear();
  cursor_ = 0;
  scroll_ = 0;
  if (had) {
    try {
      Changed();
    } catch (...) {
      // The text is gone; a receiver that failed to hear of it changes nothing.
    }
  }
}

void SecretField::SetRevealed(bool revealed) {
  if (revealed_ == revealed) return;
  revealed_ = revealed;
  update();
}

bool SecretField::IsRevealed() const noexcept { return revealed_; }

void SecretField::SetPlaceholderText(const QString& text) {
  placeholder_ = text;
  update();
}

// Common end of the edits: repaint, accessibility event, then edited(). Callers must have text_
// and cursor_ in agreement by now, since CursorIndex() counts the code points before cursor_. The
// signal comes last because a receiver may change the field again, for instance through Take().
void SecretField::Changed() {
  update();
  if (QAccessible::isActive()) {
    QAccessibleTextCursorEvent moved(this, CursorIndex());
    QAccessible::updateAccessibility(&moved);
  }
  emit edited();
}

// Takes ownership of the piece, whose secure copy dies with this call. The cursor advances in
// bytes: putting the two bytes of "é" in at offset 1 leaves it at 3. An empty piece, as from an
// empty clipboard, emits nothing.
void SecretField::Insert(crypto::SecureString piece) {
  if (piece.empty()) return;
  text_.insert(cursor_, piece.View());
  cursor_ += piece.size();
  Changed();
}

// Removes the bytes [from, to); both must be code point boundaries. With "aé" and the cursor at 3,
// Backspace passes 1 and 3, so both bytes of "é" go and the cursor lands on 1. Backspace at the
// start or Delete at the end gives an empty range, which returns without a signal.
void SecretField::EraseRange(std::size_t from, std::size_t to) {
  if (from >= to) return;
  text_.erase(from, to - from);
  cursor_ = from;
  Changed();
}

// The target must be a code point boundary no further than the text's end; the callers get theirs
// from the secret_text steps, 0 or the size. Moving the cursor is not an edit, so edited() is not
// emitted.
void SecretField::MoveCursor(std::size_t to) {
  if (to == cursor_) return;
  cursor_ = to;
  update();
  if (QAccessible::isActive()) {
    QAccessibleTextCursorEvent moved(this, CursorIndex());
    QAccessible::updateAccessibility(&moved);
  }
}

// Turns the byte offset into a code point index by counting the prefix: "aé" with the cursor at
// byte 3 gives 2.
int SecretField::CursorIndex() const noexcept { return secret_text::CodePoints(text_.View().substr(0, cursor_)); }

bool SecretField::event(QEvent* event) {
  // Qt sends ShortcutOverride before it looks for a matching shortcut. Accepting it makes the key
  // arrive as an ordinary key press in keyPressEvent instead.
  if (event->type() == QEvent::ShortcutOverride) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (OwnsKey(key)) {
      key->accept();
      return true;
    }
  }
  return QWidget::event(event);
}

// Tries paste, then the commands that are swallowed, then the editing keys, and last printable
// text. The view taken here is stale after an edit, so each branch computes its offsets from it
// before changing text_ and then returns.
void SecretField::keyPressEvent(QKeyEvent* event) {
  const std::string_view text = text_.View();
  if (event->matches(QKeySequence::Paste)) {
    QString pasted = QGuiApplication::clipboard()->text();
    // The clipboard keeps its own copy; only the one made here is this field's to wipe.
    pasted.detach();
    Insert(secret_text::FromUtf16(reinterpret_cast<const char16_t*>(pasted.utf16()),
                                  static_cast<std::size_t>(pasted.size())));
    WipeUnshared(pasted);
    return;
  }
  for (auto key : {QKeySequence::Copy, QKeySequence::Cut, QKeySequence::Undo, QKeySequence::Redo,
                   QKeySequence::SelectAll}) {
    // Nothing leaves the field and there is no history to go back through.
    if (event->matches(key)) return;
  }
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      emit returnPressed();
      // Like a line edit: the dialog's default button still hears Enter.
      event->ignore();
      return;
    // Left unaccepted so that the parent, such as a dialog that closes on Escape, receives it.
    case Qt::Key_Escape:
      event->ignore();
      return;
    case Qt::Key_Backspace:
      EraseRange(secret_text::PreviousBoundary(text, cursor_), cursor_);
      return;
    case Qt::Key_Delete:
      EraseRange(cursor_, secret_text::NextBoundary(text, cursor_));
      return;
    case Qt::Key_Left:
      MoveCursor(secret_text::PreviousBoundary(text, cursor_));
      return;
    case Qt::Key_Right:
      MoveCursor(secret_text::NextBoundary(text, cursor_));
      return;
    case Qt::Key_Home:
      MoveCursor(0);
      return;
    case Qt::Key_End:
      MoveCursor(text.size());
      return;
    default:
      break;
  }
  // The same test that claimed the key from shortcuts decides here whether it types. The commands
  // and editing keys have returned above, so a key that passes now carries printable text.
  if (OwnsKey(event)) {
    const QString typed = event->text();
    Insert(secret_text::FromUtf16(reinterpret_cast<const char16_t*>(typed.utf16()),
                                  static_cast<std::size_t>(typed.size())));
    return;
  }
  event->ignore();
}

// Only committed text is inserted. Text still being composed is neither stored nor drawn by the
// field.
void SecretField::inputMethodEvent(QInputMethodEvent* event) {
  const QString& commit = event->commitString();
  if (!commit.isEmpty()) {
    Insert(secret_text::FromUtf16(reinterpret_cast<const char16_t*>(commit.utf16()),
                                  static_cast<std::size_t>(commit.size())));
  }
  event->accept();
}

QVariant SecretField::inputMethodQuery(Qt::InputMethodQuery query) const {
  switch (query) {
    case Qt::ImEnabled:
      return true;
    case Qt::ImHints:
      return static_cast<int>(inputMethodHints());
    // A one pixel wide rectangle at the cursor, from the same sum as paintEvent, so that an input
    // method can place its window beside it.
    case Qt::ImCursorRectangle: {
      const QRect area = TextArea();
      const int x = area.left() + WidthUpTo(cursor_) - scroll_;
      return QRect(x, area.top(), 1, area.height());
    }
    // An input method sees no text around the cursor.
    case Qt::ImSurroundingText:
    case Qt::ImCurrentSelection:
    case Qt::ImTextBeforeCursor:
    case Qt::ImTextAfterCursor:
      return QString();
    // Zero agrees with the empty surrounding text reported above; the real index would point past
    // its end.
    case Qt::ImCursorPosition:
    case Qt::ImAnchorPosition:
      return 0;
    default:
      return QWidget::inputMethodQuery(query);
  }
}

void SecretField::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    event->ignore();
    return;
  }
  setFocus(Qt::MouseFocusReason);
  // Converts the widget coordinate to one in the unscrolled text, where the first glyph starts at
  // 0.
  const int x = event->position().toPoint().x() - TextArea().left() + scroll_;
  const std::string_view text = text_.View();
  std::size_t best = 0;
  int left = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    std::size_t next = pos;
    const int width = GlyphWidth(secret_text::Decode(text, next));
    // The cursor goes to the nearer side of the glyph hit. With glyphs 10 pixels wide, x = 14
    // passes the first middle (5) but not the second (15), so the cursor lands after the first
    // glyph; x = 16 lands after the second. A click beyond the text runs the loop out and gives
    // its end.
    if (x < left + width / 2) break;
    left += width;
    best = next;
    pos = next;
  }
  MoveCursor(best);
}

void SecretField::focusInEvent(QFocusEvent* event) {
  update();
  QWidget::focusInEvent(event);
}

void SecretField::focusOutEvent(QFocusEvent* event) {
  update();
  QWidget::focusOutEvent(event);
}

void SecretField::changeEvent(QEvent* event) {
  // Both size hints are computed from the font and the style, so the layout has to ask for them
  // again.
  if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) updateGeometry();
  QWidget::changeEvent(event);
}

// Fills the one frame option used for painting, the text rectangle, the size hints and the mask
// character, which keeps the style's answers consistent with each other.
void SecretField::InitPanel(QStyleOptionFrame& option) const {
  option.initFrom(this);
  option.rect = contentsRect();
  option.lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, this);
  option.midLineWidth = 0;
  option.state |= QStyle::State_Sunken;
  option.features = QStyleOptionFrame::None;
}

// The rectangle the text is drawn and clipped in: the style's line edit contents less the margins.
// Painting, mouse hits, input method and accessibility geometry all start from it, so they must
// keep using the same one.
QRect SecretField::TextArea() const {
  QStyleOptionFrame panel;
  InitPanel(panel);
  return style()
      ->subElementRect(QStyle::SE_LineEditContents, &panel, this)
      .adjusted(kHorizontalMargin, kVerticalMargin, -kHorizontalMargin, -kVerticalMargin);
}

int SecretField::GlyphWidth(char32_t cp) const {
  const QFontMetrics metrics(font());
  // While masked, cp does not matter: each code point is as wide as the style's password
  // character.
  if (!revealed_) {
    QStyleOptionFrame panel;
    InitPanel(panel);
    return metrics.horizontalAdvance(QChar(style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, &panel, this)));
  }
  // Measuring needs a QString, so one glyph is made, measured and wiped. fromUcs4 gives it a
  // buffer of its own, as WipeUnshared requires.
  QString glyph = QString::fromUcs4(&cp, 1);
  const int width = metrics.horizontalAdvance(glyph);
  WipeUnshared(glyph);
  return width;
}

// Adds up single glyph widths, just as paintEvent advances, so the cursor meets the glyphs drawn.
// Decode moves pos on, which is why the loop has no step of its own; an end past the text gives
// the full width.
int SecretField::WidthUpTo(std::size_t end) const {
  const std::string_view text = text_.View();
  int width = 0;
  for (std::size_t pos = 0; pos < end && pos < text.size();) width += GlyphWidth(secret_text::Decode(text, pos));
  return width;
}

void SecretField::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  QStyleOptionFrame panel;
  InitPanel(panel);
  style()->drawPrimitive(QStyle::PE_PanelLineEdit, &panel, &painter, this);

  const QRect area = TextArea();
  painter.setClipRect(area);
  const QFontMetrics metrics(font());
  // Centres the line vertically. With an area 20 high, a font height of 15 and an ascent of 12,
  // the baseline is (20 - 15 + 1) / 2 + 12 = 15 pixels below the top.
  const int baseline = area.top() + (area.height() - metrics.height() + 1) / 2 + metrics.ascent();
  const int cursorX = WidthUpTo(cursor_);
  // Scrolls just far enough to keep the cursor visible. In an area 100 wide with cursorX at 130
  // and no scroll, scroll_ becomes 31 and the cursor sits on the last pixel, 99. The next line
  // handles a cursor to the left of the view. Mouse and input method positions use the value left
  // here.
  if (cursorX - scroll_ > area.width() - 1) scroll_ = cursorX - area.width() + 1;
  if (cursorX < scroll_) scroll_ = cursorX;

  if (text_.empty() && !placeholder_.isEmpty()) {
    painter.setPen(palette().color(QPalette::PlaceholderText));
    painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter,
                     metrics.elidedText(placeholder_, Qt::ElideRight, area.width()));
  }

  painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Text));
  const QChar mask(style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, &panel, this));
  const std::string_view text = text_.View();
  int x = area.left() - scroll_;
  for (std::size_t pos = 0; pos < text.size();) {
    const char32_t cp = secret_text::Decode(text, pos);
    // One glyph at a time, so the revealed text never forms a whole string here; each is wiped
    // before the next is made.
    QString glyph = revealed_ ? QString::fromUcs4(&cp, 1) : QString(mask);
    painter.drawText(x, baseline, glyph);
    x += metrics.horizontalAdvance(glyph);
    WipeUnshared(glyph);
  }

  if (hasFocus()) {
    // Uses scroll_ as adjusted above, so the cursor falls inside the clip.
    const int cx = area.left() + cursorX - scroll_;
    painter.fillRect(QRect(cx, area.top() + (area.height() - metrics.height()) / 2, 1, metrics.height()),
                     palette().color(QPalette::Text));
  }
}

QSize SecretField::sizeHint() const {
  // Applies the pending style and font first; otherwise the metrics below could be those of the
  // unpolished widget.
  ensurePolished();
  const QFontMetrics metrics(font());
  QStyleOptionFrame panel;
  InitPanel(panel);
  const int height = std::max(metrics.height(), 14) + 2 * kVerticalMargin;
  // Room for seventeen "x" characters; the style then adds its frame.
  const int width = metrics.horizontalAdvance(QLatin1Char('x')) * 17 + 2 * kHorizontalMargin;
  return style()->sizeFromContents(QStyle::CT_LineEdit, &panel, QSize(width, height), this);
}

QSize SecretField::minimumSizeHint() const {
  ensurePolished();
  const QFontMetrics metrics(font());
  QStyleOptionFrame panel;
  InitPanel(panel);
  const int height = metrics.height() + 2 * kVerticalMargin;
  // The least useful width: one glyph as wide as the font's widest.
  const int width = metrics.maxWidth() + 2 * kHorizontalMargin;
  return style()->sizeFromContents(QStyle::CT_LineEdit, &panel, QSize(width, height), this);
}

}  // namespace lockleaf::ui
