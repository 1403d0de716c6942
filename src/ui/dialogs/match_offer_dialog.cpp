/*
 * Lists offers of a game and lets the user accept or decline the chosen one. Cloud offers come
 * through add_cloud_offer, LAN offers through the dialog's own feed, and both land in offers_.
 * _refresh_list drops expired ones, rewrites the table and keeps the selection on a listed key; it
 * runs on changes and on a repeating timer, and closes the dialog once nothing is left. The first
 * way out taken sets closed_, and from then on refreshes, answers and further closing do nothing.
 */
#include "ui/dialogs/match_offer_dialog.h"

#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>

#include "base/lang.h"
#include "base/log.h"
#include "base/server_settings.h"
#include "base/theme.h"
#include "net/cloud_messages.h"
#include "store/window_settings.h"
#include "ui/dialogs/match_host.h"
#include "ui/dialogs/match_lan_feed.h"
#include "ui/dialogs/offer_table.h"
#include "ui/language_follow.h"
#include "ui/ui_fonts.h"
#include "ui/widgets/glossy_pill_button.h"
#include "ui/widgets/teal_banner.h"
#include "ui/window_keys.h"

namespace jorvo {

namespace {

using json = nlohmann::json;

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

// The width at which `dialog` shows every column of `table` at its first width, with room for a
// vertical scroll bar: the columns plus the frames and layout margins of everything between the
// two (frames drawn by style sheets are known once polished).
int width_showing_columns(const QWidget* dialog, const OfferTable* table) {
    int width = table->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, table) +
                2 * table->frameWidth();
    for (const int column : table->default_widths()) width += column;
    for (const QWidget* w = table->parentWidget(); w; w = w->parentWidget()) {
        w->ensurePolished();
        if (const auto* frame = qobject_cast<const QFrame*>(w)) width += 2 * frame->frameWidth();
        if (const QLayout* layout = w->layout()) {
            width += layout->contentsMargins().left() + layout->contentsMargins().right();
        }
        // The dialog is counted before the walk stops. With the margins set in build, its layout
        // adds 16 + 16 and the table's frame 1 + 1, so 34 pixels come from margins.
        if (w == dialog) break;
    }
    return width;
}

}  // namespace

// The order of the steps matters: build makes the table and layout that are measured next, and the
// window has its size before it is shown. Without a controller the book gets an empty handle.
MatchOfferDialog::MatchOfferDialog(QWidget* main_window, MatchHost* app, const json& first_offer,
                                   const std::optional<std::string>& first_addr, bool server_mode,
                                   MatchOfferDialogOptions options)
    : QWidget(main_window, Qt::Window),
      app_(app),
      main_window_(main_window),
      scheduler_(options.scheduler ? std::move(options.scheduler) : ui_scheduler(this)),
      settings_(dialog_settings(app, "offer_dialog_")),
      offers_(app ? app->own_handle() : std::string(),
              options.clock ? std::move(options.clock)
                            : OfferBook::Clock(OfferBook::system_clock_seconds)),
      server_mode_(server_mode) {
    setObjectName("offer_dialog");
    keep_in_language(this, [this] { setWindowTitle(qs(L("title_offer_dialog"))); });
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet("#offer_dialog { background: #ede0cc; }");
    build();
    // The offers' ranks and terms are written again in the new language.
    on_language_change(this, [this] { _refresh_list(); });
    // Never narrower than the three buttons and the banner need, whatever the screen gives.
    const QSize needed = layout()->minimumSize();
    setMinimumSize(std::max(250, needed.width()), std::max(420, needed.height()));

    QSize size = {440, 420};
    if (const auto saved = saved_size(settings_.get())) {
        size = *saved;
    } else {
        size = dialog_size_from_screen("challenge_accept_height", "challenge_accept_width", size);
        // The size from the screen alone cuts the last column off (its width follows the
        // height); a saved size is the user's own choice and stays.
        size.setWidth(std::max(size.width(), width_showing_columns(this, table)));
    }
    resize(size);
    centre_over(this, main_window_);
    follow_focus(this, app_);

    // The offer is in the book before the first refresh, because a refresh that finds no entry
    // closes the dialog. An address marks it as a LAN offer.
    if (first_addr) {
        offers_.add_lan_offer(first_offer, *first_addr);
    } else {
        offers_.add_cloud_offer(first_offer);
    }
    table->restore_widths_once(settings_.get());
    lan_feed_ = std::make_unique<MatchLanFeed>(
        this, MatchLanFeed::Handlers{[this](const json& offer, const std::string& addr) {
                                         // A LAN sender repeats its offer, so without this test a
                                         // declined one would be listed again with the next
                                         // datagram.
                                         if (closed_ ||
                                             (app_ && app_->is_offer_declined(offer_key(offer))))
                                             return;
                                         if (offers_.add_lan_offer(offer, addr)) _refresh_list();
                                     },
                                     [this](const std::string& host, const std::string& address) {
                                         if (offers_.remove_lan_offer(host, address) && !closed_)
                                             _refresh_list();
                                     }});
    lan_feed_->start();
    show();
    if (app_) app_->set_last_focused_dialog(this);
    _refresh_list();
    if (!closed_) schedule_refresh();
}

MatchOfferDialog::~MatchOfferDialog() {
    // The parent window can delete the dialog without shut_down having run, so the timer, whose
    // job captures this, and the listeners are ended here too.
    refresh_job_.cancel();
    if (lan_feed_) lan_feed_->stop();
}

void MatchOfferDialog::build() {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 6, 16, 8);
    column->setSpacing(0);

    banner_strip_ = new QWidget(this);
    banner_strip_->setFixedHeight(50);
    banner_strip_->setMinimumWidth(60);
    const QString text = qs(L("offer_arrived"));
    // If the banner cannot be built, a plain label takes its place and the dialog still opens.
    // Later code therefore tests banner and banner_label before using either.
    try {
        TealBannerOptions look;
        look.text = text;
        look.width = 420;
        look.height = 48;
        look.bold = false;
        look.text_colour = {255, 0, 0};
        look.text_stroke = std::nullopt;
        look.edge_colour = {255, 222, 173};
        look.centre_colour = {250, 240, 230};
        look.border_colour = Rgb{210, 105, 30};
        look.border_width = 3;
        banner = new TealBanner(banner_strip_, look);
        banner->setObjectName("offer_banner");
        banner->move(0, 1);
    } catch (const std::exception& e) {
        logging::channel("match")->warn("Offer dialog banner not drawn: {}", e.what());
        banner = nullptr;
        banner_label = new QLabel(text, banner_strip_);
        banner_label->setFont(ui_font("Yu Gothic UI", 14, true));
        banner_label->setStyleSheet(QString("color: %1;").arg(qs(T("accent_gold"))));
        banner_label->setGeometry(0, 0, 420, 50);
    }
    // The banner sits in no layout, so it follows the strip's width only through eventFilter.
    banner_strip_->installEventFilter(this);
    on_language_change(banner_strip_, [this] {
        if (banner) banner->update_text(qs(L("offer_arrived")));
        if (banner_label) banner_label->setText(qs(L("offer_arrived")));
    });
    column->addWidget(banner_strip_);
    column->addSpacing(8);

    auto* frame = new QFrame(this);
    frame->setObjectName("offer_table_frame");
    frame->setStyleSheet("#offer_table_frame { border: 1px solid #c4a870; background: #f5efe4; }");
    auto* frame_layout = new QVBoxLayout(frame);
    frame_layout->setContentsMargins(1, 1, 1, 1);
    table = OfferTable::for_offers(frame, OfferTablePalette::parchment());
    table->setObjectName("offer_table");
    table->setFrameShape(QFrame::NoFrame);
    frame_layout->addWidget(table);
    column->addWidget(frame, 1);
    column->addSpacing(8);
    connect(table, &OfferTable::row_chosen, this,
            [this](const QString& key) { select_key(key.toStdString()); });

    auto* foot = new QHBoxLayout();
    foot->setSpacing(4);
    accept_button = make_offer_button(this, OfferButton::Accept, [this] { _on_accept(); });
    set_default_button(accept_button);
    accept_button->setObjectName("offer_accept");
    decline_button = make_offer_button(this, OfferButton::Decline, [this] { _on_decline(); });
    decline_button->setObjectName("offer_decline");
    close_button = make_offer_button(this, OfferButton::Close, [this] { _close(); });
    close_button->setObjectName("offer_close");
    foot->addStretch(1);
    foot->addWidget(accept_button);
    foot->addWidget(decline_button);
    foot->addWidget(close_button);
    column->addLayout(foot);
}

// ---- The offers ---------------------------------------------------------------------------

void MatchOfferDialog::add_cloud_offer(const json& offer) {
    if (closed_) return;
    if (offers_.add_cloud_offer(offer)) _refresh_list();
}

void MatchOfferDialog::add_lan_offer(const json& offer, const std::string& addr) {
    offers_.add_lan_offer(offer, addr);
}

void MatchOfferDialog::remove_offer_by_name(const std::string& name) {
    // Taken out of the book even after closing; only the redrawing needs an open dialog. Removing
    // the last offer closes the dialog through the refresh.
    if (offers_.remove_by_name(name) && !closed_) _refresh_list();
}

std::vector<json> MatchOfferDialog::get_offers() const {
    return offers_.entries();
}

void MatchOfferDialog::schedule_refresh() {
    refresh_job_ = scheduler_(
        [this] {
            if (closed_) return;
            _refresh_list();
            // Tested again because the refresh closes the dialog when the list runs empty.
            if (!closed_) schedule_refresh();
        },
        REFRESH_MS);
}

void MatchOfferDialog::_refresh_list() {
    if (closed_) return;
    // A LAN offer is repeated every two seconds, whatever brought the dialog up.
    const double life =
        server_mode_ ? static_cast<double>(get_offer_timeout_ms()) / 1000.0 : LAN_OFFER_LIFE_S;
    // A server timeout of 30000 ms, for example, gives a life of 30.0 s, used in server mode only;
    // otherwise both limits are LAN_OFFER_LIFE_S.
    offers_.prune_stale(offers_.now(), life, LAN_OFFER_LIFE_S);

    std::vector<std::string> keys;
    std::vector<OfferRow> rows;
    for (const json& entry : offers_.entries()) {
        keys.push_back(offer_key(entry));
        rows.push_back(offer_row(entry));
    }
    table->set_offer_rows(keys, rows);
    table->restore_widths_once(settings_.get());
    // The user's choice survives while it is listed. With A, B and C listed and B chosen, B stays;
    // once B has gone, A, the first, is chosen, so the buttons have a target whenever there is a
    // row.
    if (selected_key_ && std::find(keys.begin(), keys.end(), *selected_key_) != keys.end()) {
        table->choose(selected_key_);
    } else if (!keys.empty()) {
        selected_key_ = keys.front();
        table->choose(selected_key_);
    } else {
        selected_key_.reset();
        table->choose(std::nullopt);
    }
    // Comes last, when table and selection are already empty. _close sets closed_, which callers
    // that go on working must test after a refresh.
    if (keys.empty()) _close();
}

void MatchOfferDialog::select_key(const std::string& key) {
    if (!offers_.contains(key)) return;
    selected_key_ = key;
    table->choose(selected_key_);
}

// ---- Answers ------------------------------------------------------------------------------

void MatchOfferDialog::_on_accept() {
    if (closed_ || !selected_key_) return;
    // Key, offer and controller are held in locals, so nothing after shut_down reads the dialog.
    // The other listed offers are not declined here, unlike in _close.
    const std::string key = *selected_key_;
    const std::optional<json> offer = offers_.find(key);
    if (!offer) return;
    MatchHost* app = app_;
    save_dialog_state(settings_.get(), this, table);
    shut_down("accept");
    if (!app) return;
    app->prepare_board_for_new_game();
    if (!is_lan_offer(*offer)) {
        app->set_cloud_game_params(*offer);
        app->send_cloud_message(
            net::cloud::match_accept(key, app->own_display_rank(), app->own_elo()));
    } else {
        // The dialog is gone; nothing waits for the join.
        app->join_match((*offer)["_addr"].get<std::string>(), *offer, [] {});
    }
}

void MatchOfferDialog::_on_decline() {
    if (closed_) return;
    if (offers_.empty()) {
        _close();
        return;
    }
    if (!selected_key_ || !offers_.contains(*selected_key_)) return;
    const std::string key = *selected_key_;
    if (app_) app_->decline_offer(key);
    offers_.refuse(key);
    // With the choice cleared, the refresh picks the first offer left. Declining B of A, B and C
    // selects A; declining the only one closes the dialog.
    selected_key_.reset();
    _refresh_list();
}

// ---- Closing ------------------------------------------------------------------------------

void MatchOfferDialog::_close() {
    if (closed_) return;
    // Closing declines: whoever is still listed is refused (and told so when online), and
    // nothing is left for the controller to keep.
    const std::vector<std::string> listed = offers_.keys();
    // Emptied before the controller is called: should it answer with remove_offer_by_name, nothing
    // is found, and no refresh enters _close a second time.
    offers_.clear();
    if (app_) {
        for (const std::string& key : listed) app_->decline_offer(key);
    }
    save_dialog_state(settings_.get(), this, table);
    shut_down("close");
}

// Hands the listed offers to the caller instead of declining them, although the controller hears
// the same reason, "close". A dialog already closed yields an empty list, so offers are not handed
// over twice.
std::vector<json> MatchOfferDialog::take_offers_and_close() {
    if (closed_) return {};
    std::vector<json> listed = offers_.entries();
    offers_.clear();
    save_dialog_state(settings_.get(), this, table);
    shut_down("close");
    return listed;
}

// Stops the timer and the listening but neither hides nor deletes the window, saves nothing and
// tells the controller nothing. As closed_ is then set, a later _close or shut_down returns at
// once.
void MatchOfferDialog::_cleanup() {
    if (closed_) return;
    closed_ = true;
    refresh_job_.cancel();
    if (lan_feed_) lan_feed_->stop();
}

void MatchOfferDialog::shut_down(const std::string& reason) {
    if (closed_) return;
    // Set before anything else, so a call that comes back while the window hides or the controller
    // is told finds the dialog closed.
    closed_ = true;
    refresh_job_.cancel();
    if (lan_feed_) lan_feed_->stop();
    hide();
    // The call can come from the dialog's own button or timer, so deletion waits for the event
    // loop; the pointer given to the controller is still valid when its call begins.
    deleteLater();
    if (app_) app_->on_offer_dialog_closed(this, reason);
}

void MatchOfferDialog::closeEvent(QCloseEvent* event) {
    _close();
    event->accept();
}

bool MatchOfferDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == banner_strip_ && event->type() == QEvent::Resize && banner) {
        const int width = banner_strip_->width() - 2;
        // A strip 448 wide gives a banner of 446. Widths up to 50 and a width the banner already
        // has are passed over, so it is not redrawn for nothing.
        if (width > 50 && width != banner->options().width) banner->update_size(width, 48);
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace jorvo
