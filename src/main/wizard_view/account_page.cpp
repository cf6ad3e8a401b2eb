#include <QAbstractItemView>
#include <QCompleter>
#include <QLineEdit>
#include <QStringListModel>
#include <QTimer>
#include <QVBoxLayout>

#include "main/wizard/zone_completion.h"
#include "main/wizard_view/accessibility.h"
#include "main/wizard_view/pages.h"
#include "main/wizard_view/widgets.h"

namespace qv::view {
namespace {

// A programmatic change only when the state differs, so the cursor and selection of the field
// being typed in stay where they are.
void show_value(QLineEdit* field, const std::string& value) {
  const QString text = QString::fromStdString(value);
  if (field->text() != text) field->setText(text);
}

// A line for a field's refusal in the 16 px gap below it, so the fields stay exactly where they
// are whether it shows or not. Cut short when too long; the whole is in its tooltip.
QLabel* make_error_line(const QString& id) {
  QLabel* line = make_elided_text({}, 12, "alarm", id);
  line->setFixedHeight(16);
  line->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  return line;
}

// What a refusal leaves out: the rule the value broke.
QString rule_for(const std::string& error) {
  if (error.starts_with("Invalid user name"))
    return QStringLiteral("lower-case letters, digits, _ and -");
  if (error.starts_with("Invalid host name")) return QStringLiteral("letters, digits, - and dots");
  if (error.starts_with("Invalid time zone") || error.starts_with("Unknown time zone"))
    return QStringLiteral("a zone such as Europe/Berlin");
  return {};
}

QString refusal_text(const std::optional<std::string>& error) {
  if (!error) return {};
  QString text = QString::fromStdString(*error);
  const QString rule = rule_for(*error);
  if (!rule.isEmpty()) text += QStringLiteral(" \u2014 ") + rule;
  return text;
}

// A new refusal is said at once (Orca 43 drops the description change of a Qt field).
void show_error(QLabel* line, const QString& text) {
  const bool appears = !text.isEmpty() && text != line->text();
  line->setText(text);
  if (appears && line->isVisible()) announce(line, text);
}

}  // namespace

AccountPage::AccountPage(Send send) : WizardPage(std::move(send)) {
  setObjectName(QStringLiteral("page_account"));
  auto* page = new QVBoxLayout(this);
  bare(page);
  auto* holder = new QWidget;
  holder->setObjectName(QStringLiteral("account_column"));
  holder->setMaximumWidth(400);
  holder->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  page->addWidget(holder);
  page->addStretch(1);

  auto* column = new QVBoxLayout(holder);
  bare(column);
  column->addWidget(set_announced(make_text(QStringLiteral("Create Your Account"), 22, "bright",
                                            QStringLiteral("account_title"))));
  column->addSpacing(24);
  username_ = add_field(column, QStringLiteral("Username"), QStringLiteral("username"), false);
  username_error_ = make_error_line(QStringLiteral("username_error"));
  column->addWidget(username_error_);
  password_ = add_field(column, QStringLiteral("Password"), QStringLiteral("password"), true);
  column->addSpacing(16);
  password_confirm_ = add_field(column, QStringLiteral("Confirm Password"),
                                QStringLiteral("password_confirm"), true);
  mismatch_ = make_text({}, 12, "alarm", QStringLiteral("password_mismatch"));
  reserve_line(mismatch_);
  mismatch_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  column->addWidget(mismatch_);
  column->addSpacing(16);
  hostname_ = add_field(column, QStringLiteral("Computer Name"), QStringLiteral("hostname"), false);
  hostname_error_ = make_error_line(QStringLiteral("hostname_error"));
  column->addWidget(hostname_error_);
  timezone_ = add_field(column, QStringLiteral("Timezone"), QStringLiteral("timezone"), false);
  timezone_error_ = make_error_line(QStringLiteral("timezone_error"));
  column->addWidget(timezone_error_);

  auto edits = [this](QLineEdit* field, auto make) {
    QObject::connect(field, &QLineEdit::textEdited,
                     [this, make](const QString& text) { send_(make(text.toStdString())); });
  };
  edits(username_, [](std::string t) { return WizardMessage(msg::UsernameChanged{std::move(t)}); });
  edits(password_, [](std::string t) { return WizardMessage(msg::PasswordChanged{std::move(t)}); });
  edits(password_confirm_,
        [](std::string t) { return WizardMessage(msg::PasswordConfirmChanged{std::move(t)}); });
  edits(hostname_, [](std::string t) { return WizardMessage(msg::HostnameChanged{std::move(t)}); });
  edits(timezone_, [](std::string t) { return WizardMessage(msg::TimezoneChanged{std::move(t)}); });

  for (QLineEdit* field : {username_, password_, password_confirm_, hostname_})
    QObject::connect(field, &QLineEdit::returnPressed, [this] { send_(msg::FocusNext{}); });
  QObject::connect(timezone_, &QLineEdit::returnPressed, [this] { send_(msg::Next{}); });

  // The zone names the typed text completes, refilled by refresh(); the list is the state's, so
  // the completer itself filters nothing.
  zone_model_ = new QStringListModel(this);
  zone_completer_ = new QCompleter(zone_model_, this);
  zone_completer_->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
  zone_completer_->setObjectName(QStringLiteral("timezone_completer"));
  zone_completer_->popup()->setObjectName(QStringLiteral("timezone_completions"));
  zone_completer_->popup()->setAccessibleName(QStringLiteral("Time zones"));
  timezone_->setCompleter(zone_completer_);
  QObject::connect(
      zone_completer_, qOverload<const QString&>(&QCompleter::activated), this,
      [this](const QString& zone) { send_(msg::TimezoneChanged{zone.toStdString()}); });
}

QLineEdit* AccountPage::add_field(QVBoxLayout* column, const QString& placeholder,
                                  const QString& id, bool secure) {
  auto* field = new QLineEdit;
  field->setObjectName(id);
  field->setPlaceholderText(placeholder);
  // The placeholder goes once something is typed; the caption stays for the eye.
  field->setAccessibleName(placeholder);
  QFont font = field->font();
  font.setPixelSize(15);
  field->setFont(font);
  if (secure) field->setEchoMode(QLineEdit::Password);
  field->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  column->addWidget(field);
  attach_caption(field, placeholder);
  return field;
}

QWidget* AccountPage::entry_focus() const { return username_; }

void AccountPage::refresh(const WizardState& state) {
  show_value(username_, state.answers.username);
  show_value(password_, state.answers.password);
  show_value(password_confirm_, state.password_confirm);
  show_value(hostname_, state.answers.hostname);
  show_value(timezone_, state.answers.timezone);

  const AccountErrors errors = account_errors(state);
  show_error(username_error_, refusal_text(errors.username));
  show_error(hostname_error_, refusal_text(errors.hostname));
  show_error(timezone_error_, refusal_text(errors.timezone));
  // A refused password (a pasted line feed, say) matters more than a mismatch with it.
  const bool mismatch = !state.answers.password.empty() && !state.password_confirm.empty() &&
                        state.answers.password != state.password_confirm;
  show_error(mismatch_, errors.password ? refusal_text(errors.password)
                        : mismatch      ? QStringLiteral("Passwords do not match")
                                        : QString());
  // The red lines under the fields are read with the field they are about.
  username_->setAccessibleDescription(username_error_->text());
  hostname_->setAccessibleDescription(hostname_error_->text());
  timezone_->setAccessibleDescription(timezone_error_->text());
  password_confirm_->setAccessibleDescription(mismatch_->text());

  QStringList zones;
  for (const std::string& zone : zone_completions(state.zone_names, state.answers.timezone))
    zones << QString::fromStdString(zone);
  if (zones == zone_model_->stringList()) return;
  zone_model_->setStringList(zones);
  // After the key that changed the text has been handled: the completer is still filtering it.
  QTimer::singleShot(0, zone_completer_, [this] {
    const bool offer = zone_model_->rowCount() > 0 && timezone_->hasFocus() && isVisible();
    if (offer)
      zone_completer_->complete();
    else if (zone_completer_->popup()->isVisible())
      zone_completer_->popup()->hide();
  });
}

}  // namespace qv::view
