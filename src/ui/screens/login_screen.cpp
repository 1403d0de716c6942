#include "ui/screens/login_screen.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <functional>

#include "base/background_work.h"
#include "base/lang.h"
#include "base/log.h"
#include "net/api_accounts.h"
#include "net/api_tournament.h"
#include "ui/language_follow.h"
#include "ui/post_to_ui.h"
#include "ui/screens/account_host.h"
#include "ui/toolkit_translations.h"
#include "ui/ui_fonts.h"
#include "ui/widgets/glossy_button.h"
#include "ui/widgets/input_helpers.h"
#include "ui/widgets/link_label.h"
#include "ui/widgets/outline_button.h"
#include "ui/widgets/rounded_entry.h"

namespace jorvo {

namespace {

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

auto log() {
    return logging::channel("login");
}

// Hands `fn` to the UI thread, where it runs only if the screen still exists. The guard is
// made on the UI thread before the worker starts and only copied on the worker.
void post_back(const QPointer<LoginScreen>& guard, std::function<void(LoginScreen&)> fn) {
    // The guard is tested when the call runs, on the thread that also destroys the screen, so the
    // screen cannot vanish between the test and the use.
    post_to_ui([guard, fn = std::move(fn)] {
        if (guard) fn(*guard);
    });
}

QString label_style(const char* colour) {
    return QString("color: %1; background: transparent;").arg(colour);
}

}  // namespace

// An unknown code gives the name of the first entry instead of null.
const char* language_name(const std::string& code) {
    for (const auto& choice : LANGUAGE_CHOICES) {
        if (code == choice.code) return choice.name;
    }
    return LANGUAGE_CHOICES[0].name;
}

LoginScreen::LoginScreen(QWidget* parent, AccountHost* app) : QWidget(parent), app_(app) {
    build();
    // The answer is queued for the event loop, so it arrives after reset() below has filled in the
    // last handle, and the recheck finds that handle in the field.
    start_active_tournament_query();
    reset();
}

void LoginScreen::build() {
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    setAutoFillBackground(true);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* container = new QWidget(this);
    container->setObjectName("login_container");
    container->setStyleSheet("#login_container { background: white; }");
    outer->addStretch(1);
    outer->addWidget(container, 0, Qt::AlignHCenter);
    outer->addStretch(1);

    auto* column = new QVBoxLayout(container);
    column->setContentsMargins(40, 30, 40, 30);
    column->setSpacing(0);

    // Language bar at the right.
    auto* lang_row = new QHBoxLayout();
    lang_row->addStretch(1);
    auto* lang_caption = new QLabel("Language", container);
    lang_caption->setFont(ui_font("Yu Gothic UI", 10));
    lang_caption->setStyleSheet(label_style("#333333"));
    lang_row->addWidget(lang_caption);
    lang_row->addSpacing(6);
    language_button = new QPushButton(container);
    language_button->setObjectName("login_language");
    language_button->setFont(ui_font("Yu Gothic UI", 10));
    language_button->setCursor(Qt::PointingHandCursor);
    language_button->setStyleSheet(
        "QPushButton { background: white; color: #333333; border: 1px solid #333333;"
        " padding: 1px 6px; text-align: left; }"
        "QPushButton::menu-indicator { image: none; width: 0px; }");
    language_button->setMinimumWidth(language_button->fontMetrics().averageCharWidth() * 10 + 12);
    auto* menu = new QMenu(language_button);
    menu->setFont(ui_font("Yu Gothic UI", 10));
    menu->setStyleSheet(
        "QMenu { background: white; color: #333333; }"
        "QMenu::item:selected { background: #e8e8e8; color: #333333; }");
    for (const auto& choice : LANGUAGE_CHOICES) {
        const std::string code = choice.code;
        menu->addAction(QString::fromUtf8(choice.name), this,
                        [this, code] { _on_language_chosen(code); });
    }
    language_button->setMenu(menu);
    lang_row->addWidget(language_button);
    column->addSpacing(10);
    column->addLayout(lang_row);

    title_label = new QLabel(container);
    title_label->setFont(ui_font("Yu Gothic UI", 20, true));
    title_label->setStyleSheet(label_style("#3a7a3a"));
    title_label->setAlignment(Qt::AlignCenter);
    column->addSpacing(20);
    column->addWidget(title_label);
    column->addSpacing(30);

    auto field_label = [container]() {
        auto* label = new QLabel(container);
        label->setFont(ui_font("Yu Gothic UI", 10));
        label->setStyleSheet(label_style("#333333"));
        return label;
    };
    RoundedEntry::Options entry_look;
    entry_look.width = 380;
    entry_look.height = 42;
    entry_look.border = QColor("#c0c0c0");
    entry_look.focus_border = QColor("#3a7a3a");

    handle_label = field_label();
    column->addWidget(handle_label);
    column->addSpacing(4);
    login_handle = new RoundedEntry(container, entry_look);
    login_handle->entry()->setObjectName("login_handle");
    column->addWidget(login_handle);
    column->addSpacing(12);

    password_label = field_label();
    column->addWidget(password_label);
    column->addSpacing(4);
    RoundedEntry::Options password_look = entry_look;
    password_look.mask = QChar(0x25CF);
    login_password = new RoundedEntry(container, password_look);
    login_password->entry()->setObjectName("login_password");
    _disable_ime_for(login_password->entry());
    column->addWidget(login_password);
    column->addSpacing(25);

    tournament_box = new QCheckBox(container);
    tournament_box->setFont(ui_font("Yu Gothic UI", 11, true));
    tournament_box->setStyleSheet("QCheckBox { color: #c2185b; background: white; }");
    tournament_box->setCursor(Qt::PointingHandCursor);
    tournament_box->hide();
    column->addWidget(tournament_box);
    column->addSpacing(0);

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(0);
    GlossyButton::Options login_look;
    login_look.width = 180;
    login_look.height = 46;
    login_look.base = {55, 130, 55};
    login_look.font = ui_font("Yu Gothic UI", 13, true);
    login_look.depth = 0.6;
    login_look.focus_border = Rgb{40, 120, 40};
    login_look.command = [this] { _do_login(); };
    login_button = new GlossyButton(container, login_look);
    login_button->setObjectName("login_btn");
    buttons->addWidget(login_button);
    buttons->addSpacing(10);
    OutlineButton::Options create_look;
    create_look.width = 180;
    create_look.height = 46;
    create_look.corner_radius = 10;
    create_look.border = QColor("#4a8c4a");
    create_look.text_colour = QColor("#3a6a3a");
    create_look.font = ui_font("Yu Gothic UI", 12);
    create_look.command = [this] {
        if (app_ && !busy_) app_->show_register();
    };
    create_account_button = new OutlineButton(container, create_look);
    create_account_button->setObjectName("btn_create_account");
    buttons->addWidget(create_account_button);
    buttons->addStretch(1);
    column->addLayout(buttons);

    forgot_link = new LinkLabel({}, QColor("#1976d2"), 10, container);
    forgot_link->set_command([this] {
        if (app_ && !busy_) app_->open_password_reset();
    });
    column->addSpacing(10);
    column->addWidget(forgot_link, 0, Qt::AlignHCenter);
    email_link = new LinkLabel(qs(L("login_email_change")), QColor("#1976d2"), 10, container);
    email_link->set_command([this] {
        if (app_ && !busy_) app_->open_email_change();
    });
    column->addSpacing(2);
    column->addWidget(email_link, 0, Qt::AlignHCenter);

    error_label = new QLabel(container);
    error_label->setObjectName("login_error");
    error_label->setFont(ui_font("Yu Gothic UI", 10));
    error_label->setStyleSheet(label_style("#cc5050"));
    error_label->setAlignment(Qt::AlignCenter);
    error_label->setWordWrap(true);
    column->addSpacing(15);
    column->addWidget(error_label);

    login_handle->on_return([this] { login_password->focus_set(); });
    login_handle->on_focus_out([this] { _recheck_tournament(); });
    login_password->on_return([this] { _do_login(); });
    keep_in_language(this, [this] { relabel(); });
}

void LoginScreen::relabel() {
    language_button->setText(QString::fromUtf8(language_name(get_language())) + "   ▼");
    title_label->setText(qs(L("login_title")));
    handle_label->setText(qs(L("login_handle")));
    password_label->setText(qs(L("login_password")));
    // The entries sit in drawn boxes, away from their captions: screen readers get the names here.
    login_handle->entry()->setAccessibleName(handle_label->text());
    login_password->entry()->setAccessibleName(password_label->text());
    login_button->set_text(qs(L("login_btn")));
    create_account_button->set_text(qs(L("btn_create_account")));
    forgot_link->setText(qs(L("login_forgot")));
    email_link->setText(qs(L("login_email_change")));
    if (_tournament_info && tournament_box->isVisible()) show_tournament_box_text();
}

void LoginScreen::show_tournament_box_text() {
    std::string prefix;
    if (_tournament_info && _tournament_info->is_object() &&
        _tournament_info->contains("name_prefix") &&
        (*_tournament_info)["name_prefix"].is_string()) {
        prefix = (*_tournament_info)["name_prefix"].get<std::string>();
    }
    // Without a prefix the English and Korean texts would begin with a space.
    tournament_box->setText(qs(L("login_tournament_box", prefix)).trimmed());
}

void LoginScreen::reset() {
    // Also ends the busy state left by a successful login, which take_login_answer() does not
    // clear.
    set_busy(false);
    const std::string handle = app_ ? app_->last_login_handle() : std::string();
    login_handle->set(qs(handle));
    login_password->set({});
    error_label->clear();
    const bool has_handle = !handle.empty();
    // The target is decided now and the focus set 100 ms later, so what is typed in between does
    // not change it. With `this` as the context, the call is dropped if the screen is destroyed
    // first.
    post_to_ui(
        this,
        [this, has_handle] {
            if (has_handle) {
                login_password->focus_set();
            } else {
                login_handle->focus_set();
            }
        },
        100);
}

void LoginScreen::set_busy(bool busy) {
    busy_ = busy;
    login_button->setEnabled(!busy);
    // Read-only instead of disabled, because a disabled field would lose the keyboard focus.
    login_handle->entry()->setReadOnly(busy);
    login_password->entry()->setReadOnly(busy);
    if (busy) {
        setCursor(Qt::WaitCursor);
    } else {
        unsetCursor();
    }
}

void LoginScreen::show_error(const std::string& text) {
    error_label->setText(qs(text));
}

void LoginScreen::_on_language_chosen(const std::string& code) {
    std::string chosen = "ja";
    for (const auto& choice : LANGUAGE_CHOICES) {
        if (code == choice.code) chosen = code;
    }
    set_language(chosen);
    install_toolkit_translations(chosen);
    if (app_) app_->set_login_lang_chosen();
    _save_language_to_config(chosen);
    // This screen and every other one built already (registration) show the new language.
    follow_language_change();
}

void LoginScreen::_do_login() {
    // Return in the password field also leads here and is not stopped by the disabled button, so a
    // second press during a request ends at this line.
    if (busy_) return;
    const std::string handle = net::trim_blanks(login_handle->get().toStdString());
    const std::string password = net::trim_blanks(login_password->get().toStdString());
    if (handle.empty() || password.empty()) {
        show_error(L("login_empty"));
        return;
    }
    error_label->clear();
    set_busy(true);
    const std::string base_url = app_ ? app_->api_base_url() : std::string();
    QPointer<LoginScreen> self(this);
    // The worker gets copies of the input and the screen only as a guard to pass on. It touches no
    // widget and may therefore outlast the screen.
    const bool started = run_in_background([self, base_url, handle, password] {
        net::ApiAnswer answer = net::api_login(base_url, handle, password);
        post_back(self, [handle, answer = std::move(answer)](LoginScreen& screen) {
            screen.take_login_answer(handle, answer);
        });
    });
    // Without a worker no answer would come to unlock the form, so that is done here.
    if (!started) {
        set_busy(false);
        show_error(L("login_server_error"));
    }
}

// Sorts the answer into three cases: server not reached, login refused, login accepted. The first
// two unlock the form so the user can try again; the third leaves it locked while the host takes
// over.
void LoginScreen::take_login_answer(const std::string& handle, const net::ApiAnswer& answer) {
    if (!answer.reached) {
        log()->info("Login could not reach the server: {}", answer.error);
        set_busy(false);
        show_error(L("login_server_error"));
        return;
    }
    if (!answer.success()) {
        set_busy(false);
        const std::string message = answer.message();
        // The server's own text comes first; the general message fills in when it is empty.
        show_error(message.empty() ? L("login_failed") : message);
        return;
    }
    const auto& body = answer.body;
    std::string token;
    // contains() is false for anything but a JSON object, so an unexpected body does not throw
    // here. The type is tested too, because get<std::string>() throws for a value that is no
    // string.
    if (body.contains("token") && body["token"].is_string()) {
        token = body["token"].get<std::string>();
    }
    // If the body has no user, JSON null is passed on, and the handle is then filled in below if
    // it came out empty.
    UserRecord user = normalise_login_user(body.contains("user") ? body["user"] : nlohmann::json(),
                                           get_language());
    if (user.handle_name.empty()) {
        // Everything after login is keyed by the handle; the one typed is the account's.
        user.handle_name = handle;
        // The handle is held both in the member and in fields, so both are set.
        user.fields["handle_name"] = handle;
    }
    error_label->clear();
    if (!app_) return;
    // The token and the tournament go first, so the host already has them when on_login_success()
    // runs.
    app_->set_auth_token(token);
    // The box counts only for the handle it was shown for.
    if (_tournament_var() && _tournament_info && tournament_box_handle_ == handle) {
        app_->set_tournament_login(*_tournament_info);
    }
    app_->on_login_success(std::move(user));
}

void LoginScreen::start_active_tournament_query() {
    if (!app_) return;
    const std::string base_url = app_->api_base_url();
    QPointer<LoginScreen> self(this);
    run_in_background([self, base_url] {
        auto tournament = net::first_open_tournament(net::api_active_tournaments(base_url));
        // Nothing is posted then: found_tournament stays empty, and _recheck_tournament() returns
        // at once from then on.
        if (!tournament) return;
        post_back(self, [tournament = std::move(*tournament)](LoginScreen& screen) {
            screen.found_tournament = tournament;
            // The handle may have been filled in before this answer came; without the call the box
            // would wait until the field is next left.
            screen._recheck_tournament();
        });
    });
}

void LoginScreen::_recheck_tournament() {
    if (!found_tournament || !app_) return;
    const std::string handle = net::trim_blanks(login_handle->get().toStdString());
    // With no handle there is nobody to ask about, so the box goes at once and no request is sent.
    if (handle.empty()) {
        hide_tournament_box();
        return;
    }
    const std::string base_url = app_->api_base_url();
    // A copy for the worker, so the box later shows the tournament this check was started with.
    const nlohmann::json tournament = *found_tournament;
    QPointer<LoginScreen> self(this);
    run_in_background([self, base_url, handle, tournament] {
        // One more try before giving up: a box left as it was could belong to another handle.
        std::optional<bool> participant;
        // The test is whether an answer is there, not what it says: a plain "no" fills the
        // optional and ends the loop. A second try follows an unreached server or a body that is
        // not an object.
        for (int attempt = 0; attempt < 2 && !participant; ++attempt) {
            const net::ApiAnswer answer = net::api_tournament_participant(base_url, handle);
            if (answer.reached && answer.body.is_object()) {
                // Comparing JSON values avoids a conversion that could throw. Nothing but a real
                // true counts: 1 or "true" means no, and so does a missing key.
                participant =
                    answer.body.value("participant", nlohmann::json(false)) == nlohmann::json(true);
            }
        }
        post_back(self, [handle, participant, tournament](LoginScreen& screen) {
            // Answers come back in any order: only the one for the handle now typed counts.
            if (net::trim_blanks(screen.login_handle->get().toStdString()) != handle) return;
            // No answer after both tries is treated like a "no".
            if (participant && *participant) {
                screen.show_tournament_box(tournament, handle);
            } else {
                screen.hide_tournament_box();
            }
        });
    });
}

void LoginScreen::show_tournament_box(const nlohmann::json& tournament, const std::string& handle) {
    _tournament_info = tournament;
    tournament_box_handle_ = handle;
    show_tournament_box_text();
    tournament_box->show();
    if (auto* column = qobject_cast<QVBoxLayout*>(tournament_box->parentWidget()->layout())) {
        // 12 pixels between the box and the button row, only while the box shows.
        const int index = column->indexOf(tournament_box) + 1;
        if (auto* spacer = column->itemAt(index) ? column->itemAt(index)->spacerItem() : nullptr) {
            spacer->changeSize(0, 12, QSizePolicy::Minimum, QSizePolicy::Fixed);
            column->invalidate();
        }
    }
}

// _tournament_info keeps its old value. The cleared handle and the removed tick are what stop
// take_login_answer() from using it.
void LoginScreen::hide_tournament_box() {
    tournament_box_handle_.clear();
    // A hidden box that stayed ticked would still make _tournament_var() true.
    tournament_box->setChecked(false);
    tournament_box->hide();
    if (auto* column = qobject_cast<QVBoxLayout*>(tournament_box->parentWidget()->layout())) {
        const int index = column->indexOf(tournament_box) + 1;
        if (auto* spacer = column->itemAt(index) ? column->itemAt(index)->spacerItem() : nullptr) {
            spacer->changeSize(0, 0, QSizePolicy::Minimum, QSizePolicy::Fixed);
            column->invalidate();
        }
    }
}

bool LoginScreen::tournament_box_shown() const {
    // isVisible() would also be false while a parent is not on screen yet; isHidden() tells
    // whether the box itself was hidden.
    return !tournament_box->isHidden();
}

bool LoginScreen::_tournament_var() const {
    return tournament_box->isChecked();
}

}  // namespace jorvo
