// Checks of a window as assistive technology and the keyboard meet it: a walk over
// its accessibility tree that finds unnamed or same-named controls (and menu items),
// buttons without their own mnemonic, controls Tab never reaches, the Tab order, and
// text a layout clips. Each check returns
// one line per problem (empty: none), so that a failure names every control at once.
#pragma once

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMap>
#include <QScrollArea>
#include <QScrollBar>
#include <QStringList>
#include <QTest>
#include <QWidget>

#include <string>
#include <vector>

namespace lockleaf::ui::test {

// The problems one to a line, for a failure message that can be read.
inline std::string Lines(const QStringList& lines) { return lines.join(QLatin1Char('\n')).toStdString(); }

// The widgets of the window itself, not of the windows it parents.
template <class T>
QList<T*> OwnChildren(QWidget* window) {
  QList<T*> own;
  for (T* child : window->findChildren<T*>()) {
    if (child->window() == window) own << child;
  }
  return own;
}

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
    // Without a name or label of its own, Qt names a control after its group box (a
    // button's caption is its own, even when the group repeats it).
    const auto* button = qobject_cast<QAbstractButton*>(c.widget);
    const bool ownCaption = button != nullptr && !button->text().isEmpty();
    for (QWidget* p = c.widget->parentWidget(); !ownCaption && p != nullptr && p != window; p = p->parentWidget()) {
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

// Qt names a group box inside another group box after the outer one ("Attachments"
// for "Actions"); each group is heard by its own title.
inline QStringList GroupNamingProblems(QWidget* window) {
  QStringList problems;
  for (QGroupBox* group : OwnChildren<QGroupBox>(window)) {
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(group);
    const QString title = QString(group->title()).remove(u'&');
    if (node == nullptr || title.isEmpty() || !group->isVisibleTo(window)) continue;
    const QString name = node->text(QAccessible::Name);
    if (name != title) problems << group->objectName() + QStringLiteral(" \"") + title + QStringLiteral("\" is heard as \"") + name + u'"';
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
// The mnemonics of the labels that lead to a field and of the menu bar are taken too:
// two owners of one Alt key make it do nothing.
inline QStringList MnemonicProblems(QWidget* window) {
  QStringList problems;
  QMap<QChar, QString> seen;
  for (QLabel* label : OwnChildren<QLabel>(window)) {
    const QChar key = Mnemonic(label->text());
    if (label->buddy() == nullptr || key.isNull()) continue;
    const QString who = QStringLiteral("label ") + label->objectName() + QStringLiteral(" \"") + label->text() + u'"';
    if (seen.contains(key)) {
      problems << who + QStringLiteral(": mnemonic ") + key + QStringLiteral(" also in ") + seen[key];
    } else {
      seen.insert(key, who);
    }
  }
  if (auto* main = qobject_cast<QMainWindow*>(window); main != nullptr && main->menuWidget() != nullptr) {
    for (QAction* menu : main->menuWidget()->actions()) {
      const QChar key = Mnemonic(menu->text());
      if (!key.isNull()) seen.insert(key, QStringLiteral("menu \"") + menu->text() + u'"');
    }
  }
  for (QAbstractButton* button : OwnChildren<QAbstractButton>(window)) {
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

// Shown, enabled controls that Tab never reaches: a keyboard alone cannot use them.
inline QStringList UntabbableControls(QWidget* window) {
  QStringList problems;
  for (const AccessibleControl& c : VisibleControls(window)) {
    // Texts and pictures are read, not operated; a label that lets the mouse select its
    // text is still a text.
    const bool operated = InteractiveRole(c.role) && c.role != QAccessible::ProgressBar && c.role != QAccessible::Graphic;
    if (!operated || !c.widget->isEnabled() || c.widget->focusProxy() != nullptr) continue;
    if (!(c.widget->focusPolicy() & Qt::TabFocus)) problems << Describe(c) + QStringLiteral(": not reached by Tab");
  }
  return problems;
}

// Every item of every menu of the bar has a name no other item of its menu has.
inline QStringList MenuNamingProblems(QWidget* menuBar) {
  QStringList problems;
  QList<QMenu*> menus;
  for (QAction* a : menuBar->actions()) {
    if (a->menu() != nullptr) menus << a->menu();
  }
  for (qsizetype i = 0; i < menus.size(); ++i) {
    QAccessibleInterface* menu = QAccessible::queryAccessibleInterface(menus[i]);
    if (menu == nullptr) {
      problems << menus[i]->objectName() + QStringLiteral(": no accessible interface");
      continue;
    }
    QMap<QString, int> seen;
    for (int k = 0; k < menu->childCount(); ++k) {
      QAccessibleInterface* item = menu->child(k);
      if (item == nullptr || item->role() == QAccessible::Separator) continue;
      const QString name = item->text(QAccessible::Name).trimmed();
      if (name.isEmpty()) {
        problems << menus[i]->objectName() + QStringLiteral(": item %1 has no name").arg(k);
      } else if (seen.contains(name.toCaseFolded())) {
        problems << menus[i]->objectName() + QStringLiteral(": two items named \"") + name + u'"';
      }
      seen.insert(name.toCaseFolded(), k);
    }
    for (QAction* a : menus[i]->actions()) {
      if (a->menu() != nullptr && !menus.contains(a->menu())) menus << a->menu();
    }
  }
  return problems;
}

// The objectNames real Tab presses visit from `first` until the keyboard comes back to
// it (or stays put: a control that keeps Tab for itself). Real keys, not the focus
// chain: Qt's Tab skips what the chain holds but the user never meets, such as the
// unchecked buttons of a radio group, which the arrow keys reach. The window is made
// active, as only the active window takes keys.
inline QStringList TabOrder(QWidget* first) {
  QWidget* window = first->window();
  window->activateWindow();
  if (!QTest::qWaitForWindowActive(window)) return {QStringLiteral("(the window never became active)")};
  first->setFocus(Qt::TabFocusReason);
  QStringList names;
  QWidget* at = QApplication::focusWidget();
  while (at != nullptr && names.size() < 200) {
    names << at->objectName();
    QTest::keyClick(at, Qt::Key_Tab);
    QWidget* next = QApplication::focusWidget();
    if (next == first || next == at) break;
    at = next;
  }
  return names;
}

// After the layout has run, every shown label has the room its text asks for, and
// every shown text field is at least `minChars` average characters wide.
inline QStringList ClippingProblems(QWidget* window, int minChars) {
  QStringList problems;
  for (QLabel* label : OwnChildren<QLabel>(window)) {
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
  for (QWidget* field : OwnChildren<QWidget>(window)) {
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
  for (QScrollArea* area : OwnChildren<QScrollArea>(window)) {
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
