/*
 * Builds the account form, checks it and sends it to the server, then shows the outcome in the
 * form or in a message box. The create button runs _do_register, which copies the widgets' values
 * into plain strings on the UI thread, hands them to a background task and returns; the answer is
 * posted back to take_answer. busy_ spans that round trip, on success until the message box calls
 * back, and blocks both a second submission and the way back to the login screen. Captions follow
 * a language change while the screen is open, but an error text stays in the language it was
 * produced in.
 */
#include "ui/screens/register_screen.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

#include "base/background_work.h"
#include "base/lang.h"
#include "base/log.h"
#include "base/theme.h"
#include "core/ratings.h"
#include "net/api_accounts.h"
#include "ui/language_follow.h"
#include "ui/post_to_ui.h"
#include "ui/screens/account_host.h"
#include "ui/screens/registration_form.h"
#include "ui/ui_fonts.h"
#include "ui/widgets/glossy_button.h"
#include "ui/widgets/input_helpers.h"
#include "ui/widgets/message_box.h"

namespace jorvo {

namespace {

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

// An entry of blanks alone thus counts as empty in check_registration, and a password loses its
// outer blanks before it is compared and sent.
std::string trimmed(const QLineEdit* entry) {
    return net::trim_blanks(entry->text().toStdString());
}

QString masked_entry_style() {
    return _entry_cfg() + " QLineEdit { lineedit-password-character: 42; }";
}

}  // namespace

RegisterScreen::RegisterScreen(QWidget* parent, AccountHost* app) : QWidget(parent), app_(app) {
    // build must come first, since it creates the entry that is focused. The screen cannot be
    // visible yet while its constructor runs, so the focus is requested in a posted call.
    build();
    post_to_ui(
        this, [this] { realname_entry->setFocus(Qt::OtherFocusReason); }, 100);
}

void RegisterScreen::build() {
    QPalette background = palette();
    background.setColor(QPalette::Window, QColor(css_color(T("root_bg"))));
    setPalette(background);
    // A plain child widget does not paint its palette's window colour unless this is on.
    setAutoFillBackground(true);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* container = new QWidget(this);
    // The name ties the style rule to this one widget; a rule without a selector would also reach
    // the labels and entries inside it.
    container->setObjectName("register_container");
    container->setStyleSheet(
        QString("#register_container { background: %1; }").arg(css_color(T("container_bg"))));
    outer->addStretch(1);
    outer->addWidget(container);
    outer->addStretch(1);

    auto* column = new QVBoxLayout(container);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(0);

    auto* title = new QLabel(container);
    keep_in_language(title, [title] { title->setText(qs(L("reg_title"))); });
    title->setFont(ui_font("Yu Gothic UI", 22, true));
    title->setStyleSheet(
        QString("color: %1; background: transparent;").arg(css_color(T("accent_gold"))));
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    column->addSpacing(8);

    const QString label_style =
        QString("color: %1; background: transparent;").arg(css_color(T("text_secondary")));
    // The key serves twice: it looks up the caption and becomes the entry's object name. The
    // caption callback outlives this call, so it captures the label and the key by value, and the
    // key has to be a string literal or something else that lives as long as the label.
    auto add_field = [&](const char* key, bool masked) {
        auto* label = new QLabel(container);
        keep_in_language(label, [label, key] { label->setText(qs(L(key))); });
        label->setFont(ui_font("Yu Gothic UI", 11));
        label->setStyleSheet(label_style);
        column->addSpacing(8);
        column->addWidget(label);
        column->addSpacing(2);
        auto* entry = new QLineEdit(container);
        entry->setObjectName(key);
        entry->setStyleSheet(masked ? masked_entry_style() : _entry_cfg());
        if (masked) {
            entry->setEchoMode(QLineEdit::Password);
            entry->setValidator(new AsciiValidator(entry));
            _disable_ime_for(entry);
        }
        column->addWidget(entry);
        // The entry is named by its caption for screen readers.
        label->setBuddy(entry);
        return entry;
    };
    realname_entry = add_field("reg_realname", false);
    handle_entry = add_field("reg_handle", false);
    handle_warning = new QLabel(container);
    keep_in_language(handle_warning, [this] { handle_warning->setText(qs(L("reg_handle_warn"))); });
    handle_warning->setFont(ui_font("Yu Gothic UI", 9));
    handle_warning->setStyleSheet(QString("color: %1; background: transparent; margin-top: 2px;")
                                      .arg(css_color(T("error_red"))));
    // Hidden widgets take no room in the layout, so the column closes up until the textChanged
    // handler at the end of build shows the warning.
    handle_warning->hide();
    column->addWidget(handle_warning);
    email_entry = add_field("reg_email", false);
    _disable_ime_for(email_entry);
    password_entry = add_field("reg_password", true);
    password2_entry = add_field("reg_password2", true);

    auto* rank_label = new QLabel(container);
    keep_in_language(rank_label, [rank_label] { rank_label->setText(qs(L("reg_rank"))); });
    rank_label->setFont(ui_font("Yu Gothic UI", 11));
    rank_label->setStyleSheet(label_style);
    column->addSpacing(8);
    column->addWidget(rank_label);
    column->addSpacing(2);
    rank_combo = new QComboBox(container);
    rank_combo->setEditable(false);
    rank_combo->setFont(ui_font("Yu Gothic UI", 11));
    rank_label->setBuddy(rank_combo);
    const std::string lang = get_language();
    for (const auto& rank : get_localized_go_ranks(lang)) rank_combo->addItem(qs(rank));
    // A combo that is not editable selects the item with exactly this text and keeps its selection
    // if there is none, so the translated rank must be spelled as in the list above.
    rank_combo->setCurrentText(qs(rank_to_localized("1級", lang)));
    // The ranks in the new language, the same rank still chosen.
    on_language_change(rank_combo, [this] {
        const std::vector<std::string> ranks = get_localized_go_ranks(get_language());
        // Items are renamed in place by index, which leaves the current index alone. This relies
        // on the ranks having the same order in each language; if the lists differ in length, the
        // surplus items keep their old text.
        for (int i = 0; i < rank_combo->count() && i < static_cast<int>(ranks.size()); ++i) {
            rank_combo->setItemText(i, qs(ranks[static_cast<std::size_t>(i)]));
        }
    });
    _configure_combo_style(rank_combo, "Dark.TCombobox");
    _apply_combo_listbox_style(rank_combo);
    column->addWidget(rank_combo);

    error_label = new QLabel(container);
    error_label->setObjectName("register_error");
    error_label->setFont(ui_font("Yu Gothic UI", 10));
    error_label->setStyleSheet(
        QString("color: %1; background: transparent;").arg(css_color(T("error_red"))));
    error_label->setWordWrap(true);
    error_label->setAlignment(Qt::AlignCenter);
    column->addSpacing(6);
    column->addWidget(error_label);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    GlossyButton::Options create_look;
    create_look.text = qs(L("reg_btn"));
    create_look.width = 180;
    create_look.height = 40;
    create_look.base = {50, 150, 50};
    create_look.focus_border = Rgb{40, 120, 40};
    create_look.command = [this] { _do_register(); };
    register_button = new GlossyButton(container, create_look);
    register_button->setObjectName("reg_btn");
    on_language_change(register_button, [this] { register_button->set_text(qs(L("reg_btn"))); });
    buttons->addWidget(register_button);
    buttons->addSpacing(12);
    // Height and colours are shared through this copy. Text, width and command have to be
    // replaced, or the back button would submit the form.
    GlossyButton::Options back_look = create_look;
    back_look.text = qs(L("reg_back"));
    back_look.width = 100;
    back_look.command = [this] {
        // Checked in addition to the disabled button, so that this command cannot leave the screen
        // while a request is out.
        if (app_ && !busy_) app_->show_login();
    };
    back_button = new GlossyButton(container, back_look);
    back_button->setObjectName("reg_back");
    on_language_change(back_button, [this] { back_button->set_text(qs(L("reg_back"))); });
    buttons->addWidget(back_button);
    buttons->addStretch(1);
    column->addSpacing(8);
    column->addLayout(buttons);

    connect(handle_entry, &QLineEdit::textChanged, this, [this](const QString& text) {
        // Counts code points, as utf8_length does in check_registration; QString's own length
        // would count an emoji as two. 20 characters keep the warning hidden, 21 show it. The text
        // is untrimmed here, so 20 letters and a trailing space show the warning and still pass
        // the check.
        handle_warning->setVisible(static_cast<std::size_t>(text.toUcs4().size()) >
                                   MAX_HANDLE_CHARS);
    });
}

void RegisterScreen::reset() {
    for (QLineEdit* entry :
         {realname_entry, handle_entry, email_entry, password_entry, password2_entry}) {
        // Clearing a handle that was too long also hides its warning, through textChanged.
        entry->clear();
    }
    error_label->clear();
}

// Keeps the flag, the buttons and the cursor in step. Every path that sets it to true has to end
// in a call with false, or the screen stays locked. The entries remain editable meanwhile; the
// request holds its own copies.
void RegisterScreen::set_busy(bool busy) {
    busy_ = busy;
    register_button->setEnabled(!busy);
    back_button->setEnabled(!busy);
    if (busy) {
        setCursor(Qt::WaitCursor);
    } else {
        unsetCursor();
    }
}

void RegisterScreen::select_handle_for_correction() {
    // setStyleSheet replaces the whole sheet, so the normal entry style has to be included again.
    handle_entry->setStyleSheet(_entry_cfg() +
                                " QLineEdit { selection-background-color: #FFFF99;"
                                " selection-color: black; }");
    handle_entry->setFocus(Qt::OtherFocusReason);
    handle_entry->selectAll();
    handle_entry->end(true);
    handle_entry->selectAll();
}

void RegisterScreen::_do_register() {
    if (busy_) return;
    RegistrationForm form;
    form.real_name = trimmed(realname_entry);
    form.handle_name = trimmed(handle_entry);
    form.email = trimmed(email_entry);
    form.password = trimmed(password_entry);
    form.password_confirm = trimmed(password2_entry);
    if (auto problem = check_registration(form)) {
        error_label->setText(qs(problem->message));
        if (problem->handle_too_long) {
            // Posted so that the focus and the selection change after the handling of the current
            // click is over.
            post_to_ui(
                this, [this] { select_handle_for_correction(); }, 50);
        }
        return;
    }
    const std::string lang = get_language();
    // The combo holds translated text, while the rating lookup works on the internal rank name.
    const std::string chosen = localized_rank_to_internal(rank_combo->currentText().toStdString());
    const int elo = rank_to_initial_elo(chosen);

    net::RegistrationRequest request;
    request.real_name = form.real_name;
    request.handle_name = form.handle_name;
    request.password = form.password;
    // The rank is derived back from the rating instead of taken from the choice, so that the two
    // fields of the request agree. elo_to_rank answers in the given language, hence the second
    // conversion.
    request.rank = localized_rank_to_internal(elo_to_rank(elo, lang));
    request.elo = elo;
    request.email = form.email;
    request.language = lang;

    error_label->clear();
    set_busy(true);
    const std::string base_url = app_ ? app_->api_base_url() : std::string();
    // The worker only carries this pointer. It is tested inside the posted call, on the UI thread,
    // where the screen is also destroyed, so the screen cannot vanish between test and use. URL
    // and request are copied, and the worker touches no widget.
    QPointer<RegisterScreen> self(this);
    const bool started = run_in_background([self, base_url, request] {
        net::ApiAnswer answer = net::api_register(base_url, request);
        const std::string handle = request.handle_name;
        post_to_ui([self, handle, answer = std::move(answer)] {
            if (self) self->take_answer(handle, answer);
        });
    });
    // Without a task no answer will ever come to unlock the screen.
    if (!started) set_busy(false);
}

// Runs on the UI thread and tells three outcomes apart: no contact, where the detail goes to the
// log and the user sees a general text; a refusal, shown in the server's words if it sent any; and
// success.
void RegisterScreen::take_answer(const std::string& handle, const net::ApiAnswer& answer) {
    if (!answer.reached) {
        logging::channel("login")->info("Registration could not reach the server: {}",
                                        answer.error);
        set_busy(false);
        error_label->setText(qs(L("login_server_error")));
        return;
    }
    if (!answer.success()) {
        set_busy(false);
        const std::string message = answer.message();
        error_label->setText(qs(message.empty() ? L("reg_error") : message));
        return;
    }
    error_label->clear();
    // The handle comes from the request, as the entry may have been edited since.
    if (app_) app_->save_last_login_handle(handle);
    QPointer<RegisterScreen> self(this);
    AccountHost* app = app_;
    // The screen stays busy behind the box. It may be gone when the callback runs, so self is
    // tested first, and show_login comes last because it leaves this screen.
    show_info(window(), qs(L("msg_complete")), qs(L("msg_account_created")), [self, app] {
        if (!self) return;
        self->set_busy(false);
        if (app) app->show_login();
    });
}

}  // namespace jorvo
