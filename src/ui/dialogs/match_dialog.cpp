/*
 * Lets the user host a game on chosen conditions or take up an offer made by someone else. Offers
 * arrive from the LAN feed, through add_cloud_offer() and from the app's own lists; all are
 * gathered in offers_, and _refresh_list() redraws the table from it. The selection is kept as an
 * offer key, so it survives each redraw. Two scheduled calls run beside this: a refresh that
 * renews itself, and the timeout of a hosted offer. Accepting, finding an opponent and closing the
 * window all end in _on_close(), which does its work once.
 */
#include "ui/dialogs/match_dialog.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>
#include <exception>

#include "base/lang.h"
#include "base/log.h"
#include "base/server_settings.h"
#include "base/theme.h"
#include "net/cloud_messages.h"
#include "store/window_settings.h"
#include "ui/dialogs/groove_combo.h"
#include "ui/dialogs/match_host.h"
#include "ui/dialogs/match_lan_feed.h"
#include "ui/dialogs/offer_table.h"
#include "ui/language_follow.h"
#include "ui/ui_fonts.h"
#include "ui/widgets/glossy_button.h"
#include "ui/widgets/glossy_pill_button.h"
#include "ui/widgets/teal_banner.h"
#include "ui/widgets/value_combo.h"
#include "ui/window_keys.h"

namespace jorvo {

namespace {

using json = nlohmann::json;

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

auto log() {
    return logging::channel("match");
}

// The grooved drop-down lists of the conditions.
const char* kComboStyle =
    "QComboBox { border: 4px groove #c0c0c0; background: #fffde7; color: #000000;"
    " padding: 5px; }"
    "QComboBox:disabled { background: #d0d0d0; color: #999999; }"
    "QComboBox:focus { background: #fff176; border-color: #ff5722; }"
    "QComboBox::drop-down { background: #e0e0e0; width: 18px; border: none; }"
    "QComboBox::down-arrow { image: none; width: 0px; height: 0px; }"
    "QComboBox QAbstractItemView { background: #fffde7; color: #000000;"
    " selection-background-color: #1976d2; selection-color: #ffffff; }";

// The entries are added as values and their shown text follows the language, so read them back
// with current_value() and not from the text on screen.
QComboBox* make_box(QWidget* parent, const std::vector<std::string>& choices, const char* name) {
    auto* box = new GrooveCombo(parent);
    box->setObjectName(name);
    box->setEditable(false);
    box->setFont(ui_font("Yu Gothic UI", 10));
    box->setStyleSheet(kComboStyle);
    // The width hint follows six characters instead of the longest entry, so an entry added later
    // by show_text() does not widen the row.
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    box->setMinimumContentsLength(6);
    for (const auto& choice : choices) add_value_item(box, choice);
    keep_values_in_language(box);
    return box;
}

// Shows `text`, adding it to the list when the list does not hold it.
void show_text(QComboBox* box, const std::string& text) {
    int index = find_value(box, text);
    if (index < 0) {
        add_value_item(box, text);
        // The added entry is the last one: with 8 entries before, count() is now 9 and the index
        // 8.
        index = box->count() - 1;
    }
    box->setCurrentIndex(index);
}

// `key` is kept by the language callback for the label's whole life, so it must be a string
// literal.
QLabel* field_label(QWidget* parent, const char* key) {
    auto* label = new QLabel(parent);
    keep_in_language(label, [label, key] { label->setText(qs(L(key))); });
    label->setFont(ui_font("Yu Gothic UI", 10));
    label->setStyleSheet(
        QString("color: %1; background: transparent;").arg(qs(T("text_secondary"))));
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

// The scheduler takes an int. A negative time becomes 0, and 3000000000 becomes 2147483647 instead
// of wrapping to a negative delay.
int timer_ms(long long ms) {
    return static_cast<int>(std::clamp<long long>(ms, 0, INT_MAX));
}

}  // namespace

// The scheduler, the config files and the clock can be handed in through `options`; what is left
// out gets the program's own. `app` may be null: the own handle is then empty, and each call on
// app_ in this class tests it first.
MatchDialog::MatchDialog(QWidget* main_window, MatchHost* app, MatchDialogOptions options)
    : QWidget(main_window, Qt::Window),
      app_(app),
      main_window_(main_window),
      scheduler_(options.scheduler ? std::move(options.scheduler) : ui_scheduler(this)),
      config_files_(options.config_files ? std::move(*options.config_files)
                                         : default_config_files()),
      settings_(dialog_settings(app, "match_dialog_")),
      offers_(app ? app->own_handle() : std::string(),
              options.clock ? std::move(options.clock)
                            : OfferBook::Clock(OfferBook::system_clock_seconds)) {
    setObjectName("match_dialog");
    keep_in_language(this, [this] { setWindowTitle(qs(L("title_match_dialog"))); });
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QString("#match_dialog { background: %1; }").arg(qs(T("container_bg"))));
    build();
    // The offers' ranks and terms are written again in the new language.
    on_language_change(this, [this] { _refresh_list(); });

    QSize size = dialog_size_from_screen("match_apply_height", "match_apply_width", {460, 600});
    // A saved size takes the place of the one worked out from the screen; centring follows, once
    // the size is settled.
    if (const auto saved = saved_size(settings_.get())) size = *saved;
    resize(size);
    centre_over(this, main_window_);
    follow_focus(this, app_);

    // Listening: what the offers dialog lists comes over first, then the list refreshes now
    // and every two seconds; LAN offers and the notices of offers gone are heard meanwhile.
    listening_ = true;
    lan_feed_ = std::make_unique<MatchLanFeed>(
        this, MatchLanFeed::Handlers{[this](const json& offer, const std::string& addr) {
                                         // An offer heard after listening ended, for instance
                                         // while a LAN game is being joined, must not change the
                                         // list.
                                         if (!listening_ || closed_) return;
                                         // An offer the user has declined must not come back when
                                         // it is heard again.
                                         if (app_ && app_->is_offer_declined(offer_key(offer)))
                                             return;
                                         if (offers_.add_lan_offer(offer, addr)) _refresh_list();
                                     },
                                     [this](const std::string& host, const std::string& address) {
                                         if (!closed_ && offers_.remove_lan_offer(host, address)) {
                                             _refresh_list();
                                         }
                                     }});
    lan_feed_->start();
    if (app_) {
        for (const json& offer : app_->offers_of_open_offer_dialog()) offers_.adopt(offer);
    }
    show();
    _refresh_list();
    // Starts the chain of refreshes; each one then schedules the next.
    schedule_refresh();
}

// Covers a dialog destroyed without _on_close(), for example together with its parent. The
// scheduled calls capture `this`, so they must not outlive it. After a normal close these steps
// run a second time, so cancel() and stop() have to bear being repeated.
MatchDialog::~MatchDialog() {
    refresh_job_.cancel();
    hosting_job_.cancel();
    if (lan_feed_) lan_feed_->stop();
}

// Lays the window out from top to bottom. The conditions are filled in last, because that needs
// both the drop-down lists and the winrate box.
void MatchDialog::build() {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 10);
    column->setSpacing(0);

    column->addSpacing(12);
    auto* banner_row = new QHBoxLayout();
    banner_row->setContentsMargins(12, 0, 12, 0);
    banner_row->addWidget(build_banner_strip());
    column->addLayout(banner_row);
    column->addSpacing(6);

    auto* conditions_row = new QHBoxLayout();
    conditions_row->setContentsMargins(12, 0, 12, 0);
    conditions_row->addWidget(build_conditions());
    column->addLayout(conditions_row);

    status_label = new QLabel(this);
    status_label->setObjectName("match_status");
    status_label->setFont(ui_font("Yu Gothic UI", 10));
    status_label->setWordWrap(true);
    status_label->setAlignment(Qt::AlignCenter);
    set_status("", "accent_gold");
    // Only the key of the status is remembered, so the message can be looked up again in the new
    // language. An empty key means there is nothing to rewrite.
    on_language_change(status_label, [this] {
        if (!status_key_.empty()) status_label->setText(qs(L(status_key_)));
    });
    column->addSpacing(6);
    column->addWidget(status_label);

    winrate_box = new QCheckBox(this);
    keep_in_language(winrate_box, [this] { winrate_box->setText(qs(L("match_winrate"))); });
    winrate_box->setObjectName("match_winrate");
    winrate_box->setFont(ui_font("Yu Gothic UI", 9));
    winrate_box->setStyleSheet(
        QString("QCheckBox { color: %1; background: transparent; }").arg(qs(T("text_primary"))));
    auto* winrate_row = new QHBoxLayout();
    winrate_row->setContentsMargins(16, 4, 16, 4);
    winrate_row->addWidget(winrate_box);
    column->addLayout(winrate_row);

    auto* separator = new QFrame(this);
    separator->setFixedHeight(1);
    separator->setStyleSheet(QString("background: %1; border: none;").arg(qs(T("separator"))));
    column->addSpacing(4);
    column->addWidget(separator);

    auto* heading = new QLabel(this);
    keep_in_language(heading, [heading] { heading->setText(qs(L("match_challenges"))); });
    heading->setFont(ui_font("Yu Gothic UI", 11, true));
    heading->setStyleSheet(
        QString("color: %1; background: transparent;").arg(qs(T("text_primary"))));
    heading->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    auto* heading_row = new QHBoxLayout();
    heading_row->setContentsMargins(12, 6, 12, 4);
    heading_row->addWidget(heading);
    column->addLayout(heading_row);

    auto* frame = new QFrame(this);
    frame->setObjectName("match_table_frame");
    frame->setStyleSheet("#match_table_frame { border: 1px solid #bfbfbf; }");
    auto* frame_layout = new QVBoxLayout(frame);
    frame_layout->setContentsMargins(1, 1, 1, 1);
    table = OfferTable::for_offers(frame, OfferTablePalette::plain());
    table->setObjectName("match_table");
    table->setFrameShape(QFrame::NoFrame);
    frame_layout->addWidget(table);
    auto* table_row = new QHBoxLayout();
    table_row->setContentsMargins(12, 0, 12, 0);
    table_row->addWidget(frame);
    column->addLayout(table_row, 1);
    // A click goes through select_key(), so selected_key_ and the table's mark change together.
    connect(table, &OfferTable::row_chosen, this,
            [this](const QString& key) { select_key(key.toStdString()); });

    auto* foot = new QHBoxLayout();
    foot->setContentsMargins(12, 10, 12, 0);
    foot->setSpacing(0);
    accept_button = make_offer_button(this, OfferButton::Accept, [this] { _on_accept(); });
    set_default_button(accept_button);
    accept_button->setObjectName("match_accept");
    decline_button = make_offer_button(this, OfferButton::Decline, [this] { _on_decline(); });
    decline_button->setObjectName("match_decline");
    close_button = make_offer_button(this, OfferButton::Close, [this] { _on_close_button(); });
    close_button->setObjectName("match_close");
    foot->addWidget(accept_button);
    foot->addSpacing(8);
    foot->addWidget(decline_button);
    foot->addStretch(1);
    foot->addWidget(close_button);
    column->addLayout(foot);
    // Hidden until _refresh_list() finds at least one offer to act on.
    accept_button->hide();
    decline_button->hide();

    const AdminMatchDefaults defaults = read_admin_match_defaults(config_files_);
    // Without settings a null value is passed on, which leaves the choice to the administrator's
    // defaults and then the built-in ones.
    const json saved = settings_ ? settings_->load("match_conditions") : json();
    apply_conditions(initial_match_conditions(saved, defaults));
}

// Puts the user's name, and the rank when there is one, at the top: handle "abc" with rank "3段"
// reads "abc（3段）" after a wide space. If drawing the banner throws, a plain label takes its place,
// so a failed picture does not stop the dialog from opening.
QWidget* MatchDialog::build_banner_strip() {
    banner_strip_ = new QWidget(this);
    banner_strip_->setFixedHeight(50);
    banner_strip_->setMinimumWidth(60);
    std::string text = "\u3000";
    std::string rank;
    if (app_) {
        text += app_->own_handle();
        rank = app_->banner_rank();
    }
    if (!rank.empty()) text += "（" + rank + "）";
    try {
        TealBannerOptions look;
        look.text = qs(text);
        look.width = 420;
        look.height = 48;
        look.bold = false;
        look.text_colour = {40, 45, 38};
        look.text_stroke = std::nullopt;
        look.edge_colour = {189, 213, 149};
        look.centre_colour = {217, 242, 208};
        look.border_colour = Rgb{187, 210, 143};
        banner = new TealBanner(banner_strip_, look);
        banner->setObjectName("match_banner");
        banner->move(0, 1);
    } catch (const std::exception& e) {
        log()->warn("Match dialog banner not drawn: {}", e.what());
        // Later code tests this pointer to tell whether the banner or the label is in use.
        banner = nullptr;
        banner_label = new QLabel(qs(text), banner_strip_);
        banner_label->setFont(ui_font("Yu Gothic UI", 13, true));
        banner_label->setGeometry(0, 0, 420, 50);
    }
    // The banner does not stretch by itself; eventFilter() resizes it with the strip.
    banner_strip_->installEventFilter(this);
    // The user's rank is written in the new language.
    on_language_change(banner_strip_, [this] {
        std::string shown = "\u3000";
        std::string own_rank;
        if (app_) {
            shown += app_->own_handle();
            own_rank = app_->banner_rank();
        }
        if (!own_rank.empty()) shown += "（" + own_rank + "）";
        // Only the one that was built is updated, the banner or the label that stands in for it.
        if (banner) banner->update_text(qs(shown));
        if (banner_label) banner_label->setText(qs(shown));
    });
    return banner_strip_;
}

QWidget* MatchDialog::build_conditions() {
    auto* group = new QGroupBox(this);
    keep_in_language(group, [group] { group->setTitle(qs(L("match_settings"))); });
    group->setFont(ui_font("Yu Gothic UI", 10));
    group->setStyleSheet(QString("QGroupBox { color: %1; }").arg(qs(T("text_primary"))));
    auto* row = new QHBoxLayout(group);
    row->setContentsMargins(8, 8, 8, 8);

    const MatchTimeChoices choices = match_time_choices();
    auto* grid = new QGridLayout();
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(6);
    main_time_box = make_box(group, choices.main, "match_main_time");
    komi_box = make_box(group, choices.komi, "match_komi");
    byo_time_box = make_box(group, choices.byo, "match_byo_time");
    byo_periods_box = make_box(group, choices.periods, "match_byo_periods");
    grid->addWidget(field_label(group, "match_time"), 0, 0);
    grid->addWidget(main_time_box, 0, 1);
    grid->addWidget(field_label(group, "match_komi"), 0, 2);
    grid->addWidget(komi_box, 0, 3);
    grid->addWidget(field_label(group, "match_byoyomi"), 1, 0);
    grid->addWidget(byo_time_box, 1, 1);
    grid->addWidget(field_label(group, "match_periods"), 1, 2);
    grid->addWidget(byo_periods_box, 1, 3);
    row->addLayout(grid, 1);
    // Connected only now that all four lists exist. Filling the main time list changes its current
    // text, and the handler would then have used byoyomi boxes not yet created.
    connect(main_time_box, &QComboBox::currentTextChanged, this,
            [this] { on_main_time_changed(); });

    auto* buttons = new QVBoxLayout();
    buttons->setSpacing(6);
    GlossyButton::Options host_look;
    host_look.text = qs(L("btn_host"));
    host_look.width = 100;
    host_look.height = 30;
    host_look.base = {50, 150, 50};
    host_look.focus_border = Rgb{40, 120, 40};
    host_look.font = ui_font("Yu Gothic UI", 10, true);
    host_look.command = [this] { _on_host(); };
    host_button = new GlossyButton(group, host_look);
    set_default_button(host_button);
    host_button->setObjectName("btn_host");
    on_language_change(host_button, [this] { host_button->set_text(qs(L("btn_host"))); });
    // Starts from a copy of the Host look to share size and font; text, colours and command must
    // each be replaced, or Cancel would act as Host.
    GlossyButton::Options cancel_look = host_look;
    cancel_look.text = qs(L("btn_cancel"));
    cancel_look.base = {180, 50, 50};
    cancel_look.focus_border = Rgb{140, 40, 40};
    cancel_look.command = [this] { _on_cancel(); };
    cancel_button = new GlossyButton(group, cancel_look);
    cancel_button->setObjectName("btn_cancel");
    on_language_change(cancel_button, [this] { cancel_button->set_text(qs(L("btn_cancel"))); });
    // Host and Cancel are enabled in turn: Cancel only while an offer is out, Host only while none
    // is.
    cancel_button->setEnabled(false);
    buttons->addWidget(host_button);
    buttons->addWidget(cancel_button);
    buttons->addStretch(1);
    row->addSpacing(10);
    row->addLayout(buttons);
    return group;
}

// Texts that a list does not hold are added to it by show_text().
void MatchDialog::apply_conditions(const MatchConditionTexts& texts) {
    show_text(main_time_box, texts.main_time);
    show_text(byo_time_box, texts.byo_time);
    show_text(byo_periods_box, texts.byo_periods);
    show_text(komi_box, texts.komi);
    winrate_box->setChecked(texts.winrate);
    // The signal does not fire when the main time already showed this text, so the byoyomi boxes
    // are set explicitly.
    on_main_time_changed();
}

// Fischer time has an increment instead of byoyomi, so those two boxes are disabled. They keep
// their values and come back unchanged when another main time is picked.
void MatchDialog::on_main_time_changed() {
    const bool fischer = current_value(main_time_box) == "Fischer";
    byo_time_box->setEnabled(!fischer);
    byo_periods_box->setEnabled(!fischer);
}

// Reads the values behind the entries and not the translated text, so the result is the same in
// every language. Disabled byoyomi boxes are read as well.
MatchConditionTexts MatchDialog::chosen_conditions() const {
    MatchConditionTexts texts;
    texts.main_time = current_value(main_time_box);
    texts.byo_time = current_value(byo_time_box);
    texts.byo_periods = current_value(byo_periods_box);
    texts.komi = current_value(komi_box);
    texts.winrate = winrate_box->isChecked();
    return texts;
}

// Remembers the key beside showing its text, for the language callback set up in build(). An empty
// key clears the line.
void MatchDialog::set_status(const std::string& key, const std::string& theme_colour) {
    status_key_ = key;
    status_label->setText(key.empty() ? QString() : qs(L(key)));
    status_label->setStyleSheet(
        QString("color: %1; background: transparent;").arg(qs(T(theme_colour))));
}

// ---- Hosting ------------------------------------------------------------------------------

void MatchDialog::_on_host() {
    // A second press while an offer is out must not start another one.
    if (hosting_ || closed_) return;
    hosting_ = true;
    const MatchConditionTexts texts = chosen_conditions();
    const MatchSettings conditions = match_settings_from_texts(texts, get_fischer_settings());
    set_status("match_hosting", "active_green");
    host_button->setEnabled(false);
    cancel_button->setEnabled(true);
    if (app_) app_->set_show_winrate(texts.winrate);
    // Saved when hosting starts, so that a later dialog can begin with the conditions last
    // offered.
    if (settings_) settings_->save("match_conditions", match_conditions_json(texts));
    // The controller may report the opponent from a network thread.
    QPointer<MatchDialog> guard(this);
    if (app_) {
        app_->start_hosting(conditions, [guard] {
            post_to_ui([guard] {
                // The guard is tested in the posted call, on the UI thread, because the dialog may
                // have been destroyed since the opponent was reported.
                if (guard) guard->on_opponent_found();
            });
        });
    }
    hosting_job_.cancel();
    // If nobody answers within the server's offer timeout, the hosting is withdrawn here too.
    hosting_job_ = scheduler_([this] { on_hosting_timeout(); }, timer_ms(get_offer_timeout_ms()));
}

// Runs when the scheduled time is up, so the used-up call is replaced by an empty one. Host
// becomes available again and the user can offer anew from the same window.
void MatchDialog::on_hosting_timeout() {
    hosting_job_ = UiCall();
    if (hosting_) {
        // Cleared before the app is told, so that code reached from stop_hosting() already finds
        // the hosting ended.
        hosting_ = false;
        if (app_) app_->stop_hosting("timeout");
    }
    host_button->setEnabled(true);
    cancel_button->setEnabled(false);
    set_status("match_no_opponent", "error_red");
}

void MatchDialog::_on_cancel() {
    // The timeout is cancelled first; otherwise it would fire later and replace the cancelled
    // message with the one for no opponent.
    hosting_job_.cancel();
    hosting_job_ = UiCall();
    if (hosting_) {
        hosting_ = false;
        if (app_) app_->stop_hosting("user");
    }
    host_button->setEnabled(true);
    cancel_button->setEnabled(false);
    set_status("match_cancelled", "text_disabled");
}

// Arrives as a posted call, so the user may have closed the window meanwhile; then there is
// nothing left to do. With hosting_ cleared, _on_close() skips its stop_hosting() call.
void MatchDialog::on_opponent_found() {
    if (closed_) return;
    hosting_job_.cancel();
    // The offer was taken, not withdrawn: closing must not cancel it at the server.
    hosting_ = false;
    _on_close();
}

// ---- The offers ---------------------------------------------------------------------------

void MatchDialog::add_cloud_offer(const json& offer) {
    if (closed_) return;
    // The table is redrawn only when the book reports that the offer was taken in.
    if (offers_.add_cloud_offer(offer)) _refresh_list();
}

// Only stores the offer; its row appears with the next refresh.
void MatchDialog::add_lan_offer(const json& offer, const std::string& addr) {
    offers_.add_lan_offer(offer, addr);
}

// The book is updated even after closing, but the table is then left alone.
void MatchDialog::remove_offer_by_name(const std::string& name) {
    if (offers_.remove_by_name(name) && !closed_) _refresh_list();
}

std::vector<json> MatchDialog::get_offers() const {
    return offers_.entries();
}

// Schedules a single refresh whose last step schedules the next, so two never overlap. The chain
// ends by itself once listening has stopped or the dialog has closed.
void MatchDialog::schedule_refresh() {
    refresh_job_ = scheduler_(
        [this] {
            if (!listening_ || closed_) return;
            _refresh_list();
            schedule_refresh();
        },
        REFRESH_MS);
}

// Brings the book up to date and rebuilds the table from it. The order matters: offers are taken
// in first, then declined and expired ones are removed, and only what remains is drawn.
void MatchDialog::_refresh_list() {
    if (closed_) return;
    // Without a LAN listener of its own the dialog also takes what others hold.
    if (app_) {
        for (const json& offer : app_->offers_of_open_offer_dialog()) offers_.adopt(offer);
        // No value means that it is not known who is online, and then nobody is filtered out
        // below.
        const std::optional<std::set<std::string>> online = app_->online_handles();
        for (const json& offer : app_->take_pending_offers()) {
            const std::string key = offer_key(offer);
            // An offer already in the book is kept as it is, and a declined one is not let in
            // again.
            if (offers_.contains(key) || app_->is_offer_declined(key)) continue;
            // With {a, b} online, a pending offer from c is skipped; with no online list it is
            // adopted.
            if (online && !online->contains(key)) continue;
            offers_.adopt(offer);
        }
        // The offers adopted from the open offers dialog were not checked above, and others may
        // have been declined since they came in, so the whole book is gone through.
        for (const std::string& key : offers_.keys()) {
            if (app_->is_offer_declined(key)) offers_.remove_by_name(key);
        }
    }
    // Milliseconds to the seconds the book counts in: 1500 becomes 1.5. Dividing by 1000.0 keeps
    // the fraction. LAN offers expire by a limit of their own.
    const double server_life = static_cast<double>(get_offer_timeout_ms()) / 1000.0;
    offers_.prune_stale(offers_.now(), server_life, LAN_OFFER_LIFE_S);

    const std::vector<json> entries = offers_.entries();
    // Filled side by side: the key at an index belongs to the row at the same index.
    std::vector<std::string> keys;
    std::vector<OfferRow> rows;
    for (const json& entry : entries) {
        keys.push_back(offer_key(entry));
        rows.push_back(offer_row(entry));
    }
    table->set_offer_rows(keys, rows);
    table->restore_widths_once(settings_.get());
    highlight_after_refresh();
    const bool any = !keys.empty();
    accept_button->setVisible(any);
    decline_button->setVisible(any);
}

// Keeps the selection while its offer is still listed, else moves to the first row, else clears
// it. With a, b, c listed and b selected, losing b selects a. Accept and Decline therefore have a
// target whenever there are rows.
void MatchDialog::highlight_after_refresh() {
    const std::vector<std::string>& keys = table->keys();
    if (selected_key_ && std::find(keys.begin(), keys.end(), *selected_key_) != keys.end()) {
        table->choose(selected_key_);
    } else if (!keys.empty()) {
        selected_key_ = keys.front();
        table->choose(selected_key_);
    } else {
        selected_key_.reset();
        table->choose(std::nullopt);
    }
}

void MatchDialog::select_key(const std::string& key) {
    // A key no longer in the book is ignored, so the selection cannot point at an offer that has
    // gone.
    if (!offers_.contains(key)) return;
    selected_key_ = key;
    table->choose(selected_key_);
}

// The flag falls first, so a LAN offer or refresh already on its way finds it cleared and does
// nothing. It can run twice for one dialog, on accepting and again in _on_close().
void MatchDialog::stop_listening() {
    listening_ = false;
    refresh_job_.cancel();
    if (lan_feed_) lan_feed_->stop();
}

void MatchDialog::_on_accept() {
    if (closed_ || !selected_key_) return;
    const std::string key = *selected_key_;
    const std::optional<json> offer = offers_.find(key);
    // The offer may have been removed since it was selected; then accepting does nothing and
    // listening goes on.
    if (!offer) return;
    // From here on no refresh may change the list while the accepted offer is being dealt with.
    stop_listening();
    if (!is_lan_offer(*offer)) {
        if (app_) {
            // The game's parameters are handed over before the acceptance is sent, so they are in
            // place by the time an answer can come.
            app_->set_cloud_game_params(*offer);
            app_->send_cloud_message(
                net::cloud::match_accept(key, app_->own_display_rank(), app_->own_elo()));
        }
        // _on_close() and not _on_close_button(): the other offers are not put aside for later
        // once a game was accepted.
        _on_close();
        return;
    }
    // A LAN game closes the dialog only when join_match() calls back, so the window stays open
    // until then. The guard covers a dialog closed by the user in the meantime.
    QPointer<MatchDialog> guard(this);
    if (app_) {
        app_->join_match((*offer)["_addr"].get<std::string>(), *offer, [guard] {
            post_to_ui([guard] {
                if (guard) guard->_on_close();
            });
        });
    }
}

void MatchDialog::_on_decline() {
    if (closed_ || !selected_key_ || !offers_.contains(*selected_key_)) return;
    const std::string key = *selected_key_;
    // The app is told as well as the book, because _refresh_list() asks the app whether an offer
    // was declined and would otherwise adopt it again.
    if (app_) app_->decline_offer(key);
    offers_.refuse(key);
    // With the selection cleared, the refresh marks the first of the remaining offers.
    selected_key_.reset();
    _refresh_list();
}

// ---- Closing ------------------------------------------------------------------------------

void MatchDialog::_on_close_button() {
    if (closed_) return;
    // Copied before the book is emptied. The app keeps these offers as pending, so closing the
    // window does not lose them; _refresh_list() takes in pending offers.
    const std::vector<json> listed = offers_.entries();
    offers_.clear();
    if (app_ && !listed.empty()) app_->keep_pending_offers(listed);
    _on_close();
}

// The common end of every close. closed_ is set before anything else, so that calls set off by the
// steps below return at once, and a second close changes nothing.
void MatchDialog::_on_close() {
    if (closed_) return;
    closed_ = true;
    // Saved while the window is still showing, before it is hidden.
    save_dialog_state(settings_.get(), this, table);
    stop_listening();
    hosting_job_.cancel();
    // Still set only when the user closes during hosting or accepts another offer;
    // on_opponent_found() has cleared it by then.
    if (hosting_) {
        hosting_ = false;
        if (app_) app_->stop_hosting("user");
    }
    hide();
    // Deletion waits for the event loop, because this can run inside a click handler of one of the
    // dialog's own buttons. The pointer given to the app on the next step is therefore still valid
    // during that call.
    deleteLater();
    if (app_) app_->on_match_dialog_closed(this);
}

void MatchDialog::closeEvent(QCloseEvent* event) {
    // The title bar's close acts like the Close button, so the listed offers are kept here too. If
    // the dialog is already closed, this does nothing more.
    _on_close_button();
    event->accept();
}

bool MatchDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == banner_strip_ && event->type() == QEvent::Resize && banner) {
        // Leaves 2 pixels free: a strip of 436 gives a banner of 434. Widths of 50 or less are
        // skipped, as is an unchanged width, which would only draw the same picture again.
        const int width = banner_strip_->width() - 2;
        if (width > 50 && width != banner->options().width) banner->update_size(width, 48);
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace jorvo
