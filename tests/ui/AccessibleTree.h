// Checks of a window as assistive technology and the keyboard meet it: a walk over
// its accessibility tree that finds unnamed or same-named controls, buttons without
// their own mnemonic, the Tab order, and text a layout clips. Each check returns
// one line per problem (empty: none), so that a failure names every control at once.
#pragma once

#include <QAbstractButton>
#include <QAccessible>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QScrollArea>
#include <QScrollBar>
#include <QStringList>
#include <QWidget>

#include <string>
#include <vector>

namespace lockleaf::ui::test {

// The problems one to a line, for a failure message that can be read.
inline std::string Lines(const QStringList& lines) { return lines.join(QLatin1Char('\n')).toStdString(); }

struct AccessibleControl {
  QWidget* widget = nullptr;
  QAccessible::Role role = QAccessible::NoRole;
  QString name;
  bool labelled = false;  // has a "labelled by" relation
};

// Roles a user operates or reads as a control of its own.
inline bool InteractiveRole(QAccessible::Role role) {
  switch (role) {
    case QAccessible::PushButton:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::EditableText:
    case QAccessible::ComboBox:
    case QAccessible::SpinBox:
    case QAccessible::ProgressBar:
    case QAccessible::Graphic:
    case QAccessible::List:
    case QAccessible::Tree:
    case QAccessible::Table:
    case QAccessible::Slider:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
    case QAccessible::PageTab:
      return true;
    default:
      return false;
  }
}

// Roles whose children are the control's own parts (items, its inner line edit).
inline bool CompositeRole(QAccessible::Role role) {
  return role == QAccessible::ComboBox || role == QAccessible::SpinBox || role == QAccessible::List ||
         role == QAccessible::Tree || role == QAccessible::Table || role == QAccessible::EditableText;
}

inline void CollectControls(QAccessibleInterface* node, std::vector<AccessibleControl>& out, int depth = 0) {
  if (node == nullptr || !node->isValid() || depth > 64) return;
  const QAccessible::State state = node->state();
  if (state.invisible) return;  // a hidden control hides its children too
  const QAccessible::Role role = node->role();
  auto* widget = qobject_cast<QWidget*>(node->object());
  if (depth > 0 && widget != nullptr && (InteractiveRole(role) || state.focusable) &&
      role != QAccessible::ScrollBar) {
    out.push_back({widget, role, node->text(QAccessible::Name).trimmed(),
                   !node->relations(QAccessible::Label).isEmpty()});
  }
  if (CompositeRole(role)) return;
  for (int i = 0; i < node->childCount(); ++i) CollectControls(node->child(i), out, depth + 1);
}

// The visible controls of the window, in the order of the accessibility tree.
inline std::vector<AccessibleControl> VisibleControls(QWidget* window) {
  std::vector<AccessibleControl> controls;
  CollectControls(QAccessible::queryAccessibleInterface(window), controls);
  return controls;
}

inline QString Describe(const AccessibleControl& c) {
  return c.widget->metaObject()->className() + QStringLiteral(" ") + c.widget->objectName();
}

// Every control has a name of its own (combo boxes, whose name is their value, a
// label relation); no two controls of the window share a name.
inline QStringList NamingProblems(QWidget* window) {
  QStringList problems;
  QMap<QString, QString> seen;  // folded name -> the first control with it
  for (const AccessibleControl& c : VisibleControls(window)) {
    if (c.role == QAccessible::ComboBox) {
      if (!c.labelled) problems << Describe(c) + QStringLiteral(": no label relation");
      continue;
    }
    if (c.name.isEmpty()) {
      problems << Describe(c) + QStringLiteral(": no accessible name");
      continue;
    }
    // Without a name or label of its own, Qt names a control after its group box.
    for (QWidget* p = c.widget->parentWidget(); p != nullptr && p != window; p = p->parentWidget()) {
      if (auto* group = qobject_cast<QGroupBox*>(p); group != nullptr && !group->title().isEmpty() &&
                                                      c.name == QString(group->title()).remove(u'&')) {
        problems << Describe(c) + QStringLiteral(": only named after its group \"") + c.name + u'"';
      }
    }
    const QString folded = c.name.toCaseFolded();
    if (seen.contains(folded)) {
      problems << Describe(c) + QStringLiteral(": same name \"") + c.name + QStringLiteral("\" as ") + seen[folded];
    } else {
      seen.insert(folded, Describe(c));
    }
  }
  return problems;
}

// The letter after a single '&' in a caption; none: a null QChar.
inline QChar Mnemonic(const QString& caption) {
  for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
    if (caption[i] != u'&') continue;
    if (caption[i + 1] == u'&') {
      ++i;
      continue;
    }
    return caption[i + 1].toCaseFolded();
  }
  return {};
}

// Every button of the window, shown or not, has a mnemonic no other button of it uses.
inline QStringList MnemonicProblems(QWidget* window) {
  QStringList problems;
  QMap<QChar, QString> seen;
  for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
    if (button->text().isEmpty()) continue;  // an icon button (the combo box's arrow, a tool button)
    const QChar key = Mnemonic(button->text());
    const QString who = button->objectName() + QStringLiteral(" \"") + button->text() + QStringLiteral("\"");
    if (key.isNull()) {
      problems << who + QStringLiteral(": no mnemonic");
    } else if (seen.contains(key)) {
      problems << who + QStringLiteral(": mnemonic ") + key + QStringLiteral(" also in ") + seen[key];
    } else {
      seen.insert(key, who);
    }
  }
  return problems;
}

// The objectNames Tab visits from `first` until it comes back to it.
inline QStringList TabOrder(QWidget* first) {
  QStringList names;
  QWidget* window = first->window();
  QWidget* w = first;
  do {
    const bool stop = w->isVisibleTo(window) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) &&
                      w->focusProxy() == nullptr;
    if (stop) names << w->objectName();
    w = w->nextInFocusChain();
  } while (w != first && names.size() < 200);
  return names;
}

// After the layout has run, every shown label has the room its text asks for, and
// every shown text field is at least `minChars` average characters wide.
inline QStringList ClippingProblems(QWidget* window, int minChars) {
  QStringList problems;
  for (QLabel* label : window->findChildren<QLabel*>()) {
    if (!label->isVisibleTo(window) || label->text().isEmpty()) continue;
    const QSize has = label->size();
    const bool clipped = label->wordWrap() ? label->heightForWidth(has.width()) > has.height()
                                           : label->sizeHint().width() > has.width() ||
                                                 label->sizeHint().height() > has.height();
    if (clipped) {
      problems << QStringLiteral("label %1 \"%2\" has %3x%4, needs %5x%6")
                      .arg(label->objectName(), label->text().left(24))
                      .arg(has.width())
                      .arg(has.height())
                      .arg(label->sizeHint().width())
                      .arg(label->wordWrap() ? label->heightForWidth(has.width()) : label->sizeHint().height());
    }
  }
  for (QWidget* field : window->findChildren<QWidget*>()) {
    if (!field->isVisibleTo(window)) continue;
    const bool textField = qobject_cast<QLineEdit*>(field) != nullptr || field->inherits("lockleaf::ui::SecretField");
    if (!textField || field->parentWidget()->inherits("QAbstractSpinBox")) continue;
    const int wanted = field->fontMetrics().averageCharWidth() * minChars;
    if (field->width() < wanted) {
      problems << QStringLiteral("field %1 is %2 wide, under %3 characters (%4)")
                      .arg(field->objectName())
                      .arg(field->width())
                      .arg(minChars)
                      .arg(wanted);
    }
  }
  return problems;
}

// Scroll areas of the window (not lists or text views) that have to scroll: at the
// window's own size, the window is too small for its content.
inline QStringList ScrollingAreas(QWidget* window) {
  QStringList problems;
  for (QScrollArea* area : window->findChildren<QScrollArea*>()) {
    if (!area->isVisibleTo(window)) continue;
    if (area->verticalScrollBar()->maximum() > 0 || area->horizontalScrollBar()->maximum() > 0) {
      problems << QStringLiteral("%1 scrolls: %2x%3 shown of %4x%5")
                      .arg(area->objectName())
                      .arg(area->viewport()->width())
                      .arg(area->viewport()->height())
                      .arg(area->widget()->width())
                      .arg(area->widget()->height());
    }
  }
  return problems;
}

}  // namespace lockleaf::ui::test
