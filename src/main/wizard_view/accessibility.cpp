#include "main/wizard_view/accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QStyle>

namespace qv::view {
namespace {

QAccessibleInterface* wizard_interface(const QString& class_name, QObject* object) {
  if (auto* announcer = dynamic_cast<Announcer*>(object))
    return new QAccessibleWidget(announcer, QAccessible::Notification);
  // Reached only by frames no more specific interface claimed (a QLabel is a QFrame too, and is
  // claimed by its own class first). Qt would give them the role of a window's frame.
  if (class_name == QLatin1String("QFrame") && object->isWidgetType())
    return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Grouping);
  return nullptr;
}

void filter_events(QAccessibleEvent* event);
QAccessible::UpdateHandler g_next_handler = nullptr;

// On to whatever handled events before the filter: another handler, or the platform's bridge,
// which Qt reaches only while no handler is installed.
void forward(QAccessibleEvent* event) {
  if (g_next_handler != nullptr) {
    g_next_handler(event);
    return;
  }
  QAccessible::installUpdateHandler(nullptr);
  QAccessible::updateAccessibility(event);
  QAccessible::installUpdateHandler(filter_events);
}

bool is_text_news(QAccessible::Event type) {
  return type == QAccessible::TextCaretMoved || type == QAccessible::TextSelectionChanged ||
         type == QAccessible::TextInserted || type == QAccessible::TextRemoved ||
         type == QAccessible::TextUpdated;
}

// The field whose focus a reader has been told of ahead of Qt's own report.
QPointer<QObject> g_focus_told;

// Qt 6.4 tells of a text field's caret and selection before of its focus; Orca takes the caret
// for the focus, quietly, and then drops the focus event as old news, so a field reached with Tab
// went unnamed. The focus goes first, and Qt's own report of it is then left out.
bool reorder_focus(QAccessibleEvent* event, QLineEdit* field) {
  const QAccessible::Event type = event->type();
  if (type == QAccessible::Focus) {
    const bool told = g_focus_told == event->object();
    g_focus_told = event->object();
    return told;
  }
  if (field == nullptr || field != QApplication::focusWidget() || g_focus_told == field)
    return false;
  if (type != QAccessible::TextCaretMoved && type != QAccessible::TextSelectionChanged)
    return false;
  g_focus_told = field;
  QAccessibleEvent focus(field, QAccessible::Focus);
  forward(&focus);
  return false;
}

// Qt 6.4 also puts the characters typed into a password field into its text-changed events: the
// same events go on with the mask character in their place.
void filter_events(QAccessibleEvent* event) {
  auto* field = qobject_cast<QLineEdit*>(event->object());
  if (reorder_focus(event, field)) return;
  // A field filled while its page is hidden: by the time a reader looks, the field has the focus,
  // and the caret news would stand in for the focus change as above.
  if (field != nullptr && !field->isVisible() && is_text_news(event->type())) return;
  if (field == nullptr || field->echoMode() == QLineEdit::Normal) {
    forward(event);
    return;
  }
  switch (event->type()) {
    case QAccessible::TextInserted: {
      auto* e = static_cast<QAccessibleTextInsertEvent*>(event);
      QAccessibleTextInsertEvent masked(field, e->changePosition(),
                                        accessible_field_text(*field, e->textInserted()));
      forward(&masked);
      return;
    }
    case QAccessible::TextRemoved: {
      auto* e = static_cast<QAccessibleTextRemoveEvent*>(event);
      QAccessibleTextRemoveEvent masked(field, e->changePosition(),
                                        accessible_field_text(*field, e->textRemoved()));
      forward(&masked);
      return;
    }
    case QAccessible::TextUpdated: {
      auto* e = static_cast<QAccessibleTextUpdateEvent*>(event);
      QAccessibleTextUpdateEvent masked(field, e->changePosition(),
                                        accessible_field_text(*field, e->textRemoved()),
                                        accessible_field_text(*field, e->textInserted()));
      forward(&masked);
      return;
    }
    default:
      forward(event);
  }
}

QString sentence(QString text) {
  text = text.trimmed();
  if (!text.isEmpty() && !QStringLiteral(".!?:").contains(text.back())) text += QLatin1Char('.');
  return text;
}

}  // namespace

void install_accessibility() {
  static const bool factory_installed = [] {
    QAccessible::installFactory(wizard_interface);
    return true;
  }();
  (void)factory_installed;
  // Installed again when something else took its place (a test's recorder, which it then feeds).
  QAccessible::UpdateHandler before = QAccessible::installUpdateHandler(filter_events);
  if (before != filter_events) g_next_handler = before;
}

QString accessible_field_text(const QLineEdit& field, const QString& text) {
  if (field.echoMode() == QLineEdit::Normal) return text;
  if (field.echoMode() == QLineEdit::NoEcho) return {};
  const QChar mask(
      field.style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, &field));
  // A character outside the basic plane is two UTF-16 units but one mask character on screen.
  return QString(static_cast<qsizetype>(text.toUcs4().size()), mask);
}

Announcer::Announcer(QWidget* parent) : QWidget(parent) {
  install_accessibility();
  setObjectName(QStringLiteral("announcer"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFocusPolicy(Qt::NoFocus);
  setGeometry(0, 0, 1, 1);
  hide();
}

void Announcer::announce(const QString& text) {
  if (text.isEmpty()) return;
  announcements_.append(text);
  // A reader speaks a notification when it appears, so each text is a new appearance.
  hide();
  setAccessibleName(text);
  show();
}

QLabel* set_announced(QLabel* label, const QString& said) {
  label->setProperty("qvannounce", said.isEmpty() ? QVariant(true) : QVariant(said));
  return label;
}

void announce(const QWidget* widget, const QString& text) {
  if (auto* announcer = widget->window()->findChild<Announcer*>(QStringLiteral("announcer")))
    announcer->announce(text);
}

QString page_announcement(const QWidget& page) {
  QStringList parts;
  for (const QLabel* label : page.findChildren<QLabel*>()) {
    const QVariant said = label->property("qvannounce");
    if (!said.isValid() || !label->isVisibleTo(&page)) continue;
    const QString part =
        sentence(said.typeId() == QMetaType::QString ? said.toString() : label->text());
    if (!part.isEmpty()) parts.append(part);
  }
  return parts.join(QLatin1Char(' '));
}

void set_accessible_text(QWidget* widget, const QString& name, const QString& description) {
  widget->setAccessibleName(name);
  widget->setAccessibleDescription(description);
}

}  // namespace qv::view
